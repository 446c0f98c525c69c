/*
 * Shows the users window on top of a UserEditor and passes data between the two.
 * RecordEditorBinding ties the actions, the grid and most fields to the editor, while the password
 * text, insertion and focus are connected by hand. The rows are read in showEvent, and done
 * settles a pending edit before it closes the editor. When the editor has a password question it
 * asks through Prompts, which runs one of the window's two dialogs and returns the answer.
 */
#include "users/gui/defuserfm.h"
#include "ui_defuserfm.h"

#include "users/gui/fmcomputername.h"
#include "users/gui/passworddialogs.h"
#include "widgets/recordeditorbinding.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "widgets/fmlist.h"
#include "widgets/help2fm.h"
#include "base/recordlistmodel.h"
#include "users/usereditor.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>

using namespace Qt::StringLiterals;

// The password questions of a post, answered by the window's two dialogs.
class TDefUserFm::Prompts final : public PasswordPrompts
{
public:
    Prompts(TFmConfirmRamz &confirm, TFmChangeRamz &change) : m_confirm(confirm), m_change(change) {}

    // The digest is handed over before the dialog runs; any ending other than Ok counts as a no.
    bool confirmPrevious(qint32 digest) override
    {
        m_confirm.setStoredDigest(digest);
        return m_confirm.exec() == TRamzDialogBase::Ok;
    }
    bool repeatNew(const QString &newPassword, QString *typed) override
    {
        m_change.setNewPassword(newPassword);
        // The typed text is handed back on either outcome, so typed must not be null.
        const bool ok = m_change.exec() == TRamzDialogBase::Ok;
        *typed = m_change.typedText();
        return ok;
    }

private:
    // Not owned: the dialogs are children of the window, which deletes them only after its own
    // members, m_prompts among them, are gone.
    TFmConfirmRamz &m_confirm;
    TFmChangeRamz &m_change;
};

TDefUserFm::TDefUserFm(Messenger &messenger, ProcessRunner &runner, QWidget *parent, int userCode)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TDefUserFm>())
    , m_messenger(messenger)
    , m_runner(runner)
    , m_tag(userCode)
    , m_confirmRamz(new TFmConfirmRamz(messenger, this))
    , m_changeRamz(new TFmChangeRamz(messenger, this))
    , m_prompts(std::make_unique<Prompts>(*m_confirmRamz, *m_changeRamz))
    , m_editor(std::make_unique<UserEditor>(*CentralDm, messenger, *m_prompts))
{
    ui->setupUi(this);

    // Digits only, Persian and Arabic-Indic ones too.
    const QRegularExpression digits(u"[0-9\u06F0-\u06F9\u0660-\u0669]*"_s);
    // The star in the pattern also matches an empty text, so the field can be cleared.
    ui->DBEdit1->setValidator(new QRegularExpressionValidator(digits, ui->DBEdit1));
    ui->AndDBEdit5->setValidator(new QRegularExpressionValidator(digits, ui->AndDBEdit5));

    m_model = new RecordListModel(*m_editor, {{u"Use02"_s, u"نام خانوادگي"_s}}, this);
    ui->DBGrid1->setModel(m_model);
    ui->DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->DBGrid1->verticalHeader()->hide();
    ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);

    const QList<QAction *> actions{ui->UserFirst, ui->UserPrior, ui->UserNext,   ui->UserLast,
                                   ui->UserInsert, ui->UserDelete, ui->UserPost, ui->UserCancel,
                                   ui->ExitAction, ui->Help,      ui->SearchAction};
    // An action's shortcut works only once the action belongs to a widget. Adding them to the
    // window covers SearchAction too, which gets no button in the table below.
    addActions(actions);
    ui->UserInsert->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    struct ButtonIcon
    {
        QToolButton *button;
        QAction *action;
        QStyle::StandardPixmap icon;
    };
    for (const ButtonIcon &b : {ButtonIcon{ui->UserFirstButton, ui->UserFirst, QStyle::SP_MediaSkipBackward},
                                ButtonIcon{ui->UserPriorButton, ui->UserPrior, QStyle::SP_ArrowUp},
                                ButtonIcon{ui->UserNextButton, ui->UserNext, QStyle::SP_ArrowDown},
                                ButtonIcon{ui->UserLastButton, ui->UserLast, QStyle::SP_MediaSkipForward},
                                ButtonIcon{ui->UserInsertButton, ui->UserInsert, QStyle::SP_FileDialogNewFolder},
                                ButtonIcon{ui->UserDeleteButton, ui->UserDelete, QStyle::SP_TrashIcon},
                                ButtonIcon{ui->UserPostButton, ui->UserPost, QStyle::SP_DialogApplyButton},
                                ButtonIcon{ui->UserCancelButton, ui->UserCancel, QStyle::SP_DialogCancelButton},
                                ButtonIcon{ui->HelpButton, ui->Help, QStyle::SP_MessageBoxQuestion}}) {
        b.action->setIcon(style()->standardIcon(b.icon, nullptr, this));
        // As its default action, the action gives the button its icon, text and enabled state, so
        // only the action has to be kept up to date.
        b.button->setDefaultAction(b.action);
    }
    ui->ExitBitBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton, nullptr, this));

    m_binding = new RecordEditorBinding(*m_editor, this);
    // The places have fixed meanings. The fifth, for inserting, stays null because insertUser
    // handles that action and also moves the focus.
    m_binding->bindActions({ui->UserFirst, ui->UserPrior, ui->UserNext, ui->UserLast, nullptr,
                            ui->UserDelete, ui->UserPost, ui->UserCancel});
    m_binding->bindGrid(ui->DBGrid1);
    m_binding->bindLineEdit(ui->DBEdit1, u"Use01"_s);
    m_binding->bindLineEdit(ui->Use03DBEdit, u"Use03"_s);
    m_binding->bindLineEdit(ui->Use02DBEdit, u"Use02"_s);
    // The widget numbers do not follow the column numbers from here on: DBEdit3 shows Use05,
    // DBEdit5 shows Use09 and AndDBEdit5 shows Use07.
    m_binding->bindLineEdit(ui->DBEdit3, u"Use05"_s);
    m_binding->bindLineEdit(ui->DBEdit5, u"Use09"_s);
    m_binding->bindLineEdit(ui->AndDBEdit5, u"Use07"_s);
    m_binding->bindLineEdit(ui->DBEdit6, u"Use10"_s);
    m_binding->bindLineEdit(ui->DBEdit7, u"Use11"_s);
    // The two value lists go by position: the first button stands for 0 in Use06, the second for
    // 1.
    m_binding->bindRadioButtons({ui->DBRadioGroup1Item0, ui->DBRadioGroup1Item1}, {0, 1}, u"Use06"_s);
    m_binding->giveActionKeysPrecedence();

    connect(ui->UserInsert, &QAction::triggered, this, &TDefUserFm::insertUser);
    connect(ui->ExitAction, &QAction::triggered, this, &QDialog::close);
    connect(ui->ExitBitBtn, &QPushButton::clicked, ui->ExitAction, &QAction::trigger);
    connect(ui->Help, &QAction::triggered, this, &TDefUserFm::help);
    connect(ui->SearchAction, &QAction::triggered, this, &TDefUserFm::search);
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TDefUserFm::pickComputer);
    // textEdited fires for typing but not for setText, so writing the editor's text back into the
    // field does not come round again.
    connect(ui->RamzEdit, &QLineEdit::textEdited, this, &TDefUserFm::passwordEdited);
    // The password field is not bound to a column, so the editor has to announce when its text
    // starts afresh.
    connect(m_editor.get(), &UserEditor::passwordTextReset, this,
            [this] { ui->RamzEdit->setText(m_editor->passwordText()); });
    connect(m_editor.get(), &UserEditor::focusRequested, this, &TDefUserFm::focusField);
    ui->RamzEdit->installEventFilter(this);
}

// Both deleted objects are children of the window. Left to QObject's destructor they would go
// after m_editor, which they refer to.
TDefUserFm::~TDefUserFm()
{
    // The binding and the model hold on to the editor: they go first.
    delete m_binding;
    delete m_model;
}

void TDefUserFm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimized
    // window. Opening the users again then would disturb the current row and any edit.
    if (event->spontaneous())
        return;
    CurMenu = 1;
    m_editor->openUsers(m_tag);
    const bool accessLevel = m_editor->accessLevelShown();
    ui->AndLabel6->setVisible(accessLevel);
    ui->AndDBEdit5->setVisible(accessLevel);
    ui->RamzEdit->setText(m_editor->passwordText());
    ui->DBGrid1->setFocus();
}

void TDefUserFm::done(int result)
{
    // QDialog's close and reject arrive here as well. Returning without calling QDialog::done
    // keeps the window visible, and the editor stays open with its edit.
    if (!m_editor->checkBrowseMode())
        return;
    m_editor->close();
    QDialog::done(result);
}

void TDefUserFm::keyPressEvent(QKeyEvent *event)
{
    // Esc neither closes the window nor posts: the window has no cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // QDialog's own handler would answer Esc with reject.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The selection is queued with a zero timer because the line edit has yet to handle this focus
// event and could undo a selection made now. Once the password has been changed, or when the field
// is empty, nothing is selected. The event itself is passed on, since the field still needs it.
bool TDefUserFm::eventFilter(QObject *watched, QEvent *event)
{
    // Typing over a stored password's mark replaces it.
    if (watched == ui->RamzEdit && event->type() == QEvent::FocusIn && !m_editor->passwordChanged()
        && !ui->RamzEdit->text().isEmpty())
        QTimer::singleShot(0, ui->RamzEdit, &QLineEdit::selectAll);
    return QDialog::eventFilter(watched, event);
}

void TDefUserFm::insertUser()
{
    // The focus moves to the code field only if the insert went through.
    if (m_editor->insert())
        ui->DBEdit1->setFocus();
}

void TDefUserFm::passwordEdited(const QString &text)
{
    m_editor->setPasswordText(text);
    // The editor may keep a different text from the one typed. It is written back only when it
    // differs, because setText moves the cursor to the end.
    if (ui->RamzEdit->text() != m_editor->passwordText())
        ui->RamzEdit->setText(m_editor->passwordText());
}

// A field name other than these three leaves the focus where it is.
void TDefUserFm::focusField(const QString &field)
{
    if (field == UserEditor::CodeField)
        ui->DBEdit1->setFocus();
    else if (field == UserEditor::LoginIdField)
        ui->DBEdit5->setFocus();
    else if (field == UserEditor::PasswordField)
        ui->RamzEdit->setFocus();
}

void TDefUserFm::search()
{
    TFmList list(*CentralDm, this);
    const int code = list.ListSelect(u"UserTB"_s, -1, QString(), -1);
    // A code of 0 means no user was picked, and the current row stays.
    if (code != 0)
        m_editor->locate(u"Use01"_s, code);
}

void TDefUserFm::help()
{
    // The help window frees itself when it closes.
    auto *help = new THelp2Fm(this);
    help->setTitle(u"كـاربـر"_s);
    // The pointer must not be used after this call.
    help->exec();
}

void TDefUserFm::pickComputer()
{
    TFmComputerName picker(m_runner, m_messenger, CurUser.AppPath, this);
    if (picker.exec() != TFmComputerName::Ok)
        return;
    // Entry and address are read from the closed dialog, which lives until this method returns.
    m_editor->setComputer(picker.selectedEntry(), picker.address());
}

void ShowDefUserFm(QWidget *owner, Messenger &messenger, ProcessRunner &runner, int userCode)
{
    TDefUserFm window(messenger, runner, owner, userCode);
    window.exec();
}
