#pragma once

#include <QDialog>

#include <memory>

class QRadioButton;
class QSqlQueryModel;
class TCentralDm;

namespace Ui {
class TFmShowErr;
}

// The notice dialog: e-mail (page 1), a network message to one computer
// (page 2) and network messages to the users listed in NetSend (page 3).
// Page 3 shows exactly when page 1 is hidden. The list of users is written
// at once; the other values stay in the controls for the settings window.
class TFmShowErr : public QDialog
{
    Q_OBJECT

public:
    explicit TFmShowErr(TCentralDm &dm, QWidget *parent = nullptr);
    ~TFmShowErr() override;

    // Pages 1 and 2 (e-mail, one computer); the scheduled backup hides both.
    void setPageVisible(int page, bool visible);

    // Levels 0 never, 1 on success, 2 on failure, 3 always.
    int emailLevel() const;
    void setEmailLevel(int level);
    int computerLevel() const;
    void setComputerLevel(int level);
    int usersLevel() const;
    void setUsersLevel(int level);
    QString email() const;
    void setEmail(const QString &address);
    QString computer() const;
    void setComputer(const QString &name);

    QSqlQueryModel *users() const { return m_users; }
    // F2 and "كاربر جديد": a user from the list picker joins the list.
    void addUser();
    // "حذف كاربر": the current row leaves the list, without a question.
    void removeUser();
    void refreshUsers();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void showPage(int index);
    static int level(const QList<QRadioButton *> &buttons);
    static void setLevel(const QList<QRadioButton *> &buttons, int level);

    std::unique_ptr<Ui::TFmShowErr> ui;
    TCentralDm &m_dm;
    QSqlQueryModel *m_users;
    bool m_pageVisible[2] = {true, true};
};
