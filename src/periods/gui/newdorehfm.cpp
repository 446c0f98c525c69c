/*
 * Runs the periods window: one DorehEditor at a time, for the system chosen in the combo box, with
 * its list, fields and buttons. Plain text fields go through RecordEditorBinding, while dates,
 * check boxes and combo boxes are wired here, writing with setValue and being repainted by
 * showColumn when the editor reports a change. openWindow connects to the server and makes the
 * first editor, makeEditor replaces it on a change of system, and done closes both. Long creation
 * work runs on a second thread and reports back through Relay to a modal progress window.
 */
#include "periods/gui/newdorehfm.h"
#include "ui_newdorehfm.h"

#include "periods/gui/changedatabasepathfm.h"
#include "periods/createnewdoreh.h"
#include "periods/doreheditor.h"
#include "periods/periodtexts.h"
#include "platform/clock.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "widgets/fmlist.h"
#include "widgets/fmprogress.h"
#include "widgets/help2fm.h"
#include "widgets/inputblocker.h"
#include "widgets/selectdirectoryfm.h"
#include "widgets/waitfm.h"
#include "base/menurights.h"
#include "base/messenger.h"
#include "base/recordlistmodel.h"
#include "widgets/recordeditorbinding.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// The progress that work running aside reports to: it keeps its own numbers
// and passes each change on to the window's thread.
class Relay final : public CreationProgress
{
public:
    Relay(CreationProgress &target, QObject &context) : m_target(target), m_context(context) { mirror(target); }

    void setInfo(const QString &text) override
    {
        CreationProgress::setInfo(text);
        post([text](CreationProgress &t) { t.setInfo(text); });
    }
    void setPosition(int position) override
    {
        CreationProgress::setPosition(position);
        // The position is copied on the working thread after the base class has stored it, so the
        // queued change never reads the relay again.
        post([p = this->position()](CreationProgress &t) { t.setPosition(p); });
    }

private:
    // Queued calls run in the thread of m_context, in the order they were posted, so widgets are
    // touched only there. The closure holds the target and a copy of the change, not the relay
    // itself.
    void post(std::function<void(CreationProgress &)> change)
    {
        CreationProgress *target = &m_target;
        QMetaObject::invokeMethod(&m_context, [target, change] { change(*target); }, Qt::QueuedConnection);
    }

    CreationProgress &m_target;
    QObject &m_context;
};

} // namespace

// The creation's steps in the progress window, which is modal from the
// start of a creation to its end, so nothing else can be done meanwhile.
class TNewDorehFm::ProgressWindow final : public CreationProgress
{
public:
    explicit ProgressWindow(QWidget *owner) : m_owner(owner) {}
    // The window is also a child of m_owner. TNewDorehFm's members are destroyed before its
    // QWidget base deletes the children, so the window is deleted here first and only once.
    ~ProgressWindow() override { delete m_window; }

    // A window left by an earlier start is replaced, not reused. The call returns as soon as the
    // window shows, so the creation can go on.
    void start(const QString &caption, const QString &info, int maximum) override
    {
        CreationProgress::start(caption, info, maximum);
        delete m_window;
        m_window = new TFmProgress(m_owner);
        m_window->setWindowTitle(caption);
        if (QWidget *animation = m_window->findChild<QWidget *>(u"Animate"_s))
            animation->hide();
        m_window->setInfo(info);
        m_window->showModalNoWait();
    }
    void setInfo(const QString &text) override
    {
        CreationProgress::setInfo(text);
        if (m_window)
            m_window->setInfo(text);
    }
    // Turns steps into a percentage in whole numbers: step 3 of 8 shows 37. A maximum of 0 shows 0
    // instead of dividing by it.
    void setPosition(int position) override
    {
        CreationProgress::setPosition(position);
        if (m_window)
            m_window->setProgress(maximum() > 0 ? this->position() * 100 / maximum() : 0);
    }
    // Nothing to do: the waits of a creation run aside (runAside).
    void keepAlive() override {}
    // The work runs on a thread of its own; this thread goes on painting
    // and firing timers, drops every key and click meanwhile, and shows
    // what the work reports as it comes.
    void runAside(const std::function<void(CreationProgress &)> &work) override
    {
        // The context lives on this thread and only receives the relay's queued calls. The relay,
        // loop and work are used by reference from the other thread, which is sound because this
        // function does not return before that thread has ended.
        QObject context;
        Relay relay(*this, context);
        const UserInputBlocker blocker;
        QEventLoop loop;
        const std::unique_ptr<QThread> thread(QThread::create([&] { work(relay); }));
        // The signal comes from the other thread, so the quit is queued to this one. Work that
        // ends before exec() is reached therefore still ends the loop.
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
        thread->start();
        loop.exec();
        // finished is emitted shortly before the thread has really stopped, and a QThread must not
        // be destroyed while it runs.
        thread->wait();
        // What the work reported last is shown before the caller goes on.
        QCoreApplication::sendPostedEvents(&context, QEvent::MetaCall);
    }
    void finish() override
    {
        CreationProgress::finish();
        delete m_window;
        // Cleared so that a later setInfo or setPosition updates only the stored numbers, and the
        // next start or the destructor does not delete the window twice.
        m_window = nullptr;
    }

    TFmProgress *window() const { return m_window; }

private:
    QWidget *m_owner;
    TFmProgress *m_window = nullptr;
};

// Does the wiring that lasts as long as the window; what depends on a system is done in
// makeEditor. No editor exists until the window is shown, which is why the handlers test m_editor
// first.
TNewDorehFm::TNewDorehFm(Messenger &messenger, ProcessRunner &runner, QWidget *parent, const Clock *clock)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TNewDorehFm>())
    , m_messenger(messenger)
    , m_runner(runner)
    , m_clock(clock ? *clock : SystemClock::instance())
    , m_progress(std::make_unique<ProgressWindow>(this))
{
    ui->setupUi(this);
    m_picker = new TSelectDirectoryFm(this, &m_messenger);

    ui->DBGridDor03->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->DBGridDor03->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->DBGridDor03->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->DBGridDor03->verticalHeader()->hide();
    ui->DBGridDor03->horizontalHeader()->setStretchLastSection(true);

    ui->DBComboBoxCurrency->addItems(CurrencyTexts());
    // The code is proposed by the editor and moved on when taken, so it is shown but never typed.
    ui->DBDor02->setEnabled(false);
    ui->PathNameBitBtn->setStyleSheet(u"QPushButton { color: navy; border: none; text-align: right; }"
                                      " QPushButton:hover { color: blue; }"_s);

    ui->DorehInsert->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    addActions({ui->DorehFirst, ui->DorehPrior, ui->DorehNext, ui->DorehLast, ui->DorehInsert, ui->DorehDelete,
                ui->DorehSave, ui->DorehCancel, ui->HelpAction, ui->SearchNameAction, ui->ExitAction});
    struct ButtonIcon
    {
        QToolButton *button;
        QAction *action;
        QStyle::StandardPixmap icon;
    };
    for (const ButtonIcon &b :
         {ButtonIcon{ui->DorehFirstButton, ui->DorehFirst, QStyle::SP_MediaSkipBackward},
          ButtonIcon{ui->DorehPriorButton, ui->DorehPrior, QStyle::SP_ArrowUp},
          ButtonIcon{ui->DorehNextButton, ui->DorehNext, QStyle::SP_ArrowDown},
          ButtonIcon{ui->DorehLastButton, ui->DorehLast, QStyle::SP_MediaSkipForward},
          ButtonIcon{ui->DorehInsertButton, ui->DorehInsert, QStyle::SP_FileDialogNewFolder},
          ButtonIcon{ui->DorehDeleteButton, ui->DorehDelete, QStyle::SP_TrashIcon},
          ButtonIcon{ui->DorehSaveButton, ui->DorehSave, QStyle::SP_DialogApplyButton},
          ButtonIcon{ui->DorehCancelButton, ui->DorehCancel, QStyle::SP_DialogDiscardButton},
          ButtonIcon{ui->HelpActionButton, ui->HelpAction, QStyle::SP_DialogHelpButton},
          ButtonIcon{ui->SearchNameActionButton, ui->SearchNameAction, QStyle::SP_FileDialogContentsView}}) {
        b.action->setIcon(style()->standardIcon(b.icon, nullptr, this));
        b.button->setDefaultAction(b.action);
    }
    for (QToolButton *button : {ui->Dor07BitBtn, ui->Dor10BitBtn, ui->Dor11BitBtn})
        button->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon, nullptr, this));
    ui->ExitBitBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton, nullptr, this));

    bindDate(ui->DBDor04, u"Dor04"_s);
    bindDate(ui->DBDor05, u"Dor05"_s);
    bindCheckBox(ui->EntDBCheckBox, u"Dor09"_s);
    bindCheckBox(ui->DBCheckBox1, u"Dor12"_s);
    bindCheckBox(ui->FloatingCB, u"Dor19"_s);

    // activated fires only for a choice by the user, so filling or setting the combo boxes from
    // code does not write back to the row.
    connect(ui->DBLSys05, &QComboBox::activated, this, &TNewDorehFm::chooseSystem);
    // Currency codes start at 1 and combo indexes at 0, so the third entry stores 3. When the
    // editor refuses the value, the box goes back to what the row holds.
    connect(ui->DBComboBoxCurrency, &QComboBox::activated, this, [this](int index) {
        if (!m_editor || !m_editor->setValue(u"Dor20"_s, index + 1))
            showColumn(u"Dor20"_s);
    });
    // A choice must reach two places: Dor08 for display, and setSourcePeriod, whose value
    // beforePost writes into Dor08 at the save. Outside an insert the source is fixed, so the box
    // returns to the stored one.
    connect(ui->DBLOldDoreh, &QComboBox::activated, this, [this](int index) {
        if (!m_editor || index < 0 || index >= m_sources.size())
            return;
        const int code = m_sources.at(index).Dor02;
        if (m_editor->mode() == DorehEditor::Mode::Insert && m_editor->setValue(u"Dor08"_s, code))
            m_editor->setSourcePeriod(code);
        else
            showColumn(u"Dor08"_s);
    });
    connect(ui->DorehInsert, &QAction::triggered, this, &TNewDorehFm::insertPeriod);
    connect(ui->DorehSave, &QAction::triggered, this, &TNewDorehFm::savePeriod);
    connect(ui->DorehDelete, &QAction::triggered, this, &TNewDorehFm::deletePeriod);
    connect(ui->HelpAction, &QAction::triggered, this, &TNewDorehFm::help);
    connect(ui->SearchNameAction, &QAction::triggered, this, &TNewDorehFm::search);
    connect(ui->ExitAction, &QAction::triggered, this, &QDialog::close);
    connect(ui->ExitBitBtn, &QPushButton::clicked, ui->ExitAction, &QAction::trigger);
    connect(ui->PathNameBitBtn, &QPushButton::clicked, this, &TNewDorehFm::changeDataBasePath);
    connect(ui->Dor07BitBtn, &QToolButton::clicked, this, [this] { chooseFolder(ui->DBDor07, u"Dor07"_s); });
    connect(ui->Dor10BitBtn, &QToolButton::clicked, this, [this] { chooseFolder(ui->DBDor10, u"Dor10"_s); });
    connect(ui->Dor11BitBtn, &QToolButton::clicked, this, [this] { chooseFolder(ui->DBDor11, u"Dor11"_s); });
    updateControls();
}

TNewDorehFm::~TNewDorehFm()
{
    // The binding and the model hold on to the editor: they go first.
    delete m_binding;
    delete m_model;
    m_editor.reset();
}

// Kept as well as passed on, because each change of system makes a new editor that needs it.
void TNewDorehFm::setCarryOver(CarryOver *carryOver)
{
    m_carryOver = carryOver;
    if (m_editor)
        m_editor->setCarryOver(carryOver);
}

TFmProgress *TNewDorehFm::progressWindow() const
{
    return m_progress->window();
}

// Loads once per opening: a restored or repeated show leaves the editor and any pending edit
// alone. done clears m_opened, so the next opening loads again.
void TNewDorehFm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous() || m_opened)
        return;
    m_opened = true;
    openWindow();
}

// A failed server connection is reported but does not stop the window, since the systems and
// periods are read over the central connection.
void TNewDorehFm::openWindow()
{
    CurMenu = 2;
    QString error;
    if (!m_server.open(CentralDm->connectionParams(), &error))
        m_messenger.showMsg(PeriodTexts::Error, DbErrorText(QSqlError(error, {}, QSqlError::ConnectionError)),
                            Msg::Information);
    m_systems = ReadPeriodSystems(CentralDm->CentralAdoConnection());
    {
        const QSignalBlocker blocker(ui->DBLSys05);
        ui->DBLSys05->clear();
        for (const SystemRow &row : std::as_const(m_systems))
            ui->DBLSys05->addItem(row.Sys05, row.Sys01);
        ui->DBLSys05->setCurrentIndex(m_systems.isEmpty() ? -1 : 0);
    }
    if (!m_systems.isEmpty())
        makeEditor(m_systems.first().Sys01);
    updateControls();
    ui->DBGridDor03->setFocus();
}

// The combo box already shows the new choice when this runs. If the pending edit cannot be saved,
// the box is set back to the editor's system so that the two keep matching.
void TNewDorehFm::chooseSystem(int index)
{
    if (index < 0 || index >= m_systems.size())
        return;
    const int system = m_systems.at(index).Sys01;
    if (m_editor && m_editor->system() == system)
        return;
    // A pending edit belongs to the system shown: it is saved first.
    if (m_editor && (!commitDates() || !m_editor->checkBrowseMode())) {
        const QSignalBlocker blocker(ui->DBLSys05);
        ui->DBLSys05->setCurrentIndex(ui->DBLSys05->findData(m_editor->system()));
        return;
    }
    makeEditor(system);
}

// The binding and the model refer to the old editor, so both are deleted before it is replaced.
// The signals are connected before open(), so none that it emits is missed.
void TNewDorehFm::makeEditor(int system)
{
    delete m_binding;
    m_binding = nullptr;
    delete m_model;
    m_model = nullptr;
    m_editor = std::make_unique<DorehEditor>(*CentralDm, m_messenger, m_server, m_runner, m_clock, system);
    m_editor->setCreationProgress(m_progress.get());
    m_editor->setCarryOver(m_carryOver);

    m_model = new RecordListModel(*m_editor, {{u"Dor03"_s, PeriodTexts::GridTitle}}, this);
    ui->DBGridDor03->setModel(m_model);
    m_binding = new RecordEditorBinding(*m_editor, this);
    RecordEditorBinding::Actions actions;
    actions.first = ui->DorehFirst;
    actions.prior = ui->DorehPrior;
    actions.next = ui->DorehNext;
    actions.last = ui->DorehLast;
    actions.cancel = ui->DorehCancel;
    m_binding->bindActions(actions);
    m_binding->bindGrid(ui->DBGridDor03);
    m_binding->bindLineEdit(ui->DBDor02, u"Dor02"_s);
    m_binding->bindLineEdit(ui->DBDor03, u"Dor03"_s);
    m_binding->bindLineEdit(ui->DBDor06, u"Dor06"_s);
    m_binding->bindLineEdit(ui->DBDor07, u"Dor07"_s);
    m_binding->bindLineEdit(ui->DBDor10, u"Dor10"_s);
    m_binding->bindLineEdit(ui->DBDor11, u"Dor11"_s);
    m_binding->giveActionKeysPrecedence();

    DorehEditor *editor = m_editor.get();
    connect(editor, &RecordEditor::recordChanged, this, &TNewDorehFm::showRow);
    connect(editor, &RecordEditor::valueChanged, this, &TNewDorehFm::showColumn);
    connect(editor, &RecordEditor::modeChanged, this, &TNewDorehFm::updateControls);
    connect(editor, &RecordEditor::rowsReset, this, &TNewDorehFm::updateControls);
    connect(editor, &RecordEditor::rowRemoved, this, &TNewDorehFm::updateControls);
    connect(editor, &RecordEditor::rowInserted, this, &TNewDorehFm::updateControls);
    connect(editor, &DorehEditor::focusRequested, this, &TNewDorehFm::focusField);
    connect(editor, &DorehEditor::periodCreated, this, &TNewDorehFm::runTools);

    // The sources must be there before a row is shown, or Dor08 would find no entry to select.
    refreshSources();
    editor->open();
    showRow();
    updateControls();
}

// Writes a date to the row while it is typed and again on leaving the field. m_typingDate marks
// the field for the length of setValue, because the resulting valueChanged would make showColumn
// rewrite the text under the cursor.
void TNewDorehFm::bindDate(TDBDateEdit *date, const QString &column)
{
    // Typing a date starts the edit (rights and lock apply).
    date->setEditStarter([this] { return m_editor && (m_editor->isEditing() || m_editor->edit()); });
    connect(date, &TCustomDateEdit::OnChange, this, [this, date, column] {
        // Text set by showColumn also changes the field; the test for a user's change is there so
        // that it is not written back as an edit.
        if (!m_editor || !m_editor->isEditing() || !date->isModified())
            return;
        m_typingDate = date;
        m_editor->setValue(column, date->Date());
        m_typingDate = nullptr;
    });
    connect(date, &TCustomDateEdit::OnExit, this, [this, date, column] {
        if (!m_editor || !m_editor->isEditing())
            return;
        m_typingDate = date;
        m_editor->setValue(column, date->Date());
        m_typingDate = nullptr;
    });
}

void TNewDorehFm::bindCheckBox(QCheckBox *box, const QString &column)
{
    // clicked, unlike toggled, is not emitted by setChecked, so showColumn can set the box without
    // starting an edit. A refused value puts the old mark back.
    connect(box, &QCheckBox::clicked, this, [this, column](bool on) {
        if (!m_editor || !m_editor->setValue(column, on ? 1 : 0))
            showColumn(column);
        updateControls();
    });
}

// A shortcut or menu action does not move the focus, so OnExit may not have run; each caller uses
// this before it saves or leaves the row. Only modified fields are written, so an untouched date
// keeps its stored text.
bool TNewDorehFm::commitDates()
{
    // A date being typed when the save key is pressed counts as left.
    if (!m_editor || !m_editor->isEditing())
        return true;
    for (auto [date, column] : {std::pair{ui->DBDor04, u"Dor04"_s}, std::pair{ui->DBDor05, u"Dor05"_s}}) {
        if (date->isModified()) {
            m_typingDate = date;
            m_editor->setValue(column, date->fieldText());
            m_typingDate = nullptr;
        }
    }
    return true;
}

// Covers the columns that the binding does not handle; it shows the plain text fields itself.
void TNewDorehFm::showRow()
{
    for (const QString &column : {u"Dor04"_s, u"Dor05"_s, u"Dor08"_s, u"Dor09"_s, u"Dor12"_s, u"Dor19"_s, u"Dor20"_s})
        showColumn(column);
    updateControls();
}

// Brings one control in line with the row, or clears it when there is no editor. Columns handled
// by the binding fall through without effect. For Dor09 and Dor19 the other controls are refreshed
// too, as they depend on those boxes.
void TNewDorehFm::showColumn(const QString &column)
{
    const QVariant value = m_editor ? m_editor->value(column) : QVariant();
    // Compared in lower case, so the spelling used by the sender of the signal does not matter.
    const QString name = column.toLower();
    if (name == u"dor04"_s || name == u"dor05"_s) {
        TDBDateEdit *date = name == u"dor04"_s ? ui->DBDor04 : ui->DBDor05;
        if (date != m_typingDate)
            date->setFieldText(value.isNull() ? QString() : value.toString());
    } else if (name == u"dor08"_s) {
        showSourceOf(value);
    } else if (name == u"dor09"_s) {
        ui->EntDBCheckBox->setChecked(value.toInt() == 1);
        updateControls();
    } else if (name == u"dor12"_s) {
        ui->DBCheckBox1->setChecked(value.toInt() == 1);
    } else if (name == u"dor19"_s) {
        ui->FloatingCB->setChecked(value.toInt() == 1);
        updateControls();
    } else if (name == u"dor20"_s) {
        // 0 and unknown codes show as no text.
        const int code = value.toInt();
        // Code 3 selects index 2; 0, or a code beyond the list, selects -1, which leaves the box
        // empty.
        ui->DBComboBoxCurrency->setCurrentIndex(code >= 1 && code <= ui->DBComboBoxCurrency->count() ? code - 1 : -1);
    }
}

// NULL is tested apart because toInt() would turn it into 0. A code that is not among the sources,
// such as 0 for none, leaves the box empty.
void TNewDorehFm::showSourceOf(const QVariant &code)
{
    int index = -1;
    for (int i = 0; i < m_sources.size(); ++i) {
        if (!code.isNull() && m_sources.at(i).Dor02 == code.toInt())
            index = i;
    }
    ui->DBLOldDoreh->setCurrentIndex(index);
}

// Derives every enabled and visible state from the editor and the check boxes at once, so it can
// be called after any change and in any order. It must also work without an editor, as at the end
// of the constructor.
void TNewDorehFm::updateControls()
{
    const bool open = m_editor && m_editor->isOpen();
    const bool inserting = m_editor && m_editor->mode() == DorehEditor::Mode::Insert;
    const bool editing = m_editor && m_editor->isEditing();
    const bool hasRow = m_editor && m_editor->currentIndex() >= 0;

    ui->DBDor06->setEnabled(inserting);
    ui->DBDor07->setReadOnly(!inserting);
    ui->Dor07BitBtn->setEnabled(inserting);
    ui->EntPanel->setEnabled(inserting);
    ui->DBLOldDoreh->setEnabled(ui->EntDBCheckBox->isChecked());
    // The counterpart of the folder field: a new period's folder is typed directly, while an
    // existing one changes only through the dialog with its tablespace check.
    ui->PathNameBitBtn->setEnabled(!inserting && hasRow);
    ui->DBDor04->setEditing(editing);
    ui->DBDor05->setEditing(editing);

    const bool decimals = CurInstallation().DecimalAmounts;
    ui->FloatingCB->setVisible(decimals);
    ui->FloatingCB->setEnabled(inserting);
    // The currency is offered only when the installation uses decimal amounts and this period has
    // them switched on.
    const bool currency = decimals && ui->FloatingCB->isChecked();
    ui->LabelCurrency->setVisible(currency);
    ui->DBComboBoxCurrency->setVisible(currency);
    ui->DBComboBoxCurrency->setEnabled(inserting);

    ui->DorehInsert->setEnabled(open);
    // An insert can be the only row of an empty list, so it enables the button by itself.
    ui->DorehDelete->setEnabled(open && (hasRow || inserting));
    ui->DorehSave->setEnabled(editing);
}

void TNewDorehFm::refreshSources()
{
    m_sources = m_editor ? ReadSourcePeriods(CentralDm->CentralAdoConnection(), m_editor->system())
                         : QList<SourcePeriod>();
    const QSignalBlocker blocker(ui->DBLOldDoreh);
    ui->DBLOldDoreh->clear();
    for (const SourcePeriod &period : std::as_const(m_sources))
        ui->DBLOldDoreh->addItem(period.Dor03, period.Dor02);
    // Clearing the box has lost its selection, so the current row's source is selected again.
    showSourceOf(m_editor ? m_editor->value(u"Dor08"_s) : QVariant());
}

// The source period is reset first, because beforePost would otherwise store the choice left from
// an earlier insert.
void TNewDorehFm::insertPeriod()
{
    if (!m_editor)
        return;
    commitDates();
    m_editor->setSourcePeriod(0);
    if (m_editor->insert())
        ui->DBDor06->setFocus();
}

void TNewDorehFm::savePeriod()
{
    if (!m_editor || !m_editor->isEditing())
        return;
    commitDates();
    // Read before post(), which ends the insert. Only a new period adds to the possible sources,
    // so an edit does not read them again.
    const bool inserting = m_editor->mode() == DorehEditor::Mode::Insert;
    if (m_editor->post() && inserting)
        refreshSources();
    updateControls();
}

void TNewDorehFm::deletePeriod()
{
    if (!m_editor)
        return;
    // Removing a row still being inserted changes nothing in the database, so the sources stay
    // valid.
    const bool wasRow = m_editor->mode() != DorehEditor::Mode::Insert;
    if (m_editor->remove() && wasRow)
        refreshSources();
}

// The folder goes in as the starting point and comes back as the choice. It is written to the row
// rather than to the field, so the editor can refuse it and the field follows the row.
void TNewDorehFm::chooseFolder(QLineEdit *edit, const QString &column)
{
    if (!m_editor || m_editor->currentIndex() < 0)
        return;
    QString folder = edit->text();
    if (m_picker->chooseDirectory(folder))
        m_editor->setValue(column, folder);
}

void TNewDorehFm::changeDataBasePath()
{
    // The dialog works on the editor's current row, so it needs a stored one; during an insert the
    // folder is still free to change in the window itself.
    if (!m_editor || m_editor->mode() == DorehEditor::Mode::Insert || m_editor->currentIndex() < 0)
        return;
    TFmChangeDataBasePath dialog(*m_editor, *m_picker, this);
    dialog.exec();
}

void TNewDorehFm::search()
{
    if (!m_editor)
        return;
    TFmList list(*CentralDm, this);
    // A result of 0 means nothing was chosen, which leaves the current row as it is; real codes
    // start at 1.
    const int code = list.ListSelect(u"SysDoreh"_s, m_editor->system(), QString(), -1);
    if (code != 0)
        m_editor->locate(u"Dor02"_s, code);
}

void TNewDorehFm::help()
{
    // It frees itself when closed.
    auto *help = new THelp2Fm(this);
    help->setTitle(PeriodTexts::HelpTitle);
    help->setSearchRowVisible(false);
    help->exec();
}

// The editor names a control by its object name, such as DBDor03, so renaming one in the form
// breaks this link without an error; an unknown name is ignored.
void TNewDorehFm::focusField(const QString &field)
{
    if (QWidget *widget = findChild<QWidget *>(field))
        widget->setFocus();
}

// Runs from periodCreated, inside the post() that has just committed the new period. The wait
// window lasts only until the program has been started, not until it ends.
void TNewDorehFm::runTools(const QString &database, const QString &periodName)
{
    TWaitFm wait(this);
    wait.setWindowTitle(PeriodTexts::WaitCaption);
    wait.setInfo(QString());
    wait.showAndPaint();
    m_editor->RunToolsForNewDoreh(database, periodName);
}

void TNewDorehFm::keyPressEvent(QKeyEvent *event)
{
    // Esc neither closes the window nor cancels: Alt+Backspace cancels.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Closing a QDialog ends here as well, so this is the one place that guards a pending edit.
// Returning without calling QDialog::done keeps the window open when the edit cannot be saved. The
// editor is closed before the server connection it holds a reference to.
void TNewDorehFm::done(int result)
{
    if (m_editor) {
        commitDates();
        if (!m_editor->checkBrowseMode())
            return;
        m_editor->close();
    }
    m_server.close();
    m_opened = false;
    QDialog::done(result);
}

// Blocks until the window is closed; the window, its editor and its server connection live only
// for this call.
void ShowNewDorehFm(QWidget *owner, Messenger &messenger, ProcessRunner &runner)
{
    TNewDorehFm window(messenger, runner, owner);
    window.exec();
}
