#pragma once

#include <QDialog>
#include <QSqlDatabase>
#include <memory>

class Messenger;

namespace Ui {
class TFmSetUser;
}

// The first-administrator dialog: the user proves that he knows the server
// login of the installation, and is then admitted with the rights of the
// users and protection tools. Cancel ends it with 7 (no).
class TFmSetUser : public QDialog
{
    Q_OBJECT

public:
    TFmSetUser(Messenger &messenger, QString appPath, QSqlDatabase db, int userCode,
               QString serverLogin, QString serverPassword, QWidget *parent = nullptr);
    ~TFmSetUser() override;

    // The OK button; accepts the dialog when the grant was written.
    bool checkAndGrant();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TFmSetUser> ui;
    Messenger &m_messenger;
    QString m_appPath;
    QSqlDatabase m_db;
    int m_userCode;
    QString m_serverLogin;
    QString m_serverPassword;
};

// ShowSetUser: true when the dialog ended with OK.
bool ShowSetUser(QWidget *owner, Messenger &messenger, const QString &appPath, int userCode,
                 const QString &serverLogin, const QString &serverPassword);
