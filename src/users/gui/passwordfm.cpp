#include "users/gui/passwordfm.h"
#include "ui_passwordfm.h"

#include "users/gui/fmsetuser.h"
#include "base/appterminate.h"
#include "base/centraldm.h"
#include "users/login.h"

#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QShowEvent>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

// Qt's own button pictures, taken directly: asking the style searches the
// icon themes first (reading their index files), which slowed the start,
// and with the themes installed here it ends on these same pictures. They
// are read as the PNG files they are: a reader left to guess the format
// loads every image plugin to ask it first. The buttons draw them at 16
// pixels (32 on a screen of twice the density): the larger ones are not read.
QIcon ButtonIcon(const QWidget *widget, const QString &name, QStyle::StandardPixmap fallback)
{
    const QString stem = u":/qt-project.org/styles/commonstyle/images/standardbutton-"_s + name;
    QIcon icon;
    for (const int side : {16, 32}) {
        QImageReader reader(stem + u"-%1.png"_s.arg(side), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (image.isNull())
            return widget->style()->standardIcon(fallback, nullptr, widget);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

TPasswordFm::TPasswordFm(Messenger &messenger, QString appPath, QWidget *parent, const Clock &clock)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TPasswordFm>())
    , m_messenger(messenger)
    , m_clock(clock)
    , m_appPath(std::move(appPath))
{
    ui->setupUi(this);
    ui->OkBitBtn->setIcon(ButtonIcon(this, u"ok"_s, QStyle::SP_DialogOkButton));
    ui->CancelBitBtn->setIcon(ButtonIcon(this, u"cancel"_s, QStyle::SP_DialogCancelButton));
    connect(ui->OkBitBtn, &QPushButton::clicked, this, &TPasswordFm::checkLogin);
    connect(ui->CancelBitBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TPasswordFm::~TPasswordFm() = default;

void TPasswordFm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    m_remembered.clear();
    const QString entryUser = ReadEntryUser();
    if (!entryUser.isEmpty()) {
        ui->NoEdit->setText(entryUser);
        m_remembered = entryUser;
        ui->PasswordEdit->setFocus();
    }
}

bool TPasswordFm::showSetUser(int userCode, const QString &serverLogin, const QString &serverPassword)
{
    return ShowSetUser(this, m_messenger, m_appPath, userCode, serverLogin, serverPassword);
}

bool TPasswordFm::checkLogin()
{
    LoginCheck check(m_messenger, m_clock,
                     [this](int userCode, const QString &login, const QString &password) {
                         return showSetUser(userCode, login, password);
                     });
    const LoginCheck::Result result =
        check.run(ui->NoEdit->text(), ui->PasswordEdit->text(), m_appPath, m_remembered);
    if (result.accepted) {
        accept();
        return true;
    }
    if (isVisible()) {
        if (result.focus == LoginCheck::Focus::LoginId)
            ui->NoEdit->setFocus();
        else if (result.focus == LoginCheck::Focus::Password)
            ui->PasswordEdit->setFocus();
    }
    // A missing ServerName.txt or Login.cfg asks the program to end; the
    // dialog must not keep it waiting.
    if (TerminateRequested() && isVisible())
        reject();
    return false;
}

bool TPasswordFm::autoLogin(const QString &loginId, const QString &password)
{
    ui->NoEdit->setText(loginId);
    ui->PasswordEdit->setText(password);
    return checkLogin();
}

bool LoginDialog(Messenger &messenger, const QString &appPath)
{
    TPasswordFm dialog(messenger, appPath);
    return dialog.exec() == QDialog::Accepted;
}

bool AutoLogin(Messenger &messenger, const QString &appPath, const QString &loginId,
               const QString &password)
{
    TPasswordFm dialog(messenger, appPath);
    return dialog.autoLogin(loginId, password);
}
