// The user editor and the editing protocol it shares with the protection and
// periods windows, against the real server; a second connection plays the
// other administrator.
#include "recordingmessenger.h"
#include "testserver.h"

#include "platform/persiantext.h"
#include "platform/processrunner.h"
#include "base/centraldm.h"
#include "base/configfiles.h"
#include "base/curuser.h"
#include "base/recordeditor.h"
#include "users/gui/defuserfm.h"
#include "users/gui/fmcomputername.h"
#include "users/gui/passworddialogs.h"
#include "users/login.h"
#include "users/usereditor.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QQueue>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Types text key by key, Persian letters too (keyClicks takes Latin-1 only).
void typeText(QWidget *widget, const QString &text)
{
    // The letter travels in the event's text, since the key code names no key. Each event reaches
    // the widget before the next one is sent.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

const QString kError = u"خطا"_s;
const QString kBusy = u"اطلاعات توسط كاربري ديگر در حال ويرايش است!"_s;
const QString kMissing = u"ركورد وجود ندارد."_s;
const QString kEnterCode = u"كد شناسـايي را وارد كنيد."_s;
const QString kEnterLoginId = u"شناسه كاربر را وارد كنيد."_s;
const QString kEnterPassword = u"رمز ورود را وارد كنيد."_s;
const QString kLoginIdRefused = u"شناسه كاربر مجاز نمي باشد."_s;
const QString kLoginIdTaken = u"شناسه كاربر تكراري است."_s;
const QString kCodeInUse = u"از اين كد شناسايي استفاده شده است ."_s;
const QString kCodeTaken = u"كد شناسايي  تكراري است."_s;
const QString kDeleteSelf = u"اطلاعات كاربر جاري را نمي توانيد حذف كنيد."_s;
const QString kDeleteCaption = u"تاييد حذف"_s;
const QString kDeleteQuestion = u"كاربر جاري را حذف مي كنيد؟"_s;
const QString kWrongPrevious = u"رمز ورود اشتباه است."_s;
// init() puts this into CurUser, and postChecks() expects to find it in Use99 of a stored row.
const QString kLoginDate = u"1402/05/17"_s;
// Ali, with the Arabic ye the suite stores and with the Persian ye one types.
const QString kAliArabicYe = u"\u0639\u0644\u064A"_s;
// Differs from kAliArabicYe in the last letter alone, U+06CC for U+064A. User 4 is stored with the
// Arabic form, so typing this one must still count as the same login id.
const QString kAliPersianYe = u"\u0639\u0644\u06CC"_s;

// Answers the password questions in advance and records them.
class FakePrompts final : public PasswordPrompts
{
public:
    // A default Repeat{} means that the user typed the new password again correctly. {false, {}}
    // means that the dialog was cancelled.
    struct Repeat
    {
        bool ok = true;
        QString typed; // empty: the new password itself when ok
    };
    // Answers are taken from the front, one per question. The two Asked lists keep the argument of
    // each call, so a test can tell both whether a question came and what it was given.
    QQueue<bool> confirmAnswers;
    QQueue<Repeat> repeatAnswers;
    QList<qint32> confirmAsked;
    QStringList repeatAsked;

    bool confirmPrevious(qint32 digest) override
    {
        confirmAsked << digest;
        // With no answer queued the reply is "not confirmed". The emptiness test must stay on the
        // left, because dequeue() requires a queue with an element.
        return !confirmAnswers.isEmpty() && confirmAnswers.dequeue();
    }
    bool repeatNew(const QString &newPassword, QString *typed) override
    {
        repeatAsked << newPassword;
        // An unexpected question counts as a cancelled dialog. For a new password "neu", {true,
        // ""} gives typed = "neu" and true, while {false, ""} gives an empty typed and false.
        const Repeat r = repeatAnswers.isEmpty() ? Repeat{false, {}} : repeatAnswers.dequeue();
        *typed = r.ok && r.typed.isEmpty() ? newPassword : r.typed;
        return r.ok;
    }
    // Assigning a new object empties the queued answers and the recorded questions together.
    void clear() { *this = FakePrompts(); }
};

// The protocol without a row lock, to reach the server's own "no such row".
class UnlockedUsers final : public RecordEditor
{
public:
    UnlockedUsers(TCentralDm &dm, Messenger &messenger)
        : RecordEditor(dm, messenger,
                       {u"Users"_s, {u"Use01"_s}, {u"Use01"_s, u"Use02"_s}, u"SELECT * FROM Users ORDER BY Use01"_s, {}},
                       {})
    {
    }

protected:
    // Every action goes without a lock, so a row deleted by the other connection is not noticed
    // when the edit begins and has to be found at the write.
    RecordLock lockFor(Action) const override { return RecordLock::none(); }
};

// Call this before the statement that opens the dialog, because that statement blocks until the
// dialog closes. The timer then fires in the dialog's own event loop, waits until a T is the
// active modal widget and passes it to fn. On a timeout QTRY_VERIFY leaves the lambda, so fn is
// not called with null. Whatever fn captures by reference must live until then.
template<typename T, typename Fn>
void whenModal(Fn fn)
{
    QTimer::singleShot(0, qApp, [fn] {
        QTRY_VERIFY(qobject_cast<T *>(QApplication::activeModalWidget()) != nullptr);
        fn(qobject_cast<T *>(QApplication::activeModalWidget()));
    });
}

// The network of the computer picker: one computer.
class OneComputer final : public ProcessRunner
{
public:
    // The program name decides the answer: smbtree lists one host, anything else gets a ping reply
    // that carries the address. windowComputerPicker() expects exactly this name and address in
    // the fields.
    ProcessResult run(const ProcessRequest &request) override
    {
        ProcessResult r;
        r.started = true;
        r.exitCode = 0;
        r.standardOutput = request.program == u"smbtree"_s
                               ? QByteArray("WORKGROUP\n\t\\\\PC-REZA   \tReza's PC\n")
                               : QByteArray("PING PC-REZA (192.168.1.30) 56(84) bytes of data.\n");
        return r;
    }
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override { return false; }
};

} // namespace

class TestUserEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void postChecks_data();
    void postChecks();
    void deleteRules_data();
    void deleteRules();
    void secondEditorFailsAtOnce();
    void cancelLeavesNothing();
    void movingOffPostsPendingEdit();
    void rowChangedOrDeletedByAnother();
    void writeThatFindsNoRowIsReported();
    void serverRefusals_data();
    void serverRefusals();
    void guardedStatementKeepsLock();
    void passwordRules_data();
    void passwordRules();
    void accessLevelAndStartRow();

    void windowClosingPostsFirst();
    void windowPasswordChangeMatchesLogin();
    void windowKeysGridAndRights();
    void windowComputerPicker();

private:
    // Runs a statement on the second connection. A failure is printed as a warning and does not
    // stop the test, so a caller that depends on success checks isActive() on the returned query.
    QSqlQuery other(const QString &sql);
    int count(const QString &sql);
    QVariant field(int code, const QString &column);
    void addUser(int code, const QString &loginId, const QVariant &digest, bool admitted);
    std::unique_ptr<UserEditor> openEditor(int userCode = 0);
    void grantAll();

    QTemporaryDir m_folder;
    RecordingMessenger m_messenger;
    FakePrompts m_prompts;
    // Opened once in initTestCase() and used both as the other administrator and to look at what
    // is really in the tables.
    QSqlDatabase m_other;
    OneComputer m_network;
};

void TestUserEditor::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY(TestServer::instance().writeProgramFolder(m_folder.path()));
    // The global user is reset first, then given the folder and the server login. All of this is
    // in place before CentralDm is created and connects.
    CurUser = TCurUser();
    CurUser.AppPath = m_folder.path() + u'/';
    CurUser.ServerLogin = TestServer::instance().login();
    CurUser.ServerPassword = TestServer::instance().password();
    CentralDm = new TCentralDm(m_messenger);
    QVERIFY(CentralDm->ConnectCentralDb());
    QVERIFY(CentralDm->RunSqlConfig());
    m_other = TestServer::instance().connect(u"other"_s);
    QVERIFY(m_other.isOpen());
    // PostgreSQL reads the bare number as milliseconds. Both connections live in one thread, so
    // waiting here for a row that the editor holds would hang the test; with the limit the
    // statement fails instead.
    other(u"SET lock_timeout = 1"_s);
}

void TestUserEditor::cleanupTestCase()
{
    delete CentralDm;
    CentralDm = nullptr;
}

void TestUserEditor::init()
{
    // A test that failed halfway may have left a transaction open here, and cleanup() returns
    // before its own rollback when its first check fails. Without this the deletes below would run
    // inside the old transaction.
    if (Pg::inTransaction(m_other))
        m_other.rollback();
    other(u"DELETE FROM UserTool"_s);
    other(u"DELETE FROM DUsers"_s);
    other(u"DELETE FROM UserSys"_s);
    // Comes after UserSys, because the server refuses to delete a user who still has rows there.
    other(u"DELETE FROM Users"_s);
    // With 0 the editor reports the access level as not shown. accessLevelAndStartRow() sets it to
    // 1, so it is put back before each test.
    other(u"UPDATE Systems SET Sys03 = 0 WHERE Sys01 = 201"_s);
    // Each of the four users has a part. User 1 is the one logged in; user 2 has a password and an
    // admission, so it cannot be deleted; user 3 has a password and no admission, so it can; user
    // 4 has no digest and a login id with the Arabic ye. Many tests rely on these codes and on the
    // total of four.
    addUser(1, u"admin"_s, PasswordCode(u"admin-pw"_s), true);
    addUser(2, u"ali"_s, PasswordCode(u"ali-pw"_s), true);
    addUser(3, u"reza"_s, PasswordCode(u"reza-pw"_s), false);
    addUser(4, kAliArabicYe, QVariant(), false);
    CurUser.UserCode = 1;
    CurUser.LoginDate = kLoginDate;
    grantAll();
    CurMenu = 1;
    m_messenger.clear();
    m_prompts.clear();
}

void TestUserEditor::cleanup()
{
    // Whatever a test did, it leaves no transaction behind.
    QVERIFY(!CentralDm->inTransaction());
    if (Pg::inTransaction(m_other))
        m_other.rollback();
}

void TestUserEditor::grantAll()
{
    // Starts from no rights and then sets the four that the tests need. A test takes one away by
    // writing 0 into the same cell, and the next init() restores it.
    CurUser.clearRights();
    for (Right r : {Right::View, Right::Delete, Right::Edit, Right::Insert})
        CurUser.Rights[0][size_t(r)] = 1;
}

QSqlQuery TestUserEditor::other(const QString &sql)
{
    QSqlQuery q(m_other);
    if (!q.exec(sql))
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q;
}

int TestUserEditor::count(const QString &sql)
{
    QSqlQuery q = other(sql);
    // Returns -1 when the statement fails or yields no row, which no count(*) can equal, so a
    // broken query does not pass for an empty table.
    return q.next() ? q.value(0).toInt() : -1;
}

// Reads through the second connection, which does not see uncommitted changes of the first. A
// value found here therefore proves that the editor has committed it.
QVariant TestUserEditor::field(int code, const QString &column)
{
    QSqlQuery q(m_other);
    // A column name cannot be a bound value, so it is joined into the text; the code is bound.
    q.prepare(u"SELECT "_s + column + u" FROM Users WHERE Use01 = ?"_s);
    q.addBindValue(code);
    // A missing row gives this text, which keeps it apart from a row whose column is NULL.
    // Converted with toInt() it would read as 0, so compare it as text where the difference
    // matters.
    if (!q.exec() || !q.next())
        return QVariant(u"<no row>"_s);
    return q.value(0);
}

void TestUserEditor::addUser(int code, const QString &loginId, const QVariant &digest, bool admitted)
{
    QSqlQuery q(m_other);
    q.prepare(u"INSERT INTO Users (Use01, Use02, Use03, Use04, Use05, Use06, Use09) VALUES (?, ?, ?, ?, ?, 0, ?)"_s);
    q.addBindValue(code);
    q.addBindValue(QString(u"خانواده "_s + QString::number(code)));
    q.addBindValue(QString(u"نام "_s + QString::number(code)));
    // An absent digest is bound as a null of type int, so that Use04 is stored as NULL and the
    // user counts as having no password.
    q.addBindValue(digest.isNull() ? QVariant(QMetaType::fromType<int>()) : digest);
    q.addBindValue(QString(u"ورود "_s + QString::number(code)));
    q.addBindValue(loginId);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    // The UserSys row refers to the user through Uss02, and it is what makes a later delete fail
    // with kCodeInUse.
    if (admitted) {
        q.prepare(u"INSERT INTO UserSys (Uss01, Uss02) VALUES (100, ?)"_s);
        q.addBindValue(code);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
}

std::unique_ptr<UserEditor> TestUserEditor::openEditor(int userCode)
{
    // The editor works on the shared CentralDm and takes its password answers from m_prompts. When
    // openUsers() fails the result is an empty pointer, so callers check it before use.
    auto editor = std::make_unique<UserEditor>(*CentralDm, m_messenger, m_prompts);
    if (!editor->openUsers(userCode))
        return {};
    return editor;
}

// --- The checks of a post, in their order ---

void TestUserEditor::postChecks_data()
{
    QTest::addColumn<QVariant>("code");
    QTest::addColumn<QString>("loginId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message"); // empty: stored
    QTest::addColumn<QString>("focus");

    const QString code = UserEditor::CodeField;
    const QString id = UserEditor::LoginIdField;
    // Three things are wrong in this row: no code, a refused login id and no password. Only the
    // code is reported, which pins it as the first check and shows that a post stops at the first
    // failure.
    QTest::newRow("no code comes first") << QVariant() << u" sa "_s << QString() << kEnterCode << code;
    QTest::newRow("blank login id") << QVariant(7) << u"   "_s << u"pw"_s << kEnterLoginId << id;
    // The login id "sa" is refused as well, but the password message is expected, so the password
    // is checked before that rule.
    QTest::newRow("no password") << QVariant(7) << u"sa"_s << QString() << kEnterPassword
                                 << UserEditor::PasswordField;
    // The blanks around "sa" do not get it past the rule. The next row shows that letter case does
    // count here, unlike in the comparison with the ids of other users.
    QTest::newRow("sa with blanks") << QVariant(7) << u" sa "_s << u"pw"_s << kLoginIdRefused << id;
    QTest::newRow("SA is another id") << QVariant(7) << u"SA"_s << u"pw"_s << QString() << QString();
    QTest::newRow("login id of another user, case and trailing blanks ignored")
        << QVariant(7) << u"ALI  "_s << u"pw"_s << kLoginIdTaken << id;
    QTest::newRow("login id with the Persian ye") << QVariant(7) << kAliPersianYe << u"pw"_s << kLoginIdTaken << id;
    // The editor's own checks pass and the insert itself fails on the existing code 3. That path
    // requests no focus, hence the empty last column.
    QTest::newRow("code of another user: the server refuses")
        << QVariant(3) << u"new-id"_s << u"pw"_s << kCodeTaken << QString();
}

void TestUserEditor::postChecks()
{
    QFETCH(QVariant, code);
    QFETCH(QString, loginId);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    auto editor = openEditor();
    QVERIFY(editor);
    QStringList focused;
    connect(editor.get(), &UserEditor::focusRequested, this, [&](const QString &f) { focused << f; });
    QVERIFY(editor->insert());
    QCOMPARE(editor->value(u"Use06"_s), QVariant(0));
    // For the row without a code the field is left untouched, so it is tested as it stands after
    // insert().
    if (!code.isNull())
        QVERIFY(editor->setValue(u"Use01"_s, code));
    QVERIFY(editor->setValue(u"Use02"_s, u"تازه"_s));
    QVERIFY(editor->setValue(u"Use09"_s, loginId));
    QVERIFY(editor->setPasswordText(password));
    // One correct repeat is ready for the rows that get as far as the password question. A new row
    // has no stored digest, so no answer for the previous password is queued.
    m_prompts.repeatAnswers.enqueue({});

    const bool posted = editor->post();
    if (message.isEmpty()) {
        QVERIFY2(posted && m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
        QCOMPARE(field(code.toInt(), u"Use09"_s).toString(), loginId);
        // Use98 receives the code of the logged-in user, which init() sets to 1, and Use99
        // receives the login date.
        QCOMPARE(field(code.toInt(), u"Use98"_s).toInt(), 1);
        QCOMPARE(field(code.toInt(), u"Use99"_s).toString(), kLoginDate);
        QCOMPARE(editor->mode(), RecordEditor::Mode::Browse);
        return;
    }
    QVERIFY(!posted);
    QCOMPARE(m_messenger.count(), 1);
    QCOMPARE(m_messenger.last().caption, kError);
    QCOMPARE(m_messenger.last().text, message);
    QCOMPARE(focused, focus.isEmpty() ? QStringList() : QStringList{focus});
    // The row stays as typed for a correction, and nothing was stored.
    QCOMPARE(editor->mode(), RecordEditor::Mode::Insert);
    // The editor holds the normalized text: the id typed with the Persian ye reads back with the
    // Arabic one, so the raw input would not match in that row.
    QCOMPARE(editor->value(u"Use09"_s).toString(), NormalizePersian(loginId));
    QCOMPARE(count(u"SELECT count(*) FROM Users"_s), 4);
    editor->cancel();
    // The new row was already counted in the list; cancelling takes it out and leaves the four
    // stored users.
    QCOMPARE(editor->rowCount(), 4);
}

// --- Delete ---

void TestUserEditor::deleteRules_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("deleteRight");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("texts"); // every message and question, in order
    QTest::addColumn<bool>("deleted");

    // The delete right is missing too, yet the message about the own account appears. So that test
    // comes before the rights test, and no question is asked.
    QTest::newRow("the logged-in user, before the rights test")
        << 1 << false << int(Msg::Yes) << QStringList{kDeleteSelf} << false;
    QTest::newRow("without the delete right: silent") << 3 << false << int(Msg::Yes) << QStringList() << false;
    QTest::newRow("answered no") << 3 << true << int(Msg::No) << QStringList{kDeleteQuestion} << false;
    // The question is answered with yes before the server refuses because of the UserSys row, so
    // both texts appear, in this order.
    QTest::newRow("a user with admissions") << 2 << true << int(Msg::Yes)
                                            << QStringList{kDeleteQuestion, kCodeInUse} << false;
    QTest::newRow("deleted") << 3 << true << int(Msg::Yes) << QStringList{kDeleteQuestion} << true;
}

void TestUserEditor::deleteRules()
{
    QFETCH(int, code);
    QFETCH(bool, deleteRight);
    QFETCH(int, answer);
    QFETCH(QStringList, texts);
    QFETCH(bool, deleted);

    // Set before the editor is opened; the other three rights stay granted.
    CurUser.Rights[0][size_t(Right::Delete)] = deleteRight ? 1 : 0;
    auto editor = openEditor(code);
    QVERIFY(editor);
    m_messenger.queueAnswer(answer);
    QCOMPARE(editor->remove(), deleted);
    QCOMPARE(m_messenger.texts(), texts);
    if (!texts.isEmpty() && texts.first() == kDeleteQuestion)
        QCOMPARE(m_messenger.calls(RecordingMessenger::Box::YesNo).first().caption, kDeleteCaption);
    QCOMPARE(count(u"SELECT count(*) FROM Users WHERE Use01 = "_s + QString::number(code)), deleted ? 0 : 1);
    // The list follows the table: it shrinks to three after a real delete and stays at four after
    // a refusal of any kind.
    QCOMPARE(editor->rowCount(), deleted ? 3 : 4);
    if (deleted)
        QCOMPARE(editor->value(u"Use01"_s).toInt(), 4); // the next user becomes current
    else
        QCOMPARE(editor->value(u"Use01"_s).toInt(), code);
}

// --- Locks, cancel, moving ---

void TestUserEditor::secondEditorFailsAtOnce()
{
    auto editor = openEditor(2);
    QVERIFY(editor);

    // Another administrator holds user 2.
    QVERIFY(m_other.transaction());
    // Two FOR NO KEY UPDATE locks on the same row exclude each other, while plain reads still go
    // through. This stands for an edit in progress elsewhere.
    QVERIFY(other(u"SELECT * FROM Users WHERE Use01 = 2 FOR NO KEY UPDATE"_s).isActive());
    // The first change in Browse mode is what takes the lock. When that fails the value is not
    // applied, the mode stays Browse and the transaction that was begun is ended again.
    QVERIFY(!editor->setValue(u"Use02"_s, u"ديگر"_s));
    QCOMPARE(m_messenger.texts(), QStringList{kBusy});
    QCOMPARE(editor->mode(), RecordEditor::Mode::Browse);
    QCOMPARE(editor->value(u"Use02"_s).toString(), u"خانواده 2"_s);
    QVERIFY(!CentralDm->inTransaction());
    m_messenger.clear();
    m_messenger.queueAnswer(Msg::Yes);
    QVERIFY(!editor->remove());
    // The question precedes the attempt to lock, so the user confirms first and only then learns
    // that the row is busy.
    QCOMPARE(m_messenger.texts(), (QStringList{kDeleteQuestion, kBusy}));
    QVERIFY(!CentralDm->inTransaction());
    m_other.rollback();

    // Now this editor holds it: the other one fails at once.
    QVERIFY(editor->setValue(u"Use02"_s, u"ديگر"_s));
    QVERIFY(CentralDm->inTransaction());
    QVERIFY(m_other.transaction());
    QSqlQuery q(m_other);
    QVERIFY(!q.exec(u"SELECT * FROM Users WHERE Use01 = 2 FOR NO KEY UPDATE"_s));
    // 55P03 is PostgreSQL's "lock not available", raised here once the lock_timeout set in
    // initTestCase() has run out.
    QCOMPARE(Pg::sqlState(q.lastError()), u"55P03"_s);
    // The failed statement has aborted this transaction, and PostgreSQL refuses further statements
    // in it. field() below uses the same connection, so the rollback must come first.
    m_other.rollback();
    QVERIFY(editor->post());
    QVERIFY(!CentralDm->inTransaction());
    QCOMPARE(field(2, u"Use02"_s).toString(), u"ديگر"_s);
}

void TestUserEditor::cancelLeavesNothing()
{
    auto editor = openEditor(3);
    QVERIFY(editor);
    QVERIFY(editor->setValue(u"Use02"_s, u"عوض شده"_s));
    QVERIFY(editor->setPasswordText(u"new"_s));
    editor->cancel();
    QCOMPARE(editor->mode(), RecordEditor::Mode::Browse);
    QVERIFY(!CentralDm->inTransaction());
    QCOMPARE(editor->value(u"Use02"_s).toString(), u"خانواده 3"_s);
    // The typed password is dropped along with the other values, and the field shows the mark of a
    // stored digest again.
    QCOMPARE(editor->passwordText(), UserEditor::storedPasswordMark());
    QCOMPARE(field(3, u"Use02"_s).toString(), u"خانواده 3"_s);
    // The lock went with the transaction.
    QVERIFY(m_other.transaction());
    // Succeeds only if the row is free, because this connection gives up after a millisecond.
    QVERIFY(other(u"SELECT * FROM Users WHERE Use01 = 3 FOR NO KEY UPDATE"_s).isActive());
    m_other.rollback();

    QVERIFY(editor->insert());
    QVERIFY(editor->setValue(u"Use01"_s, 9));
    // insert() adds its row to the list at once, before anything is stored: four users plus the
    // new one.
    QCOMPARE(editor->rowCount(), 5);
    editor->cancel();
    QCOMPARE(editor->rowCount(), 4);
    // Cancelling an insert goes back to the row that was current before it, here user 3.
    QCOMPARE(editor->value(u"Use01"_s).toInt(), 3);
    QCOMPARE(count(u"SELECT count(*) FROM Users"_s), 4);
    QVERIFY(m_messenger.isEmpty());
}

void TestUserEditor::movingOffPostsPendingEdit()
{
    auto editor = openEditor(2);
    QVERIFY(editor);
    QVERIFY(editor->setValue(u"Use03"_s, u"حسن"_s));
    // Moving posts first and moves only after the post has succeeded: the change to user 2 is
    // committed, then user 3 becomes current.
    QVERIFY(editor->next());
    QCOMPARE(editor->value(u"Use01"_s).toInt(), 3);
    QCOMPARE(field(2, u"Use03"_s).toString(), u"حسن"_s);
    QVERIFY(!CentralDm->inTransaction());

    // A refused post keeps the row, the pending values and the lock.
    QVERIFY(editor->setValue(u"Use09"_s, u"sa"_s));
    // Four ways of leaving a row, each tried against the same refused login id. All have to go
    // through the post, and none may move when it returns false.
    for (const auto &move : {std::function<bool()>([&] { return editor->first(); }),
                             std::function<bool()>([&] { return editor->last(); }),
                             std::function<bool()>([&] { return editor->locate(u"Use01"_s, 1); }),
                             std::function<bool()>([&] { return editor->insert(); })}) {
        m_messenger.clear();
        QVERIFY(!move());
        QCOMPARE(m_messenger.texts(), QStringList{kLoginIdRefused});
        QCOMPARE(editor->value(u"Use01"_s).toInt(), 3);
        QCOMPARE(editor->value(u"Use09"_s).toString(), u"sa"_s);
        QCOMPARE(editor->mode(), RecordEditor::Mode::Edit);
        // The refusal comes from the editor's own check, before anything was sent to the server,
        // so the transaction and its lock survive. A refusal by the server ends them, as
        // rowChangedOrDeletedByAnother() shows.
        QVERIFY(CentralDm->inTransaction());
    }
    QVERIFY(editor->setValue(u"Use09"_s, u"reza2"_s));
    // With an acceptable id the same move now posts user 3, releases its lock and goes to user 1.
    QVERIFY(editor->locate(u"Use01"_s, 1));
    QCOMPARE(field(3, u"Use09"_s).toString(), u"reza2"_s);
    QCOMPARE(editor->value(u"Use01"_s).toInt(), 1);
}

void TestUserEditor::rowChangedOrDeletedByAnother()
{
    auto editor = openEditor(3);
    QVERIFY(editor);
    // Changed after listing: the edit starts from the row as it is now.
    other(u"UPDATE Users SET Use03 = 'از ديگري', Use04 = NULL WHERE Use01 = 3"_s);
    QVERIFY(editor->setValue(u"Use02"_s, u"از اين"_s));
    // Starting the edit reads the row again, so the other connection's change appears although the
    // list was loaded before it. Otherwise this edit would work from outdated values.
    QCOMPARE(editor->value(u"Use03"_s).toString(), u"از ديگري"_s);
    QCOMPARE(editor->passwordText(), QString()); // its password is gone too
    editor->cancel();

    // Deleted after listing: the edit does not start.
    other(u"DELETE FROM Users WHERE Use01 = 4"_s);
    // The list still holds user 4 although the table does not, so the move succeeds and the loss
    // shows up when the edit tries to start.
    QVERIFY(editor->moveTo(editor->findRow(u"Use01"_s, 4)));
    QVERIFY(!editor->setValue(u"Use02"_s, u"x"_s));
    QCOMPARE(m_messenger.texts(), QStringList{kMissing});
    QVERIFY(!CentralDm->inTransaction());

    // Deleted while a refused post had given up its lock.
    m_messenger.clear();
    QVERIFY(editor->moveTo(editor->findRow(u"Use01"_s, 3)));
    QVERIFY(editor->setValue(u"Use01"_s, 2)); // another user's code: the server refuses
    // Use04 was set to NULL above, so without a password the post would stop at that check and not
    // reach the server.
    QVERIFY(editor->setPasswordText(u"pw"_s));
    QVERIFY(!editor->post());
    QCOMPARE(m_messenger.texts(), QStringList{kCodeTaken});
    // The server's refusal has ended the transaction and freed the row, although the typed values
    // are still there. That is what lets the other connection delete it next.
    QVERIFY(!CentralDm->inTransaction());
    other(u"DELETE FROM Users WHERE Use01 = 3"_s);
    m_messenger.clear();
    // The change is accepted because the editor is still in its edit. The missing row is reported
    // by the following post, which must not create user 8 in its place.
    QVERIFY(editor->setValue(u"Use01"_s, 8));
    QVERIFY(!editor->post());
    QCOMPARE(m_messenger.texts(), QStringList{kMissing});
    QCOMPARE(count(u"SELECT count(*) FROM Users WHERE Use01 = 8"_s), 0);
    editor->cancel();
}

void TestUserEditor::writeThatFindsNoRowIsReported()
{
    // Without a lock only the row count tells that the row went away.
    UnlockedUsers editor(*CentralDm, m_messenger);
    QVERIFY(editor.open());
    QVERIFY(editor.moveTo(editor.findRow(u"Use01"_s, 3)));
    QVERIFY(editor.setValue(u"Use02"_s, u"x"_s));
    // Goes through in the middle of the edit because UnlockedUsers holds no lock on the row.
    other(u"DELETE FROM Users WHERE Use01 = 3"_s);
    QVERIFY(!editor.post());
    QCOMPARE(m_messenger.texts(), QStringList{kMissing});
    // The edit stays open after the failure, so the typed values are not lost until cancel().
    QCOMPARE(editor.mode(), RecordEditor::Mode::Edit);
    editor.cancel();

    m_messenger.clear();
    QVERIFY(editor.moveTo(editor.findRow(u"Use01"_s, 4)));
    other(u"DELETE FROM Users WHERE Use01 = 4"_s);
    QVERIFY(!editor.remove());
    QCOMPARE(m_messenger.texts(), QStringList{kMissing});
    // Users 3 and 4 are both gone from the table, but a delete that found no row leaves the list
    // as it was.
    QCOMPARE(editor.rowCount(), 4);
}

void TestUserEditor::serverRefusals_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");

    // These statements run on the second connection and bypass the editor, so each one reaches the
    // constraint that the editor's own checks would normally meet first.
    QTest::newRow("a taken code") << u"INSERT INTO Users (Use01, Use09) VALUES (2, 'x')"_s << kCodeTaken;
    // Two administrators typing the same id at once meet at the unique index.
    QTest::newRow("a taken login id") << u"INSERT INTO Users (Use01, Use09) VALUES (9, 'ALI  ')"_s
                                      << kLoginIdTaken;
    // User 2 has the UserSys row that addUser() wrote for an admitted user.
    QTest::newRow("a user still admitted") << u"DELETE FROM Users WHERE Use01 = 2"_s << kCodeInUse;
    // 70000 does not fit the column, which PostgreSQL reports as 22003. No wording exists for that
    // state, so the general message appears with the state in it, written as 22:003.
    QTest::newRow("anything else") << u"UPDATE Users SET Use01 = 70000 WHERE Use01 = 2"_s
                                   << u"عمليات جاري شكست خورد (خطاي :22:003 )"_s;
}

void TestUserEditor::serverRefusals()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    auto editor = openEditor();
    QVERIFY(editor);
    QSqlQuery q(m_other);
    QVERIFY(!q.exec(sql));
    // The text is derived from the error alone; this editor has sent nothing itself.
    QCOMPARE(editor->errorMessage(q.lastError()), message);
}

void TestUserEditor::guardedStatementKeepsLock()
{
    auto editor = openEditor(2);
    QVERIFY(editor);
    QVERIFY(editor->setValue(u"Use03"_s, u"x"_s));
    QSqlQuery bad(editor->database());
    // Division by zero, state 22012. An error normally aborts a PostgreSQL transaction, after
    // which every statement fails until a rollback, and a rollback would release the row as well.
    bad.prepare(u"SELECT 1 / 0"_s);
    QVERIFY(!editor->execGuarded(bad));
    QCOMPARE(Pg::sqlState(bad.lastError()), u"22012"_s);
    // The transaction is usable and still holds the row.
    QCOMPARE(Pg::transactionStatus(editor->database()), Pg::TxStatus::InTransaction);
    QVERIFY(m_other.transaction());
    // Must fail: it shows that the editor's lock has outlived the error, so nobody could change
    // the row between the failure and the post.
    QVERIFY(!QSqlQuery(m_other).exec(u"SELECT * FROM Users WHERE Use01 = 2 FOR NO KEY UPDATE"_s));
    m_other.rollback();
    QVERIFY(editor->post());
    QCOMPARE(field(2, u"Use03"_s).toString(), u"x"_s);
}

// --- The password ---

void TestUserEditor::passwordRules_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("typed");     // empty: the password field is left alone
    QTest::addColumn<QList<bool>>("confirm"); // answers of the previous-password dialog
    QTest::addColumn<bool>("repeatOk");
    QTest::addColumn<QString>("message");   // of the post; empty: stored
    QTest::addColumn<bool>("confirmAsked");
    QTest::addColumn<bool>("repeatAsked");
    QTest::addColumn<QString>("passwordAfter"); // the digest's password after; "-" none

    QTest::newRow("untouched stored password: nothing asked")
        << 2 << QString() << QList<bool>() << true << QString() << false << false << u"ali-pw"_s;
    // User 2 has the password "ali-pw". Both questions come, the previous one first, and
    // afterwards the stored digest is that of "neu".
    QTest::newRow("changed: previous confirmed, repeated")
        << 2 << u"neu"_s << QList<bool>{true} << true << QString() << true << true << u"neu"_s;
    // A wrong previous password does not fail the post. The new password is given up, the repeat
    // is not asked, and the other changed fields are stored.
    QTest::newRow("previous not confirmed: the rest is stored, the digest kept")
        << 2 << u"neu"_s << QList<bool>{false} << true << QString() << true << false << u"ali-pw"_s;
    QTest::newRow("repeat cancelled: the digest kept")
        << 2 << u"neu"_s << QList<bool>{true} << false << QString() << true << true << u"ali-pw"_s;
    // Only the name is changed here, yet the post is refused: a user without a digest cannot be
    // stored until a password is entered.
    QTest::newRow("no digest counts as no password") << 4 << QString() << QList<bool>() << true
                                                    << kEnterPassword << false << false << u"-"_s;
    QTest::newRow("no digest yet: no previous to confirm")
        << 4 << u"first"_s << QList<bool>() << true << QString() << false << true << u"first"_s;
}

void TestUserEditor::passwordRules()
{
    QFETCH(int, code);
    QFETCH(QString, typed);
    QFETCH(QList<bool>, confirm);
    QFETCH(bool, repeatOk);
    QFETCH(QString, message);
    QFETCH(bool, confirmAsked);
    QFETCH(bool, repeatAsked);
    QFETCH(QString, passwordAfter);

    auto editor = openEditor(code);
    QVERIFY(editor);
    // Read before the edit starts, because later checks compare the digest handed to the prompt
    // with the one stored at this point.
    const QVariant stored = field(code, u"Use04"_s);
    // The digest is never shown: a stored one shows as the mark.
    QCOMPARE(editor->passwordText(), stored.isNull() ? QString() : UserEditor::storedPasswordMark());
    QVERIFY(!editor->passwordText().contains(stored.toString()) || stored.isNull());

    QVERIFY(editor->setValue(u"Use03"_s, u"ديگر"_s));
    if (!typed.isEmpty())
        QVERIFY(editor->setPasswordText(editor->passwordText() + typed)); // typed after the mark
    for (bool answer : confirm)
        m_prompts.confirmAnswers.enqueue(answer);
    // Queued in each row, even where no repeat is expected; there it simply stays unused.
    m_prompts.repeatAnswers.enqueue({repeatOk, {}});

    const bool posted = editor->post();
    QCOMPARE(posted, message.isEmpty());
    QCOMPARE(m_messenger.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(m_prompts.confirmAsked.isEmpty(), !confirmAsked);
    // The prompt receives the stored digest and not the text of the field, so it can compare
    // without the old password being known.
    if (confirmAsked)
        QCOMPARE(m_prompts.confirmAsked, QList<qint32>{qint32(stored.toLongLong())});
    // The field held the mark followed by the typed text, but the question carries the typed part
    // alone: "neu" and not the mark plus "neu".
    QCOMPARE(m_prompts.repeatAsked, repeatAsked ? QStringList{typed} : QStringList());
    if (posted)
        QCOMPARE(field(code, u"Use03"_s).toString(), u"ديگر"_s);
    else
        editor->cancel();

    // The stored digest is the one the login checks.
    LoginUser user;
    // Looks the user up by the login id, as a login does, over the second connection, so the
    // digest it returns is the committed one.
    QCOMPARE(FindLoginUser(m_other, field(code, u"Use09"_s).toString(), &user), FindUserResult::Found);
    if (passwordAfter == u"-"_s) {
        QVERIFY(!user.hasDigest);
    } else {
        QVERIFY(user.hasDigest);
        QCOMPARE(user.Use04, PasswordCode(passwordAfter));
    }

    // After a confirmed change a further post of the row asks nothing.
    if (posted && repeatOk && repeatAsked) {
        // Emptied prompts would refuse any question and record it, so the empty lists after the
        // second post show that none was asked.
        m_prompts.clear();
        QVERIFY(editor->setValue(u"Use02"_s, u"باز"_s));
        QVERIFY(editor->post());
        QVERIFY(m_prompts.confirmAsked.isEmpty() && m_prompts.repeatAsked.isEmpty());
    }
}

void TestUserEditor::accessLevelAndStartRow()
{
    auto editor = openEditor(3);
    QVERIFY(editor);
    QVERIFY(!editor->accessLevelShown());
    QCOMPARE(editor->value(u"Use01"_s).toInt(), 3);
    other(u"UPDATE Users SET Use07 = 5 WHERE Use01 = 3"_s);
    // The level was changed behind the first editor's back, so a new one is opened to load it
    // before the post that must preserve it.
    editor = openEditor(3);
    QVERIFY(editor->setValue(u"Use02"_s, u"x"_s));
    QVERIFY(editor->post());
    QCOMPARE(field(3, u"Use07"_s).toInt(), 5); // a hidden level stays as stored

    other(u"UPDATE Systems SET Sys03 = 1 WHERE Sys01 = 201"_s);
    // The new setting is in place before this editor is opened. Code 999 belongs to no user.
    editor = openEditor(999);
    QVERIFY(editor->accessLevelShown());
    QCOMPARE(editor->value(u"Use01"_s).toInt(), 1); // a missing code shows the first user

    // Names are stored with the Arabic ye, as the suite compares them.
    QVERIFY(editor->setValue(u"Use02"_s, u"\u06A9\u0631\u06CC\u0645\u06CC"_s));
    QVERIFY(editor->post());
    QCOMPARE(field(1, u"Use02"_s).toString(), u"\u06A9\u0631\u064A\u0645\u064A"_s);
}

// --- The window ---

void TestUserEditor::windowClosingPostsFirst()
{
    // The window gets no PasswordPrompts from the test, so password questions open the real
    // dialogs. It creates its own editor, reached through editor().
    TDefUserFm window(m_messenger, m_network, nullptr, 3);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(CurMenu, 1);
    auto *code = window.findChild<QLineEdit *>(u"DBEdit1"_s);
    auto *loginId = window.findChild<QLineEdit *>(u"DBEdit5"_s);
    auto *password = window.findChild<QLineEdit *>(u"RamzEdit"_s);
    QCOMPARE(code->text(), u"3"_s);
    QCOMPARE(loginId->text(), u"reza"_s);
    QVERIFY(!window.findChild<QWidget *>(u"AndDBEdit5"_s)->isVisibleTo(&window));
    QVERIFY(window.findChild<QRadioButton *>(u"DBRadioGroup1Item0"_s)->isChecked());
    // The digest never reaches the screen.
    QCOMPARE(password->text(), UserEditor::storedPasswordMark());
    QVERIFY(!password->text().contains(QString::number(PasswordCode(u"reza-pw"_s))));

    loginId->setFocus();
    loginId->selectAll();
    // The first key already turns browsing into an edit, and with it locks the row; no separate
    // command is needed.
    typeText(loginId, u"sa"_s);
    QCOMPARE(window.editor().mode(), RecordEditor::Mode::Edit);
    // Leaving posts the pending edit first. The refused id keeps the window open and puts the
    // focus back on the field to correct, so no typed data is lost by closing.
    window.findChild<QAction *>(u"ExitAction"_s)->trigger();
    QVERIFY(window.isVisible());
    QCOMPARE(m_messenger.texts(), QStringList{kLoginIdRefused});
    QCOMPARE(QApplication::focusWidget(), loginId);

    loginId->selectAll();
    typeText(loginId, u"reza3"_s);
    window.findChild<QPushButton *>(u"ExitBitBtn"_s)->click();
    QVERIFY(!window.isVisible());
    QCOMPARE(field(3, u"Use09"_s).toString(), u"reza3"_s);
}

void TestUserEditor::windowPasswordChangeMatchesLogin()
{
    TDefUserFm window(m_messenger, m_network, nullptr, 2);
    window.show();
    auto *password = window.findChild<QLineEdit *>(u"RamzEdit"_s);
    password->setFocus();
    // Selecting everything makes the typing replace the mark, so the editor's password text is
    // exactly what was typed.
    password->selectAll();
    typeText(password, u"تازه-رمز"_s);
    QCOMPARE(window.editor().passwordText(), u"تازه-رمز"_s);

    // The checks inside the lambdas prove nothing if a dialog does not appear, so these flags are
    // tested afterwards.
    bool confirmShown = false;
    bool repeatShown = false;
    // Armed before the post is triggered, because trigger() does not return until the dialogs it
    // opens are closed.
    whenModal<TFmConfirmRamz>([&](TFmConfirmRamz *confirm) {
        confirmShown = true;
        // A wrong previous password keeps the dialog open.
        typeText(confirm->RamzEdit2(), u"wrong"_s);
        confirm->findChild<QPushButton *>(u"BitBtn1"_s)->click();
        QVERIFY(confirm->isVisible());
        confirm->RamzEdit2()->clear();
        typeText(confirm->RamzEdit2(), u"ali-pw"_s);
        // The waiter for the second dialog is set up before the click that accepts the first one,
        // since the repeat dialog opens as part of the same post.
        whenModal<TFmChangeRamz>([&](TFmChangeRamz *change) {
            repeatShown = true;
            QVERIFY(change->RamzEdit2()->text().isEmpty());
            typeText(change->RamzEdit2(), u"تازه-رمز"_s);
            change->findChild<QPushButton *>(u"BitBtn1"_s)->click();
        });
        confirm->findChild<QPushButton *>(u"BitBtn1"_s)->click();
    });
    window.findChild<QAction *>(u"UserPost"_s)->trigger();
    QVERIFY(confirmShown && repeatShown);
    // One message in all, from the wrong attempt; the correct password and the repeat add none.
    QCOMPARE(m_messenger.texts(), QStringList{kWrongPrevious});
    QCOMPARE(window.editor().mode(), RecordEditor::Mode::Browse);

    LoginUser user;
    QCOMPARE(FindLoginUser(m_other, u"ali"_s, &user), FindUserResult::Found);
    QCOMPARE(user.Use04, PasswordCode(u"تازه-رمز"_s));
    window.close();
}

void TestUserEditor::windowKeysGridAndRights()
{
    TDefUserFm window(m_messenger, m_network, nullptr, 1);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *grid = window.findChild<QTableView *>(u"DBGrid1"_s);
    auto *name = window.findChild<QLineEdit *>(u"Use02DBEdit"_s);
    QCOMPARE(grid->model()->rowCount(), 4);
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), u"نام خانوادگي"_s);

    // The window's keys work while an edit has the focus.
    name->setFocus();
    // Ctrl+Down must reach the window although a line edit has the focus. The editor, the grid and
    // the fields then agree on user 2, which is grid row 1.
    QTest::keyClick(name, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(window.editor().value(u"Use01"_s).toInt(), 2);
    QCOMPARE(grid->currentIndex().row(), 1);
    QCOMPARE(name->text(), u"خانواده 2"_s);
    QTest::keyClick(name, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(window.editor().value(u"Use01"_s).toInt(), 4);

    // Moving in the grid posts the pending edit; a refused post stays.
    typeText(name, u" نو"_s);
    // Typing has started an edit of user 4, so choosing row 0 triggers a post. It is refused, and
    // the grid has to return to row 3, or it would point at a different user than the fields.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QCOMPARE(m_messenger.texts(), QStringList{kEnterPassword}); // user 4 has no password
    QCOMPARE(grid->currentIndex().row(), 3);
    QCOMPARE(window.editor().value(u"Use01"_s).toInt(), 4);
    QTest::keyClick(name, Qt::Key_Backspace, Qt::AltModifier); // cancel
    QCOMPARE(window.editor().mode(), RecordEditor::Mode::Browse);
    QCOMPARE(name->text(), u"خانواده 4"_s);

    // Without the edit right typing changes nothing and locks nothing.
    CurUser.Rights[0][size_t(Right::Edit)] = 0;
    m_messenger.clear();
    typeText(name, u"x"_s);
    QCOMPARE(name->text(), u"خانواده 4"_s);
    QCOMPARE(window.editor().mode(), RecordEditor::Mode::Browse);
    QVERIFY(!CentralDm->inTransaction());
    QVERIFY(m_messenger.isEmpty());

    // F5 starts a new row with the focus on its code.
    QTest::keyClick(grid, Qt::Key_F5);
    QCOMPARE(window.editor().mode(), RecordEditor::Mode::Insert);
    QCOMPARE(QApplication::focusWidget()->objectName(), u"DBEdit1"_s);
    // The unsaved row is visible in the grid as a fifth one, and cancelling removes it again.
    QCOMPARE(grid->model()->rowCount(), 5);
    window.findChild<QAction *>(u"UserCancel"_s)->trigger();
    QCOMPARE(grid->model()->rowCount(), 4);
    window.close();
    QVERIFY(!window.isVisible());
}

void TestUserEditor::windowComputerPicker()
{
    TDefUserFm window(m_messenger, m_network, nullptr, 3);
    window.show();
    // Must be armed before the button is clicked, as the click blocks until the picker closes.
    whenModal<TFmComputerName>([](TFmComputerName *picker) {
        auto *list = picker->findChild<QListWidget *>(u"ListBox1"_s);
        QCOMPARE(list->count(), 1);
        list->setCurrentRow(0);
        picker->findChild<QPushButton *>(u"BitBtn1"_s)->click();
    });
    window.findChild<QToolButton *>(u"SpeedButton1"_s)->click();
    // The choice starts an edit (locked) and fills both fields.
    QCOMPARE(window.editor().mode(), RecordEditor::Mode::Edit);
    QVERIFY(CentralDm->inTransaction());
    // The name comes from the smbtree listing without the padding blanks after it, the address
    // from the parentheses of the ping reply.
    QCOMPARE(window.findChild<QLineEdit *>(u"DBEdit6"_s)->text(), u"PC-REZA"_s);
    QCOMPARE(window.findChild<QLineEdit *>(u"DBEdit7"_s)->text(), u"192.168.1.30"_s);
    // Nothing was posted explicitly. Closing stores the pending edit, which the two reads from the
    // table confirm.
    window.close();
    QVERIFY(!window.isVisible());
    QCOMPARE(field(3, u"Use10"_s).toString(), u"PC-REZA"_s);
    QCOMPARE(field(3, u"Use11"_s).toString(), u"192.168.1.30"_s);
}

QTEST_MAIN(TestUserEditor)
#include "tst_usereditor.moc"
