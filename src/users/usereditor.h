#pragma once

#include "base/recordeditor.h"

#include <QString>

class Messenger;
class TCentralDm;

// What the user editor asks during a password change; the window answers
// with its two dialogs, tests answer in advance.
class PasswordPrompts
{
public:
    virtual ~PasswordPrompts() = default;
    // The previous-password dialog: true once the user typed the password
    // whose digest is `digest`, false when cancelled.
    virtual bool confirmPrevious(qint32 digest) = 0;
    // The repeat dialog: true when the user typed `newPassword` again. *typed
    // receives what its edit held when it closed.
    virtual bool repeatNew(const QString &newPassword, QString *typed) = 0;
};

// The rules of the users window over the table Users: the rights of tool 1,
// the checks of a post in their order, the password change, the delete rules
// and the window's texts for the server's refusals.
class UserEditor final : public RecordEditor
{
    Q_OBJECT

public:
    // Fields a refused check sends the focus to (focusRequested).
    static inline const QString CodeField = QStringLiteral("Use01");
    static inline const QString LoginIdField = QStringLiteral("Use09");
    static inline const QString PasswordField = QStringLiteral("RamzEdit");

    UserEditor(TCentralDm &dm, Messenger &messenger, PasswordPrompts &prompts, QObject *parent = nullptr);

    // Lists the users and moves to `userCode` when it is listed (else the
    // first user); reads whether the access level is shown. False after the
    // message when the list cannot be read.
    bool openUsers(int userCode = 0);
    // System 201 is installed: the access level (Use07) is shown.
    bool accessLevelShown() const { return m_accessLevel; }

    // The password field. A stored digest is never shown: the field holds a
    // fixed mark that stands for "a password is set" until the user types.
    QString passwordText() const { return m_passwordText; }
    // Typing in the password field; starts an edit when browsing (false when
    // that was refused and the text was not taken). passwordText() then says
    // what the field shows.
    bool setPasswordText(const QString &text);
    bool passwordChanged() const { return m_passwordText != m_compareText; }
    static QString storedPasswordMark();

    // The computer picker's choice; starts an edit when browsing.
    bool setComputer(const QString &name, const QString &address);

    QString errorMessage(const QSqlError &error) const override;

signals:
    // A refused check points at this field (CodeField, LoginIdField, PasswordField).
    void focusRequested(const QString &field);
    // The password field's text was replaced (another row, a cancel).
    void passwordTextReset();

protected:
    bool beforeInsert() override;
    void afterInsert(QSqlRecord &row) override;
    bool beforeEdit() override;
    void afterEdit() override;
    bool beforePost(QSqlRecord &row) override;
    void afterCancel() override;
    bool beforeDelete() override;
    void afterScroll() override;

private:
    bool refuse(const QString &text, const QString &field, bool focusFirst = false);
    // 1 taken, 0 free, -1 the test failed (message shown).
    int loginIdTaken(const QVariant &code, const QString &loginId);
    void resetPassword();

    PasswordPrompts &m_prompts;
    bool m_accessLevel = false;
    QString m_passwordText;
    QString m_compareText;
    bool m_previousConfirmed = false;
};
