#include "users/usereditor.h"

#include "platform/persiantext.h"
#include "base/centraldm.h"
#include "base/configfiles.h"
#include "base/curuser.h"
#include "base/messenger.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

RecordTable usersTable()
{
    RecordTable t;
    t.table = u"Users"_s;
    t.keyColumns = {u"Use01"_s};
    // Use08 is neither shown nor written.
    t.writeColumns = {u"Use01"_s, u"Use02"_s, u"Use03"_s, u"Use04"_s, u"Use05"_s, u"Use06"_s,
                      u"Use07"_s, u"Use09"_s, u"Use10"_s, u"Use11"_s, u"Use98"_s, u"Use99"_s};
    t.selectSql = u"SELECT * FROM Users ORDER BY Use01"_s;
    return t;
}

RecordErrorTexts usersErrorTexts()
{
    return {u"از اين كد شناسايي استفاده شده است ."_s, u"كد شناسايي  تكراري است."_s};
}

// The texts the suite stores, compares and encodes with the Arabic ye.
const QStringList kNameColumns{u"Use02"_s, u"Use03"_s, u"Use05"_s, u"Use09"_s, u"Use10"_s};

} // namespace

UserEditor::UserEditor(TCentralDm &dm, Messenger &messenger, PasswordPrompts &prompts, QObject *parent)
    : RecordEditor(dm, messenger, usersTable(), usersErrorTexts(), parent), m_prompts(prompts)
{
}

QString UserEditor::storedPasswordMark()
{
    // Not a text anyone types as a password: it only stands for a stored one.
    return QString(8, QChar(0x2022));
}

bool UserEditor::openUsers(int userCode)
{
    QSqlQuery q(database());
    q.prepare(u"SELECT Sys01 FROM Systems WHERE Sys01 = 201 AND Sys03 = 1"_s);
    m_accessLevel = execGuarded(q) && q.next();
    if (!open())
        return false;
    if (userCode > 0) {
        const int row = findRow(u"Use01"_s, userCode);
        if (row >= 0)
            moveTo(row);
    }
    return true;
}

bool UserEditor::setPasswordText(const QString &text)
{
    if (mode() == Mode::Browse && !edit())
        return false;
    // Typing over the mark of a stored password starts a new password: what
    // is left of the mark is not part of it.
    QString typed = text;
    if (m_passwordText == storedPasswordMark() && !passwordChanged())
        typed.remove(storedPasswordMark().at(0));
    m_passwordText = typed;
    return true;
}

bool UserEditor::setComputer(const QString &name, const QString &address)
{
    if (mode() == Mode::Browse && !edit())
        return false;
    setPendingValue(u"Use10"_s, name);
    setPendingValue(u"Use11"_s, address);
    return true;
}

void UserEditor::resetPassword()
{
    const QVariant digest = listedRecord().value(u"Use04"_s);
    // A null digest counts as no password.
    m_passwordText = digest.isNull() ? QString() : storedPasswordMark();
    m_compareText = m_passwordText;
    m_previousConfirmed = false;
    emit passwordTextReset();
}

void UserEditor::afterScroll()
{
    resetPassword();
}

void UserEditor::afterCancel()
{
    resetPassword();
}

bool UserEditor::beforeInsert()
{
    return CurMenuAllows(Right::Insert);
}

void UserEditor::afterInsert(QSqlRecord &row)
{
    row.setValue(u"Use06"_s, 0);
}

bool UserEditor::beforeEdit()
{
    return CurMenuAllows(Right::Edit);
}

void UserEditor::afterEdit()
{
    // The lock read the row anew; an untouched password field follows it.
    if (!passwordChanged())
        resetPassword();
}

bool UserEditor::refuse(const QString &text, const QString &field, bool focusFirst)
{
    if (focusFirst)
        emit focusRequested(field);
    showError(text);
    if (!focusFirst)
        emit focusRequested(field);
    return false;
}

int UserEditor::loginIdTaken(const QVariant &code, const QString &loginId)
{
    // As the login compares ids: letter case and trailing blanks do not count.
    QSqlQuery q(database());
    q.prepare(u"SELECT Use01 FROM Users WHERE Use01 <> ? AND lower(rtrim(Use09)) = lower(rtrim(?)) LIMIT 1"_s);
    q.addBindValue(code.toInt());
    q.addBindValue(loginId);
    if (!execGuarded(q)) {
        showError(DbErrorText(q.lastError()));
        return -1;
    }
    return q.next() ? 1 : 0;
}

bool UserEditor::beforePost(QSqlRecord &row)
{
    for (const QString &name : kNameColumns) {
        const QVariant v = row.value(name);
        if (!v.isNull())
            row.setValue(name, NormalizePersian(v.toString()));
    }
    const QString loginId = row.value(u"Use09"_s).toString();

    if (row.value(u"Use01"_s).isNull())
        return refuse(u"كد شناسـايي را وارد كنيد."_s, CodeField);
    if (loginId.trimmed().isEmpty())
        return refuse(u"شناسه كاربر را وارد كنيد."_s, LoginIdField);
    if (m_passwordText.isEmpty())
        return refuse(u"رمز ورود را وارد كنيد."_s, PasswordField);
    if (loginId.trimmed() == u"sa"_s)
        return refuse(u"شناسه كاربر مجاز نمي باشد."_s, LoginIdField, true);
    if (mode() == Mode::Insert || RecordValuesDiffer(row.value(u"Use09"_s), listedRecord().value(u"Use09"_s))) {
        const int taken = loginIdTaken(row.value(u"Use01"_s), loginId);
        if (taken < 0)
            return false;
        if (taken > 0)
            return refuse(u"شناسه كاربر تكراري است."_s, LoginIdField);
    }

    if (passwordChanged()) {
        // Only someone who knows the stored password may replace it.
        const QVariant stored = listedRecord().value(u"Use04"_s);
        bool goOn = true;
        if (!stored.isNull() && !m_previousConfirmed) {
            goOn = m_prompts.confirmPrevious(qint32(stored.toLongLong()));
            m_previousConfirmed = goOn;
        }
        if (goOn) {
            QString typed;
            if (m_prompts.repeatNew(m_passwordText, &typed))
                row.setValue(u"Use04"_s, PasswordCode(m_passwordText));
            // What the repeat dialog held is what later posts compare with.
            m_compareText = typed;
        }
    }

    row.setValue(u"Use98"_s, int(CurUser.UserCode));
    row.setValue(u"Use99"_s, CurUser.LoginDate);
    return true;
}

bool UserEditor::beforeDelete()
{
    if (listedRecord().value(u"Use01"_s).toInt() == CurUser.UserCode) {
        showError(u"اطلاعات كاربر جاري را نمي توانيد حذف كنيد."_s);
        return false;
    }
    if (!CurMenuAllows(Right::Delete))
        return false;
    return messenger().askYesNo(u"تاييد حذف"_s, u"كاربر جاري را حذف مي كنيد؟"_s) == Msg::Yes;
}

QString UserEditor::errorMessage(const QSqlError &error) const
{
    // The unique index of login ids stands behind the duplicate test.
    if (Pg::sqlState(error) == u"23505"_s && error.databaseText().contains(u"users_login_id"_s))
        return u"شناسه كاربر تكراري است."_s;
    return RecordEditor::errorMessage(error);
}
