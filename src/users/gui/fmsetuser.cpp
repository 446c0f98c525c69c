/*
 * Asks for a login and a password and closes as accepted once FirstAdminCheck agrees. A refusal
 * keeps the dialog open and puts the focus on the field the check names. ShowSetUser runs the
 * dialog modally on the central connection and turns its ending into a bool.
 */
#include "users/gui/fmsetuser.h"
#include "ui_fmsetuser.h"

#include "base/centraldm.h"
#include "base/configfiles.h"
#include "base/messenger.h"
#include "users/login.h"

#include <QShowEvent>
#include <QStyle>

TFmSetUser::TFmSetUser(Messenger &messenger, QString appPath, QSqlDatabase db, int userCode,
                       QString serverLogin, QString serverPassword, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFmSetUser>())
    , m_messenger(messenger)
    , m_appPath(std::move(appPath))
    , m_db(std::move(db))
    , m_userCode(userCode)
    , m_serverLogin(std::move(serverLogin))
    , m_serverPassword(std::move(serverPassword))
{
    ui->setupUi(this);
    ui->OkBitBtn->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton, nullptr, this));
    ui->CancelBitBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton, nullptr, this));
    connect(ui->OkBitBtn, &QPushButton::clicked, this, &TFmSetUser::checkAndGrant);
    // ShowSetUser compares the ending with QDialog::Accepted, so Msg::No has to differ from that
    // value.
    connect(ui->CancelBitBtn, &QPushButton::clicked, this, [this] { done(Msg::No); });
}

TFmSetUser::~TFmSetUser() = default;

void TFmSetUser::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        ui->ServerNameLabel->setText(ReadServerName(m_appPath, m_messenger));
}

bool TFmSetUser::checkAndGrant()
{
    // A new check is built for each press of OK, so every try uses the texts as they stand then.
    FirstAdminCheck check(m_messenger, m_db, m_userCode, m_serverLogin, m_serverPassword);
    const FirstAdminCheck::Result result = check.run(ui->NoEdit->text(), ui->PasswordEdit->text());
    if (result.accepted) {
        accept();
        return true;
    }
    if (result.focus == FirstAdminCheck::Focus::Login)
        ui->NoEdit->setFocus();
    else if (result.focus == FirstAdminCheck::Focus::Password)
        ui->PasswordEdit->setFocus();
    return false;
}

bool ShowSetUser(QWidget *owner, Messenger &messenger, const QString &appPath, int userCode,
                 const QString &serverLogin, const QString &serverPassword)
{
    // With no central data module there is no connection to work on, and the caller gets the same
    // false as for a cancelled dialog.
    if (!CentralDm)
        return false;
    TFmSetUser dialog(messenger, appPath, CentralDm->CentralAdoConnection(), userCode, serverLogin,
                      serverPassword, owner);
    return dialog.exec() == QDialog::Accepted;
}
