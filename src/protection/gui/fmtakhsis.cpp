/*
 * Asks for a source user and up to four kinds of menu item, then has the rights copied to the
 * system and user given to the constructor. The code edit, the pick list and the confirm button
 * all go through lookUpSource, which shows the name and decides whether the code may be used.
 * Leaving the edit only schedules that look-up, and m_exitLookUpDue tells whether it is still
 * wanted. The dialog is accepted only after a copy that succeeded, so a caller can take acceptance
 * as the sign that rows may have changed.
 */
#include "protection/gui/fmtakhsis.h"
#include "ui_fmtakhsis.h"

#include "protection/protectionqueries.h"
#include "protection/rightscopy.h"
#include "widgets/fmlist.h"
#include "widgets/waitfm.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/messenger.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTimer>

using namespace Qt::StringLiterals;

TFmTakhsis::TFmTakhsis(Messenger &messenger, int system, int user, TWaitFm *waitFm, QWidget *parent)
    // A window of its own with a frame and a title, so that it reads as
    // one above the protection window rather than a part of it.
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
    , ui(std::make_unique<Ui::TFmTakhsis>())
    , m_messenger(messenger)
    , m_system(system)
    , m_user(user)
    , m_waitFm(waitFm)
{
    ui->setupUi(this);
    addActions({ui->Exit, ui->FehrestAction});
    connect(ui->Exit, &QAction::triggered, this, &QDialog::reject);
    connect(ui->FehrestAction, &QAction::triggered, this, &TFmTakhsis::pickUser);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFmTakhsis::confirm);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    ui->UserDigitEdit->installEventFilter(this);
}

TFmTakhsis::~TFmTakhsis() = default;

// The event is passed on in every case, so the edit still handles its own loss of focus. While
// another modal window is active, such as a message box, no look-up is scheduled.
bool TFmTakhsis::eventFilter(QObject *watched, QEvent *event)
{
    // Every exit from the code edit looks the user up, also by Tab to the
    // confirm button. A click on that button confirms before the look-up
    // comes round, and the confirm runs it first: it is not run twice.
    if (watched == ui->UserDigitEdit && event->type() == QEvent::FocusOut
        && QApplication::activeModalWidget() == this) {
        m_exitLookUpDue = true;
        // The zero timer lets the focus change finish first, since a failed look-up shows a
        // message and moves the focus back. Two exits in a row start two timers, but the first
        // clears the flag and the second does nothing.
        QTimer::singleShot(0, this, [this] {
            if (!m_exitLookUpDue || !isVisible())
                return;
            m_exitLookUpDue = false;
            lookUpSource();
        });
    }
    return QDialog::eventFilter(watched, event);
}

// A code of zero or less counts as no source user and passes without a query. A row found with a
// blank family name is treated as not found.
bool TFmTakhsis::lookUpSource()
{
    const qint64 code = ui->UserDigitEdit->AsInteger();
    if (code <= 0)
        return true;
    const TCentralDm::Lookup found = CentralDm->LookupName(TCentralDm::UserKind, int(code));
    const QString family = found.found ? found.name.trimmed() : QString();
    ui->UserNameLabel->setText(family);
    if (family.isEmpty()) {
        m_messenger.showMsg(u"خطا"_s, u"كد كاربر پيدا نشد."_s, Msg::Information);
        ui->UserDigitEdit->setFocus();
        return false;
    }
    ui->UserNameLabel->setText(found.row.value(u"use03"_s).toString().trimmed() + u' ' + family);
    return true;
}

void TFmTakhsis::pickUser()
{
    // The action belongs to the whole window, so it is ignored unless the code edit has the focus.
    if (QApplication::focusWidget() != ui->UserDigitEdit)
        return;
    TFmList list(*CentralDm, this);
    const int code = list.ListSelect(u"UserTB"_s, -1, QString(), -1);
    if (code == 0)
        return;
    ui->UserDigitEdit->SetValue(code);
    lookUpSource();
}

void TFmTakhsis::confirm()
{
    m_exitLookUpDue = false;
    if (!lookUpSource())
        return;
    QList<int> kinds;
    if (ui->EditCheckBox->isChecked())
        kinds << Protection::EditForms;
    if (ui->ReportCheckBox->isChecked())
        kinds << Protection::Reports;
    if (ui->EmkanCheckBox->isChecked())
        kinds << Protection::Features;
    if (ui->SayerCheckBox->isChecked())
        kinds << Protection::SideFeatures;
    // With no kind ticked there is nothing to copy, and the window closes as if cancelled.
    if (kinds.isEmpty()) {
        reject();
        return;
    }
    if (m_waitFm) {
        m_waitFm->setInfo(QString());
        m_waitFm->showAndPaint();
    }
    Protection::RightsCopyRequest request;
    request.system = m_system;
    request.user = m_user;
    request.kinds = kinds;
    request.sourceUser = int(ui->UserDigitEdit->AsInteger());
    request.writer = CurUser.UserCode;
    request.writeDate = CurUser.LoginDate;
    QSqlError error;
    const bool done = Protection::RunRightsCopy(CentralDm->CentralAdoConnection(), request, &error);
    // The wait window is hidden on both outcomes, before a message can appear. After a failure the
    // dialog stays open with its ticks and code for another try.
    if (m_waitFm)
        m_waitFm->hide();
    if (!done) {
        m_messenger.showMsg(u"خطا"_s, DbErrorText(error), Msg::Information);
        return;
    }
    accept();
}
