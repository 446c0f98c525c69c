#pragma once

#include "platform/clock.h"

#include <QDialog>
#include <memory>

class Messenger;

namespace Ui {
class TPasswordFm;
}

// The login dialog. Its OK button runs the login check; a refusal leaves it
// open with the focus on the field to correct.
class TPasswordFm : public QDialog
{
    Q_OBJECT

public:
    TPasswordFm(Messenger &messenger, QString appPath, QWidget *parent = nullptr,
                const Clock &clock = SystemClock::instance());
    ~TPasswordFm() override;

    // The login id proposed when the dialog was shown ("EntryUser").
    QString rememberedLoginId() const { return m_remembered; }
    // The login check; accepts the dialog when it passes.
    bool checkLogin();
    // The silent login: the fields are filled and the check runs unseen.
    bool autoLogin(const QString &loginId, const QString &password);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool showSetUser(int userCode, const QString &serverLogin, const QString &serverPassword);

    std::unique_ptr<Ui::TPasswordFm> ui;
    Messenger &m_messenger;
    const Clock &m_clock;
    QString m_appPath;
    QString m_remembered;
};

// LoginDialog: shows the login dialog modally; true when a user logged in.
bool LoginDialog(Messenger &messenger, const QString &appPath);
// AutoLogin: the four-argument start's silent login.
bool AutoLogin(Messenger &messenger, const QString &appPath, const QString &loginId,
               const QString &password);
