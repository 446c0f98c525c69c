// The periods logic and the creation of period databases against the real
// server, with the real psql and the scripts compiled into the program.
#include "recordingmessenger.h"
#include "testserver.h"
#include "tst_periodcreation_support.h"

#include "periods/createnewdoreh.h"
#include "periods/doreh.h"
#include "periods/doreheditor.h"
#include "periods/periodscripts.h"
#include "periods/periodsserver.h"
#include "periods/periodtablespace.h"
#include "periods/periodtexts.h"
#include "platform/psqlrunner.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/installsettings.h"
#include "base/menurights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the period editor and the database creation behind it against a live PostgreSQL server,
// then reads back which rows, databases and tablespaces each action left. The fixture fills the
// program's globals once, and init() puts messages, progress, rights and settings back before each
// test. Most tests take an editor from editor(), save through createPeriod() and check through
// m_other, a session of its own that sees committed work alone. Many periods stay on the server
// for later tests, so database names differ between tests and period codes are read back from the
// editor, not fixed.
const QString kError = u"خطا"_s;

// A carry-over that records its call.
class RecordingCarryOver final : public CarryOver
{
public:
    // The error argument stays unset and the result is true, so for the creation this counts as a
    // carry-over that worked. It copies nothing, which is why carryOverHook can expect tables that
    // hold just what the scripts and the creation put there.
    bool TransferDorehData(int system, QSqlDatabase newDb, const QString &oldDb, const QString &startDate,
                           CreationProgress &progress, QString *) override
    {
        // Six strings in a fixed order, which carryOverHook compares as one list: 101, Carry_New,
        // Carry_Src, 1403/01/01, 9, 26. The last two are read at the moment of the call and show
        // how far the progress had come when the carry-over was given control.
        calls << QStringList{QString::number(system), newDb.databaseName(), oldDb, startDate,
                             QString::number(progress.position()), QString::number(progress.maximum())};
        // The new database is open and its scripts have run.
        QSqlQuery q(newDb);
        // The table and its 50 rows come with the base script of system 101. Where that script did
        // not run, the query fails and the flag is false, as it would be for system 301, which
        // gets no such table.
        sawTables = q.exec(u"SELECT count(*) FROM dbo.gkind"_s) && q.next() && q.value(0).toInt() == 50;
        return true;
    }
    // One entry for each call. An empty list is itself a result: it shows that a period without a
    // source period did not reach the carry-over.
    QList<QStringList> calls;
    bool sawTables = false;
};

} // namespace

// Qt Test runs the slots in the order they are declared, and that order matters:
// proposesCodeDatesNameAndFolder expects code 1 for system 310, so it has to come before
// takenCodeIsRetriedBounded, which leaves a saved 310 period behind.
class TestPeriodCreation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void runOrder_data();
    void runOrder();
    void scriptIsWrittenByteForByte();
    void saveChecks_data();
    void saveChecks();
    void proposesCodeDatesNameAndFolder();
    void rightsEndActionsSilently();

    void psqlArgumentsHoldNoSecret();
    void newFinancialPeriod();
    void period301GetsNoBaseScript();
    void twoPeriodsShareTheFolderTablespace();
    void oddDatabaseNamesAreSafe_data();
    void oddDatabaseNamesAreSafe();
    void scriptErrorFailsTheSave();
    void hungScriptEndsAtTheTimeLimit();
    void swappedScriptNeverRuns();
    void psqlMissingOrOlder_data();
    void psqlMissingOrOlder();
    void refusedFolderIsExplained_data();
    void refusedFolderIsExplained();
    void folderGivenToTheServerAfterARefusal();
    void carryOverHook();

    void familyRowsFollowTheHead_data();
    void familyRowsFollowTheHead();
    void familyFailureDropsTheDatabase();
    void takenCodeIsRetriedBounded();
    void readOnlyFollowsTheFlag();
    void deleteRefusedByReferenceKeepsDatabase();
    void deleteDropQuestion();
    void folderChange();

private:
    std::unique_ptr<DorehEditor> editor(int system);
    // Inserts a period with the given fields and posts it.
    bool createPeriod(DorehEditor &e, const QString &name, const QString &database, const QString &folder);
    QSqlQuery exec(const QString &sql, const QVariantList &values = {});
    int dorehCount(int system, int code);
    QString newDatabaseSetting(const QString &database, const QString &setting);

    // Stands in for the program's own folder. CurUser.AppPath and the output folder point into it,
    // so files the program writes there go away with the fixture.
    QTemporaryDir m_app;
    ServerFolders m_folders;
    QString m_shared;   // the folder of most periods
    RecordingMessenger m_messenger;
    RecordingRunner m_runner;
    // Editors get a pointer to this object, so init() assigns a new value to it and does not
    // replace the object itself.
    RecordingProgress m_progress;
    FixedClock m_clock;
    // Built with a reference to m_messenger and declared after it. Members are destroyed in
    // reverse order, so this object goes first even if cleanupTestCase() did not reset it.
    std::unique_ptr<TCentralDm> m_dm;
    PeriodsServer m_server;
    // A session apart from the program's own. It does not see rows of a transaction the editor
    // still has open, so finding a row here also shows that it was committed.
    QSqlDatabase m_other;
};

// Order matters here: the program folder is written and CurUser filled before the central
// connection is opened, and m_server is opened last because it takes its parameters from that
// connection.
void TestPeriodCreation::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY(m_folders.isValid());
    QVERIFY(TestServer::instance().writeProgramFolder(m_app.path()));
    m_shared = m_folders.make(u"shared"_s);
    m_other = TestServer::instance().connect(u"other"_s);
    QVERIFY(m_other.isOpen());

    CurUser = TCurUser();
    CurUser.AppPath = m_app.path() + u'/';
    CurUser.OutPutPath = m_app.filePath(u"OutPut"_s);
    CurUser.ServerLogin = TestServer::instance().login();
    CurUser.ServerPassword = TestServer::instance().password();
    // This code and the login date below come back in newFinancialPeriod as Dor98 and Dor99, the
    // marks of who wrote the row and when. Change them together with that test.
    CurUser.UserCode = 5;
    CurUser.LoginDate = u"1402/03/11"_s;
    m_dm = std::make_unique<TCentralDm>(m_messenger);
    // The global does not own the object, it points at what m_dm holds. cleanupTestCase()
    // therefore clears it before the object is destroyed.
    CentralDm = m_dm.get();
    QVERIFY(m_dm->ConnectCentralDb());
    QString error;
    QVERIFY2(m_server.open(m_dm->connectionParams(), &error), qPrintable(error));
}

void TestPeriodCreation::init()
{
    m_messenger.clear();
    m_runner.started.clear();
    // A fresh value drops the steps and the watched folder of the test before. A test that wants
    // watchFolder has to set it in its own body, after this has run.
    m_progress = RecordingProgress();
    // The tests that take rights away change Rights[1], the entry that goes with menu 2. Another
    // number here would leave those tests changing rights that nobody asks about.
    CurMenu = 2;
    // rightsEndActionsSilently and folderChange end with reduced rights and do not restore them.
    // Without this loop the next test could not insert or edit a period.
    for (auto &rights : CurUser.Rights)
        rights = {1, 1, 1, 1};
    CurInstallation() = ShownInstallation();
    QFile::remove(m_app.filePath(InstallSettings::fileName()));
}

// A failed check returns from the test at once and can leave the transaction of an insert open,
// with its locks. This runs after failed tests too, so the next test does not meet them.
void TestPeriodCreation::cleanup()
{
    m_dm->RollBackADODataBase();
}

void TestPeriodCreation::cleanupTestCase()
{
    CentralDm = nullptr;
    m_dm.reset();
    m_server.close();
}

// The editor comes back opened and ready for insert() or locate(), with no carry-over set. A test
// that needs a carry-over or another client root sets it on the returned object before it posts.
std::unique_ptr<DorehEditor> TestPeriodCreation::editor(int system)
{
    auto e = std::make_unique<DorehEditor>(*m_dm, m_messenger, m_server, m_runner, m_clock, system);
    e->setCreationProgress(&m_progress);
    e->open();
    return e;
}

// Sets name, database and folder and leaves the code and the dates as insert() proposed them.
// False can come from insert() or from post(); the callers tell the causes apart by what
// m_messenger recorded.
bool TestPeriodCreation::createPeriod(DorehEditor &e, const QString &name, const QString &database,
                                      const QString &folder)
{
    if (!e.insert())
        return false;
    e.setValue(u"Dor03"_s, name);
    e.setValue(u"Dor06"_s, database);
    e.setValue(u"Dor07"_s, folder);
    return e.post();
}

// Statements run here commit on their own, outside the editor's transaction, so they play the part
// of another administrator. A failure is only logged and the test goes on, so a broken setup shows
// later as a failed check; look for the warning first.
QSqlQuery TestPeriodCreation::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(m_other);
    bool ok = false;
    if (values.isEmpty()) {
        ok = q.exec(sql); // utility statements cannot be prepared
    } else {
        // Values are bound by position, in the order of the question marks. Names of databases and
        // tablespaces cannot be bound, which is why callers put those into the text themselves.
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok)
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q;
}

// The pair of system and code picks out one period, so the tests compare the result with 1 or 0. A
// delete that was rolled back, or not yet committed, still counts as 1.
int TestPeriodCreation::dorehCount(int system, int code)
{
    return scalar(m_other, u"SELECT count(*) FROM Doreh WHERE Dor01 = ? AND Dor02 = ?"_s, {system, code}).toInt();
}

// Opens a new session for each call, because a setting made with ALTER DATABASE reaches the
// sessions that start after it and not those already open. An empty result means that the
// connection or the query failed.
QString TestPeriodCreation::newDatabaseSetting(const QString &database, const QString &setting)
{
    QString value;
    {
        QSqlDatabase db = TestServer::instance().connect(u"probe"_s, database);
        QSqlQuery q(db);
        if (q.exec(u"SELECT current_setting('%1')"_s.arg(setting)) && q.next())
            value = q.value(0).toString();
    }
    // Comes after the inner block so that the database handle and the query are gone by then. Qt
    // warns when a connection is removed while something still uses it, and the name has to be
    // free for the next call.
    QSqlDatabase::removeDatabase(u"probe"_s);
    return value;
}

void TestPeriodCreation::runOrder_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<int>("profile");
    QTest::addColumn<QList<int>>("systems");
    QTest::addColumn<QStringList>("order");

    const QList<int> seed{101, 102, 201, 301, 310};
    // Differs from the seed list by 123 and 150. The rows using this list expect
    // SabteSefareshScript and CalcValueScript at the end, the rows using the seed list expect
    // neither.
    const QList<int> withModules{101, 123, 150, 301};
    QTest::newRow("financial") << 101 << 0 << seed
                               << QStringList{u"ScriptMali"_s, u"Pakhsh_GeneralScript"_s, u"CarReceptionScript"_s};
    QTest::newRow("financial, extension, modules")
        << 101 << PeriodScripts::Profile::Tulmerin << withModules
        << QStringList{u"ScriptMali"_s, u"Pakhsh_GeneralScript"_s, u"CarReceptionScript"_s, u"TulmerinScript"_s,
                       u"SabteSefareshScript"_s, u"CalcValueScript"_s};
    // The profile is the same one that adds TulmerinScript for system 101. With system 201 the
    // expected list has no such script, so the extension depends on the system as well as on the
    // profile.
    QTest::newRow("secretariat: no extension") << 201 << PeriodScripts::Profile::Tulmerin << seed
                                               << QStringList{u"DabirScript"_s, u"Pakhsh_GeneralScript"_s,
                                                              u"CarReceptionScript"_s};
    QTest::newRow("301: no base script") << 301 << 0 << withModules
                                         << QStringList{u"Pakhsh_GeneralScript"_s, u"CarReceptionScript"_s,
                                                        u"SabteSefareshScript"_s, u"CalcValueScript"_s};
    // Here the profile replaces a script and does not add one: Pakhsh_QuorveshScript stands where
    // the other rows have Pakhsh_GeneralScript, and the list stays three scripts long.
    QTest::newRow("distribution variant") << 310 << PeriodScripts::Profile::Quorvesh << seed
                                          << QStringList{u"UskaveldScript"_s, u"Pakhsh_QuorveshScript"_s,
                                                         u"CarReceptionScript"_s};
}

void TestPeriodCreation::runOrder()
{
    QFETCH(int, system);
    QFETCH(int, profile);
    QFETCH(QList<int>, systems);
    QFETCH(QStringList, order);
    // The comparison covers the sequence, not just the set, because the scripts run one after the
    // other in this order. The same names in another order fail.
    QCOMPARE(PeriodScripts::RunOrder(system, profile, systems), order);
    // Every script chosen is compiled in.
    for (const QString &script : order)
        QVERIFY2(QFile::exists(PeriodScripts::resourcePath(script)), qPrintable(script));
}

void TestPeriodCreation::scriptIsWrittenByteForByte()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"Dr.sql"_s);
    // A link left in the script's place is replaced, never written through.
    const QString victim = dir.filePath(u"victim"_s);
    {
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    QVERIFY(QFile::link(victim, target));

    // The first round finds the link in the target's place, the second finds the ordinary file the
    // first one wrote. Both kinds of leftover have to be replaced by the full content of the new
    // script.
    for (const QString &script : {u"ScriptMali"_s, u"Pakhsh_QuorveshScript"_s}) {
        QString error;
        QVERIFY2(PeriodScripts::SaveResourceToFile(script, target, &error), qPrintable(error));
        QFile resource(PeriodScripts::resourcePath(script));
        QVERIFY(resource.open(QIODevice::ReadOnly));
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), resource.readAll());
        // The mask picks the read and write bits of group and others, and none of them may be set.
        // The owner's bits are not compared, so they may differ from system to system.
        QCOMPARE(written.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                          | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QVERIFY(!QFileInfo(target).isSymLink());
    }
    QFile f(victim);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep"));

    QString error;
    // An unknown script name has to fail with a reason in the error text, since the caller has
    // nothing else to show.
    QVERIFY(!PeriodScripts::SaveResourceToFile(u"NoSuchScript"_s, target, &error));
    QVERIFY(!error.isEmpty());
}

// Each row spoils one field of a row that is otherwise accepted and names the message and the
// control that should get the focus. An empty focus means that the check points at no control.
void TestPeriodCreation::saveChecks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("decimalAmounts");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    QTest::newRow("no system") << u"Dor01"_s << QVariant(0) << false << PeriodTexts::MsgNoSystem << QString();
    QTest::newRow("no name") << u"Dor03"_s << QVariant(QString()) << false << PeriodTexts::MsgNoName
                             << u"DBDor03"_s;
    // The year is complete but month and day have one digit each, 8 characters in place of the 10
    // of 1402/01/01. Such a date counts as not filled in.
    QTest::newRow("short start") << u"Dor04"_s << QVariant(u"1402/1/1"_s) << false << PeriodTexts::MsgNoStart
                                 << u"DBDor04"_s;
    QTest::newRow("no end") << u"Dor05"_s << QVariant(QString()) << false << PeriodTexts::MsgNoEnd << u"DBDor05"_s;
    // The start in saveChecks() is 1402/01/01 too, so this is the border case: an end on the very
    // day of the start is refused just like an earlier one.
    QTest::newRow("end equals start") << u"Dor05"_s << QVariant(u"1402/01/01"_s) << false
                                      << PeriodTexts::MsgEndBeforeStart << u"DBDor05"_s;
    QTest::newRow("no database name") << u"Dor06"_s << QVariant(QString()) << false << PeriodTexts::MsgNoDatabase
                                      << u"DBDor06"_s;
    QTest::newRow("no folder") << u"Dor07"_s << QVariant(QString()) << false << PeriodTexts::MsgNoFolder
                               << u"DBDor07"_s;
    QTest::newRow("missing folder") << u"Dor07"_s << QVariant(u"/no/such/folder"_s) << false
                                    << PeriodTexts::MsgBadFolder << u"DBDor07"_s;
    QTest::newRow("database exists") << u"Dor06"_s << QVariant(u"CentralDB"_s) << false
                                     << PeriodTexts::MsgDatabaseExists << u"DBDor06"_s;
    QTest::newRow("decimal without currency") << u"Dor19"_s << QVariant(1) << true << PeriodTexts::MsgNoCurrency
                                              << u"DBComboBoxCurrency"_s;
    // Dor09 is 1, the row's own Dor19 is 0, and the source lookup in saveChecks() answers 1. The
    // two kinds differ, 0 against 1, so the save is refused.
    QTest::newRow("source of other decimal kind") << u"Dor09"_s << QVariant(1) << true
                                                  << PeriodTexts::MsgSourceDecimal << QString();
}

void TestPeriodCreation::saveChecks()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(bool, decimalAmounts);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    // A row that passes the checks as it stands, with a folder that really exists. A new check in
    // CheckDorehSave() may need a value here, or the rows of the table would be refused for the
    // wrong reason.
    DorehRow row;
    row.Dor01 = 101;
    row.Dor03 = u"دوره"_s;
    row.Dor04 = u"1402/01/01"_s;
    row.Dor05 = u"1402/12/29"_s;
    row.Dor06 = u"Acc02_1"_s;
    row.Dor07 = m_shared;
    row.Dor08 = 3;
    // Set for the currency case alone, which needs decimal amounts switched on in the row. For the
    // other cases it stays 0, and that is what makes the source case differ from its source.
    row.Dor19 = field == u"Dor19"_s ? 1 : 0;
    if (field == u"Dor01"_s)
        row.Dor01 = value.toInt();
    else if (field == u"Dor03"_s)
        row.Dor03 = value.toString();
    else if (field == u"Dor04"_s)
        row.Dor04 = value.toString();
    else if (field == u"Dor05"_s)
        row.Dor05 = value.toString();
    else if (field == u"Dor06"_s)
        row.Dor06 = value.toString();
    else if (field == u"Dor07"_s)
        row.Dor07 = value.toString();
    else if (field == u"Dor09"_s)
        row.Dor09 = value.toInt();

    SaveCheckInput input;
    input.inserting = true;
    input.decimalAmounts = decimalAmounts;
    // Answers 1 for whatever code is asked, so no period has to exist in the database for the
    // decimal check.
    input.sourceDor19 = [](int) { return 1; };
    // Asks the live server. The case of the existing database relies on CentralDB being there, and
    // the other cases on Acc02_1 not being there.
    input.databaseExists = [this](const QString &name) { return m_server.databaseExists(name); };
    const SaveCheck check = CheckDorehSave(row, input);
    QVERIFY(!check.ok);
    QCOMPARE(check.message, message);
    QCOMPARE(check.field, focus);

    // The same row passes once the field is right (the checks are independent).
    if (field == u"Dor01"_s) {
        row.Dor01 = 101;
        QVERIFY(CheckDorehSave(row, input).ok);
    }
    // An edit is not asked about databases, decimal kinds or currencies.
    input.inserting = false;
    // These three cases were refused above with the same row. Turning off the inserting flag alone
    // has to let them through, as such questions concern a database yet to be made.
    if (field == u"Dor19"_s || field == u"Dor09"_s || message == PeriodTexts::MsgDatabaseExists)
        QVERIFY(CheckDorehSave(row, input).ok);
}

void TestPeriodCreation::proposesCodeDatesNameAndFolder()
{
    // The name is the prefix, the last two digits of the year, an underscore and the code: Acc, 92
    // from 1392, then 7 gives Acc92_7.
    QCOMPARE(PeriodDatabaseName(u"Acc"_s, u"1392/01/01"_s, 7), u"Acc92_7"_s);

    // The first period of a system: code 1, this year, no folder.
    auto budget = editor(310);
    QVERIFY(budget->insert());
    QCOMPARE(budget->value(u"Dor02"_s).toInt(), 1);
    QCOMPARE(budget->value(u"Dor04"_s).toString(), u"1402/01/01"_s);
    QCOMPARE(budget->value(u"Dor05"_s).toString(), u"1402/12/29"_s);
    QCOMPARE(budget->value(u"Dor06"_s).toString(), u"Budjeh02_1"_s);
    QVERIFY(budget->value(u"Dor07"_s).toString().isEmpty());
    // insert() opens the transaction and it stays open while the user types. It ends with a post
    // that succeeds or with cancel(), as the check after the cancel below shows.
    QVERIFY(m_dm->inTransaction());
    // The empty folder refuses the save until one is chosen.
    budget->setValue(u"Dor03"_s, u"بودجه"_s);
    QVERIFY(!budget->post());
    QCOMPARE(m_messenger.last().text, PeriodTexts::MsgNoFolder);
    budget->cancel();
    QVERIFY(!m_dm->inTransaction());

    // One more than the largest code of the family, whoever holds it; the
    // folder of that row.
    exec(u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor07) VALUES (104, 40, 'x', '/data/forty')"_s);
    auto financial = editor(101);
    QVERIFY(financial->insert());
    // The row with code 40 belongs to system 104, yet the editor of 101 proposes 40 + 1 = 41,
    // because the family shares one series of codes. The database name follows from it: Acc02_41.
    QCOMPARE(financial->value(u"Dor02"_s).toInt(), 41);
    QCOMPARE(financial->value(u"Dor06"_s).toString(), u"Acc02_41"_s);
    QCOMPARE(financial->value(u"Dor07"_s).toString(), u"/data/forty"_s);
    // The proposed folder need not exist, since nothing is posted. The helper row goes too;
    // otherwise later periods of this family would be numbered from 41 on.
    financial->cancel();
    exec(u"DELETE FROM Doreh WHERE Dor01 = 104 AND Dor02 = 40"_s);
}

void TestPeriodCreation::rightsEndActionsSilently()
{
    exec(u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor06) VALUES (301, 90, 'بدون حق', 'NoRights')"_s);
    auto e = editor(301);
    QVERIFY(e->locate(u"Dor02"_s, 90));
    // The editor was opened with full rights and loses them only now, so the refusals below show
    // that rights are looked up at each action and not once on opening.
    CurUser.Rights[1] = {1, 0, 0, 0};
    QVERIFY(!e->insert());
    // The edit is refused at the first change of a field, not at the post, so the user does not
    // type into a row that could not be saved.
    QVERIFY(!e->setValue(u"Dor03"_s, u"تغيير"_s));
    QVERIFY(!e->remove());
    QVERIFY(m_messenger.isEmpty());
    QVERIFY(!m_dm->inTransaction());
    QCOMPARE(dorehCount(301, 90), 1);
    exec(u"DELETE FROM Doreh WHERE Dor01 = 301 AND Dor02 = 90"_s);
}

void TestPeriodCreation::psqlArgumentsHoldNoSecret()
{
    ConnectionParams params = TestServer::instance().params();
    params.password = u"s3cret:pass"_s;
    PsqlRunner runner(params);
    const QStringList args = runner.arguments(u"-c x dbname='y'"_s, u"/proc/self/fd/9"_s);
    // No start-up file, the first error ends the run, never a prompt.
    for (const QString &option : {u"-X"_s, u"ON_ERROR_STOP=1"_s, u"-w"_s})
        QVERIFY2(args.contains(option), qPrintable(args.join(u' ')));
    // The whole name becomes one quoted value of a connection string, with its own quotes escaped:
    // -c x dbname='y' turns into dbname='-c x dbname=\'y\''. Nothing in the name can then act as
    // an option or as a second dbname.
    QVERIFY(args.contains(u"dbname='-c x dbname=\\'y\\''"_s));
    // Other users of the machine can read the arguments of a running process, so the password must
    // not be part of them.
    for (const QString &arg : args)
        QVERIFY(!arg.contains(u"s3cret"_s));
    QString message;
    QVERIFY(runner.prepare(15, &message));
}

void TestPeriodCreation::newFinancialPeriod()
{
    // Has to be set before the period is created: the progress object looks into this folder while
    // the steps run, and the check on fileModes near the end depends on it.
    m_progress.watchFolder = CurUser.OutPutPath;
    auto e = editor(101);
    // Connected before the post, as the signal comes during the save. Its arguments are the
    // database name and then the period's name, the same pair that RunToolsForNewDoreh() takes
    // below.
    QSignalSpy created(e.get(), &DorehEditor::periodCreated);
    QVERIFY2(createPeriod(*e, u"دوره مالي"_s, u"Fin_New"_s, m_shared), qPrintable(m_messenger.describe()));
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
    QVERIFY(!m_dm->inTransaction());
    const int code = e->value(u"Dor02"_s).toInt();
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.first().at(0).toString(), u"Fin_New"_s);
    QCOMPARE(created.first().at(1).toString(), u"دوره مالي"_s);

    // The row as written, with its writer.
    QSqlQuery row = exec(u"SELECT Dor06, Dor07, Dor98, Dor99, Dor12, Dor08 FROM Doreh WHERE Dor01 = 101 AND Dor02 = ?"_s,
                         {code});
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toString(), u"Fin_New"_s);
    QCOMPARE(row.value(1).toString(), m_shared);
    QCOMPARE(row.value(2).toInt(), 5);
    QCOMPARE(row.value(3).toString(), u"1402/03/11"_s);
    // Dor08 holds the code of the source period; 0 means that the period was made without one.
    // carryOverHook checks the other case.
    QCOMPARE(row.value(5).toInt(), 0);

    // The database: in the folder's tablespace, UTF-8, with the tables of
    // the base, distribution and car-reception scripts.
    QVERIFY(databaseExists(m_other, u"Fin_New"_s));
    QCOMPARE(m_server.tablespaceLocation(u"Fin_New"_s, nullptr), m_shared);
    QCOMPARE(scalar(m_other, u"SELECT pg_encoding_to_char(encoding) FROM pg_database WHERE datname = 'Fin_New'"_s)
                 .toString(),
             u"UTF8"_s);
    QSqlDatabase period = TestServer::instance().connect(u"period"_s, u"Fin_New"_s);
    QVERIFY(period.isOpen());
    for (const QString &table : {u"dbo.mkol"_s, u"dbo.f_hfactor"_s, u"dbo.factormenuprints"_s})
        QVERIFY2(scalar(period, u"SELECT to_regclass(?) IS NOT NULL"_s, {table}).toBool(), qPrintable(table));
    // The backslash makes the underscore in the pattern a plain character. Without it the
    // underscore would match any character, and every table starting with r and one more letter
    // would count.
    QVERIFY(scalar(period, u"SELECT count(*) FROM pg_class WHERE relname LIKE 'r\\_%' AND relkind = 'r'"_s).toInt()
            > 0);
    QCOMPARE(scalar(period, u"SELECT string_agg(gkin01::text, ',' ORDER BY gkin01) FROM dbo.gkind"_s).toString(),
             [] {
                 QStringList n;
                 for (int i = 1; i <= 50; ++i)
                     n << QString::number(i);
                 return n.join(u',');
             }());
    QSqlQuery msath(period);
    QVERIFY(msath.exec(u"SELECT msat01, msat02 FROM dbo.msath"_s));
    QVERIFY(msath.next());
    QCOMPARE(msath.value(0).toInt(), 2);
    QCOMPARE(msath.value(1).toString(), PeriodTexts::DefaultMsath);
    // Exactly one row: the default that a period without a source gets. With a source period this
    // row is not written, which carryOverHook checks.
    QVERIFY(!msath.next());

    // The link to CentralDB goes over this server's socket and port, and works.
    const QString options = scalar(period, u"SELECT array_to_string(srvoptions, ',') FROM pg_foreign_server "
                                           "WHERE srvname = 'centraldb'"_s)
                                .toString();
    QVERIFY2(options.contains(u"host="_s + TestServer::instance().socketDir()), qPrintable(options));
    QVERIFY2(options.contains(u"port="_s + QString::number(TestServer::instance().port())), qPrintable(options));
    // The condition holds for any number of rows, even none. What is tested is that the query gets
    // through the link at all: if it fails there is no value, and that reads as false.
    QVERIFY(scalar(period, u"SELECT count(*) >= 0 FROM centraldb.usertool"_s).toBool());
    period.close();
    period = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"period"_s);

    // The siblings of the family: every Systems row from 102 to 199 and 360.
    QCOMPARE(scalar(m_other, u"SELECT string_agg(Dor01::text, ',' ORDER BY Dor01) FROM Doreh "
                             "WHERE Dor02 = ? AND Dor01 <> 101"_s,
                    {code})
                 .toString(),
             scalar(m_other, u"SELECT string_agg(Sys01::text, ',' ORDER BY Sys01) FROM Systems "
                             "WHERE (Sys01 > 101 AND Sys01 < 200) OR Sys01 = 360"_s)
                 .toString());
    // Counts the different combinations of name, database and folder over the head and its
    // siblings. One combination means that the whole family points at the same database.
    QCOMPARE(scalar(m_other, u"SELECT count(DISTINCT (Dor03, Dor06, Dor07)) FROM Doreh WHERE Dor02 = ? "
                             "AND ((Dor01 >= 101 AND Dor01 < 200) OR Dor01 = 360)"_s,
                    {code})
                 .toInt(),
             1);

    // The progress went through its steps; the script files are gone.
    QCOMPARE(m_progress.caption, PeriodTexts::ProgressCaption);
    QCOMPARE(m_progress.maxima, QList<int>{10});
    QCOMPARE(m_progress.infos, (QStringList{PeriodTexts::InfoCreateDatabase, PeriodTexts::InfoCreateTables,
                                            PeriodTexts::InfoUpdateDatabase, PeriodTexts::InfoTransfer}));
    // The last position is 9 of 10: a period without a source stops before the final step.
    // carryOverHook sees the same 9 at its call, with a maximum of 26.
    QCOMPARE(m_progress.positions.last(), 9);
    QCOMPARE(m_progress.finished, 1);
    QVERIFY(!QFile::exists(QDir(CurUser.OutPutPath).filePath(u"Dr.sql"_s)));
    QVERIFY(!QFile::exists(QDir(CurUser.OutPutPath).filePath(u"DrE.sql"_s)));
    // Not even while psql ran did a script lie in the output folder.
    QCOMPARE(m_progress.fileModes, QSet<QString>());

    // The tools program, by argument list.
    QVERIFY(e->RunToolsForNewDoreh(u"Fin_New"_s, u"دوره مالي"_s));
    QCOMPARE(m_runner.started.size(), 1);
    // Each argument is an element of its own, so a period name containing a space, as here,
    // reaches the tools program in one piece.
    QCOMPARE(m_runner.started.first(),
             (QStringList{m_app.filePath(u"Radezuvada"_s), u"ZLTA1383"_s, u"1"_s, u"Fin_New"_s, u"دوره مالي"_s}));
    QCOMPARE(m_server.ServerVersion(), 150);
}

void TestPeriodCreation::period301GetsNoBaseScript()
{
    auto e = editor(301);
    QVERIFY2(createPeriod(*e, u"پخش"_s, u"Pakhsh_New"_s, m_shared), qPrintable(m_messenger.describe()));
    const int code = e->value(u"Dor02"_s).toInt();
    QSqlDatabase period = TestServer::instance().connect(u"period"_s, u"Pakhsh_New"_s);
    QVERIFY(period.isOpen());
    // These two tables come with the base script of the financial system. Their absence, with
    // dbo.f_hfactor present, shows that the distribution script ran without a base script before
    // it.
    QVERIFY(!scalar(period, u"SELECT to_regclass('dbo.mkol') IS NOT NULL"_s).toBool());
    QVERIFY(!scalar(period, u"SELECT to_regclass('dbo.gkind') IS NOT NULL"_s).toBool());
    QVERIFY(scalar(period, u"SELECT to_regclass('dbo.f_hfactor') IS NOT NULL"_s).toBool());
    QVERIFY(scalar(period, u"SELECT count(*) FROM pg_class WHERE relname LIKE 'r\\_%' AND relkind = 'r'"_s).toInt()
            > 0);
    // The connection name "period" is used again by other tests, so the connection has to be
    // closed, its handle dropped and the name removed before the test ends.
    period.close();
    period = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"period"_s);
    // A system alone has no siblings.
    QCOMPARE(scalar(m_other, u"SELECT count(*) FROM Doreh WHERE Dor02 = ? AND Dor01 <> 301 AND Dor06 = 'Pakhsh_New'"_s,
                    {code})
                 .toInt(),
             0);
    QCOMPARE(m_progress.infos.last(), PeriodTexts::InfoTransfer);
}

void TestPeriodCreation::twoPeriodsShareTheFolderTablespace()
{
    const QString folder = m_folders.make(u"pair"_s);
    auto e = editor(301);
    QVERIFY2(createPeriod(*e, u"اول"_s, u"Pair_1"_s, folder), qPrintable(m_messenger.describe()));
    // The same folder with a slash at its end. PostgreSQL does not accept two tablespaces in one
    // location, so the second creation has to recognise the folder and take the existing
    // tablespace; the counts below expect one.
    QVERIFY2(createPeriod(*e, u"دوم"_s, u"Pair_2"_s, folder + u'/'), qPrintable(m_messenger.describe()));
    QCOMPARE(scalar(m_other, u"SELECT count(*) FROM pg_tablespace WHERE pg_tablespace_location(oid) = ?"_s, {folder})
                 .toInt(),
             1);
    QCOMPARE(scalar(m_other, u"SELECT count(DISTINCT dattablespace) FROM pg_database WHERE datname IN "
                             "('Pair_1', 'Pair_2')"_s)
                 .toInt(),
             1);
    QCOMPARE(m_server.tablespaceLocation(u"Pair_2"_s, nullptr), folder);
}

void TestPeriodCreation::oddDatabaseNamesAreSafe_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("quotes") << u"Q\"uo'te"_s;
    // If psql got this name bare, it would read it as connection parameters and go to the database
    // postgres. That is why the test looks into postgres as well.
    QTest::newRow("connection string") << u"x dbname=postgres"_s;
    QTest::newRow("leading dash") << u"-c work_mem=1"_s;
}

void TestPeriodCreation::oddDatabaseNamesAreSafe()
{
    QFETCH(QString, name);
    auto e = editor(301);
    QVERIFY2(createPeriod(*e, u"نام عجيب"_s, name, m_shared), qPrintable(m_messenger.describe()));
    QVERIFY(databaseExists(m_other, name));
    // The scripts ran in that database, not in one its name seemed to name.
    QSqlDatabase period = TestServer::instance().connect(u"period"_s, name);
    QVERIFY(scalar(period, u"SELECT to_regclass('dbo.f_hfactor') IS NOT NULL"_s).toBool());
    period.close();
    period = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"period"_s);
    QSqlDatabase postgres = TestServer::instance().connect(u"pg"_s, u"postgres"_s);
    // The table would be here if the scripts had followed the name "x dbname=postgres" to the
    // wrong database. For the other two names the check simply holds.
    QVERIFY(!scalar(postgres, u"SELECT to_regclass('dbo.f_hfactor') IS NOT NULL"_s).toBool());
    postgres.close();
    postgres = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"pg"_s);

    // The first answer agrees to delete the row, the second to drop the database. The drop has to
    // cope with the odd name too, and the databases checked below must outlive it.
    m_messenger.queueAnswers({Msg::Yes, Msg::Yes});
    QVERIFY2(e->remove(), qPrintable(m_messenger.describe()));
    QVERIFY(!databaseExists(m_other, name));
    QVERIFY(databaseExists(m_other, u"postgres"_s));
    QVERIFY(databaseExists(m_other, u"CentralDB"_s));
}

void TestPeriodCreation::scriptErrorFailsTheSave()
{
    const QString folder = m_folders.make(u"scripterror"_s);
    // The scripts' link cannot log in: the first one that uses it fails.
    exec(u"ALTER ROLE zolta_link NOLOGIN"_s);
    auto e = editor(101);
    // The result is kept and checked later, because a failed check returns at once. The role would
    // then stay without its login, and the scripts of the following tests would fail as well.
    const bool saved = createPeriod(*e, u"خطا در اسكريپت"_s, u"Broken_1"_s, folder);
    exec(u"ALTER ROLE zolta_link LOGIN"_s);
    QVERIFY(!saved);

    // One message: the window's text, then the script's own error under it.
    QCOMPARE(m_messenger.count(), 1);
    QCOMPARE(m_messenger.calls().at(0).caption, kError);
    QVERIFY2(m_messenger.calls().at(0).text.startsWith(PeriodTexts::MsgCreateFailed + u'\n'),
             qPrintable(m_messenger.describe()));
    // The detail names the script that stopped and, in the next check, the role that could not log
    // in, so the reader learns where it failed and why.
    QVERIFY2(m_messenger.calls().at(0).text.contains(u"ScriptMali"_s), qPrintable(m_messenger.describe()));
    QVERIFY(m_messenger.calls().at(0).text.contains(u"zolta_link"_s));

    // Nothing stays: no row, no database, no tablespace, no script file.
    QCOMPARE(scalar(m_other, u"SELECT count(*) FROM Doreh WHERE Dor06 = 'Broken_1'"_s).toInt(), 0);
    QVERIFY(!databaseExists(m_other, u"Broken_1"_s));
    QCOMPARE(scalar(m_other, u"SELECT count(*) FROM pg_tablespace WHERE pg_tablespace_location(oid) = ?"_s, {folder})
                 .toInt(),
             0);
    QVERIFY(!QFile::exists(QDir(CurUser.OutPutPath).filePath(u"Dr.sql"_s)));
    QVERIFY(!m_dm->inTransaction());
    QCOMPARE(m_progress.finished, 1);

    // The failed insert was rolled back and the list read again: the row is
    // gone, and the same period typed anew now goes through.
    QCOMPARE(e->mode(), RecordEditor::Mode::Browse);
    QCOMPARE(e->locate(u"Dor06"_s, u"Broken_1"_s), false);
    m_messenger.clear();
    // The same name and folder on purpose: a leftover database or row of the failed attempt would
    // get in the way of this second one.
    QVERIFY2(createPeriod(*e, u"خطا در اسكريپت"_s, u"Broken_1"_s, folder), qPrintable(m_messenger.describe()));
    QVERIFY(databaseExists(m_other, u"Broken_1"_s));
}

void TestPeriodCreation::hungScriptEndsAtTheTimeLimit()
{
    // Another session holds the new database's settings row, which the first
    // script changes: psql waits until the time limit ends it. The session
    // lets go when the creation gives up, so the drop can go on.
    class HoldingProgress final : public RecordingProgress
    {
    public:
        void setPosition(int position) override
        {
            RecordingProgress::setPosition(position);
            // By position 2 the new database exists, or the ALTER below could not succeed. The
            // test on the holder keeps a repeated position from opening a second session.
            if (position == 2 && !holder.isValid()) {
                holder = TestServer::instance().connect(u"holder"_s);
                holder.transaction();
                QSqlQuery q(holder);
                // The transaction stays open, so the changed settings row stays locked. The result
                // is kept for the test: without the lock psql would not wait, and a failure would
                // prove nothing about the time limit.
                held = q.exec(u"ALTER DATABASE \"Hung_1\" SET work_mem = '8MB'"_s);
            }
        }
        void finish() override
        {
            RecordingProgress::finish();
            if (holder.isValid()) {
                // Rolling back frees the settings row and leaves no trace of the changed setting.
                // Dropping the handle afterwards lets the test remove the connection by name.
                holder.rollback();
                holder.close();
                holder = QSqlDatabase();
            }
        }
        QSqlDatabase holder;
        bool held = false;
    };
    HoldingProgress progress;
    NoCarryOver none;
    // Uses the creation class directly, without an editor, because the time limit is one of its
    // settings. No period row is involved, so the database and the message are what is checked.
    TCreateNewDoreh creation(m_server.connection(), m_server.params(), m_messenger, progress, none);
    TCreateNewDoreh::Settings settings;
    settings.outputFolder = CurUser.OutPutPath;
    settings.timeLimitSeconds = 2;
    creation.setSettings(settings);
    TCreateNewDoreh::Request request;
    request.system = 301;
    request.database = u"Hung_1"_s;
    request.folder = m_shared;
    QVERIFY(!creation.CreateDorehDataBase(request));
    QVERIFY(progress.held);
    QCOMPARE(m_messenger.count(), 1);
    QVERIFY2(m_messenger.last().text.contains(u"psql"_s), qPrintable(m_messenger.describe()));
    QVERIFY(!databaseExists(m_other, u"Hung_1"_s));
    // After a failed creation the object no longer counts the database as its own, since it has
    // already been dropped.
    QVERIFY(!creation.madeDatabase());
    QSqlDatabase::removeDatabase(u"holder"_s);
}

// The output folder may be one that others write: a watcher there replaces
// "Dr.sql" the moment it appears with a script of its own. The creation
// runs the program's scripts all the same, and the watcher's never runs.
void TestPeriodCreation::swappedScriptNeverRuns()
{
    QTemporaryDir output;
    QVERIFY(output.isValid());
    const QByteArray folder = QFile::encodeName(output.path());
    const QByteArray script = folder + "/Dr.sql";
    // Lies in the same folder as the target, so the rename stays within one file system and
    // replaces Dr.sql in a single step. Its own events carry another name and are passed over.
    const QByteArray prepared = folder + "/.prepared";
    const QByteArray payload = "CREATE TABLE public.swapped_in (v int);\n";
    // Non-blocking, so a read without waiting events returns instead of holding the thread, which
    // would then not see that the test is done.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(::inotify_add_watch(watch, folder.constData(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO) >= 0);
    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    std::thread watcher([&] {
        char buffer[4096];
        while (!done) {
            pollfd p{watch, POLLIN, 0};
            // Waits at most 50 ms at a time. The loop therefore looks at the done flag again soon
            // after the creation ends, even if no event arrives.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            // One read can bring several events, each a fixed header followed by a name of varying
            // length, so the step is the sum of both. A failed read gives -1 and the loop does not
            // start.
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                // The watcher's own rename arrives as a move onto Dr.sql. Reacting to it would
                // trigger one swap after another without end, so moves are skipped; events without
                // a name concern the folder itself.
                if (event->len == 0 || qstrcmp(event->name, "Dr.sql") != 0 || (event->mask & IN_MOVED_TO))
                    continue;
                QFile f(QFile::decodeName(prepared));
                if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(payload) == payload.size()) {
                    f.close();
                    if (::rename(prepared.constData(), script.constData()) == 0)
                        ++swaps;
                }
            }
        }
    });
    NoCarryOver none;
    TCreateNewDoreh creation(m_server.connection(), m_server.params(), m_messenger, m_progress, none);
    TCreateNewDoreh::Settings settings;
    settings.outputFolder = output.path();
    creation.setSettings(settings);
    TCreateNewDoreh::Request request;
    request.system = 301;
    request.database = u"Swapped_1"_s;
    request.folder = m_shared;
    // No check may stand between the start of the thread and its join: a failed one would return
    // and destroy a running thread, which ends the whole program. The result is therefore kept and
    // checked after the join.
    const bool created = creation.CreateDorehDataBase(request);
    done = true;
    watcher.join();
    ::close(watch);
    QVERIFY2(created, qPrintable(m_messenger.describe()));

    QSqlDatabase period = TestServer::instance().connect(u"swapped"_s, u"Swapped_1"_s);
    QVERIFY(period.isOpen());
    const bool swappedIn = scalar(period, u"SELECT to_regclass('public.swapped_in') IS NOT NULL"_s).toBool();
    const bool ownScripts = scalar(period, u"SELECT to_regclass('dbo.f_hfactor') IS NOT NULL"_s).toBool();
    period.close();
    period = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"swapped"_s);
    // Runs after the probing connection is gone, because PostgreSQL does not drop a database that
    // has other sessions. The findings were saved above, so the database is removed even if a
    // check below fails.
    creation.dropCreated();
    QVERIFY(!swappedIn);
    QVERIFY(ownScripts);
    // Zero swaps means more than that the foreign script did not run: no file called Dr.sql was
    // created in the output folder for the watcher to replace.
    QCOMPARE(swaps.load(), 0);
    QVERIFY(!QFile::exists(QFile::decodeName(script)));
}

void TestPeriodCreation::psqlMissingOrOlder_data()
{
    QTest::addColumn<QString>("version"); // empty: no psql at all
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QString() << u"فايل اجرايي psql پيدا نشد."_s;
    // The escape takes exactly four hex digits, so it is the isolate character U+2066 followed by
    // the number 15, closed by U+2069. The isolation keeps the version left to right inside the
    // Persian sentence.
    QTest::newRow("older") << u"14"_s << u"نسخه فايل اجرايي psql قديمي تر از نسخه سرور (\u206615\u2069) است"_s;
}

void TestPeriodCreation::psqlMissingOrOlder()
{
    QFETCH(QString, version);
    QFETCH(QString, message);
    QTemporaryDir root;
    if (!version.isEmpty()) {
        QVERIFY(QDir().mkpath(root.filePath(version + u"/bin"_s)));
        // A client root holds one folder for each version with bin/psql inside. The folder made
        // here is called 14, below the server's 15, and that is enough for the refusal.
        QVERIFY(QFile::link(TestServer::pgTool(u"psql"_s), root.filePath(version + u"/bin/psql"_s)));
    }
    const QString folder = m_folders.make(u"nopsql"_s);
    auto e = editor(301);
    e->setClientRoot(root.path());
    QVERIFY(!createPeriod(*e, u"بدون psql"_s, u"NoPsql_1"_s, folder));
    QCOMPARE(m_messenger.count(), 1);
    QVERIFY2(m_messenger.calls().at(0).text.startsWith(PeriodTexts::MsgCreateFailed + u'\n' + message),
             qPrintable(m_messenger.describe()));
    // Refused before anything was made or shown.
    QVERIFY(m_progress.maxima.isEmpty());
    QVERIFY(!databaseExists(m_other, u"NoPsql_1"_s));
    QCOMPARE(scalar(m_other, u"SELECT count(*) FROM pg_tablespace WHERE pg_tablespace_location(oid) = ?"_s, {folder})
                 .toInt(),
             0);
    e->cancel();
}

void TestPeriodCreation::refusedFolderIsExplained_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("words");
    QTest::newRow("not the server's") << u"root-owned"_s << u"متعلق به حساب كاربري سرور PostgreSQL نيست"_s;
    QTest::newRow("relative path") << u"relative"_s << u"مسير كامل"_s;
}

void TestPeriodCreation::refusedFolderIsExplained()
{
    QFETCH(QString, kind);
    QFETCH(QString, words);
    QString folder;
    const QString cwd = QDir::currentPath();
    // Puts the working directory back on every way out, including failed checks and the skip
    // below. Otherwise later tests would run from the server's folder.
    const auto restore = qScopeGuard([cwd] { QDir::setCurrent(cwd); });
    if (kind == u"relative"_s) {
        // Relative to where the program runs, as the folder check sees it.
        QDir::setCurrent(m_folders.root());
        m_folders.make(u"rel"_s);
        folder = u"rel"_s;
    } else {
        folder = m_folders.ofAnotherOwner(u"rootowned"_s);
        if (folder.isEmpty())
            QSKIP("no folder of another owner to offer");
    }
    auto e = editor(301);
    QVERIFY(!createPeriod(*e, u"پوشه نادرست"_s, u"Refused_1"_s, folder));
    // One message: the window's text, then why.
    QCOMPARE(m_messenger.count(), 1);
    // Kept word for word. The retries at the end compare with it, so state left over from the
    // first failure, such as a leftover tablespace, would show as a different message.
    const QString first = m_messenger.calls().at(0).text;
    QVERIFY2(first.startsWith(PeriodTexts::MsgCreateFailed + u'\n') && first.contains(words),
             qPrintable(m_messenger.describe()));
    QVERIFY(!databaseExists(m_other, u"Refused_1"_s));
    QCOMPARE(scalar(m_other, u"SELECT count(*) FROM Doreh WHERE Dor06 = 'Refused_1'"_s).toInt(), 0);
    // The folder keeps its shape inside the Persian text: isolated left to right.
    QVERIFY2(first.contains(QChar(0x2066) + PeriodTablespace::cleanFolder(folder) + QChar(0x2069)),
             qPrintable(m_messenger.describe()));
    // The failed insert is rolled back and the list read again: the row is
    // gone and no transaction is left open.
    QCOMPARE(e->mode(), RecordEditor::Mode::Browse);
    QVERIFY(!e->locate(u"Dor06"_s, u"Refused_1"_s));
    QVERIFY(!m_dm->inTransaction());
    // Typed again, and in a window opened anew: the same cause, the same message.
    for (int retry = 1; retry <= 2; ++retry) {
        // The first retry uses the same editor and the second a new one, so neither the editor's
        // memory nor a fresh start may change the outcome.
        m_messenger.clear();
        if (retry == 2)
            e = editor(301);
        QVERIFY(!createPeriod(*e, u"پوشه نادرست"_s, u"Refused_1"_s, folder));
        QVERIFY2(m_messenger.count() == 1 && m_messenger.calls().at(0).text == first,
                 qPrintable(u"retry %1: %2"_s.arg(retry).arg(m_messenger.describe())));
        QVERIFY(!databaseExists(m_other, u"Refused_1"_s));
    }
}

// The administrator reads the refusal, gives the folder to the server's
// account and types the period again: it is made at once.
void TestPeriodCreation::folderGivenToTheServerAfterARefusal()
{
    // Changing the owner of a file needs root, so under another account the second half of the
    // test could not be set up.
    if (::geteuid() != 0)
        QSKIP("only root can give a folder to the server's account");
    // The last argument decides whether the folder goes to the server's account; the same path is
    // given over further down. The space and the Persian letters in the path have to survive the
    // way to the server.
    const QString folder = m_folders.make(u"data dir/داده"_s, false);
    auto e = editor(301);
    QVERIFY(!createPeriod(*e, u"پوشه بعدا"_s, u"Given_1"_s, folder));
    QVERIFY2(m_messenger.count() == 1, qPrintable(m_messenger.describe()));
    m_folders.make(u"data dir/داده"_s, true);
    m_messenger.clear();
    QVERIFY2(createPeriod(*e, u"پوشه بعدا"_s, u"Given_1"_s, folder), qPrintable(m_messenger.describe()));
    QVERIFY(m_messenger.isEmpty());
    QVERIFY(databaseExists(m_other, u"Given_1"_s));
    QCOMPARE(scalar(m_other, u"SELECT count(*) FROM Doreh WHERE Dor06 = 'Given_1'"_s).toInt(), 1);
}

void TestPeriodCreation::carryOverHook()
{
    RecordingCarryOver carry;
    auto e = editor(101);
    e->setCarryOver(&carry);
    QVERIFY2(createPeriod(*e, u"مبدا"_s, u"Carry_Src"_s, m_shared), qPrintable(m_messenger.describe()));
    // The code, not the database name, is what the editor is given as source. The carry-over then
    // receives the name Carry_Src, so the creation path looks it up by this code.
    const int source = e->value(u"Dor02"_s).toInt();

    // Ticked without a source: no carry-over, the default row, ten steps.
    QVERIFY(e->insert());
    e->setValue(u"Dor03"_s, u"بدون مبدا"_s);
    e->setValue(u"Dor06"_s, u"Carry_None"_s);
    e->setValue(u"Dor07"_s, m_shared);
    e->setValue(u"Dor09"_s, 1);
    e->setSourcePeriod(0);
    QVERIFY2(e->post(), qPrintable(m_messenger.describe()));
    // Covers two creations: the source period itself, made with the hook already set, and the one
    // with the box ticked but no source chosen.
    QVERIFY(carry.calls.isEmpty());
    QCOMPARE(m_progress.maxima.last(), 10);

    // With a source: the hook runs in the new database; no default row.
    QVERIFY(e->insert());
    e->setValue(u"Dor03"_s, u"با انتقال"_s);
    e->setValue(u"Dor04"_s, u"1403/01/01"_s);
    e->setValue(u"Dor05"_s, u"1403/12/29"_s);
    e->setValue(u"Dor06"_s, u"Carry_New"_s);
    e->setValue(u"Dor07"_s, m_shared);
    e->setValue(u"Dor09"_s, 1);
    // Given together with Dor09 = 1. Either one alone is not enough: the creation above had the
    // tick with source 0 and did not call the hook.
    e->setSourcePeriod(source);
    QVERIFY2(e->post(), qPrintable(m_messenger.describe()));
    QCOMPARE(carry.calls.size(), 1);
    QCOMPARE(carry.calls.first(),
             (QStringList{u"101"_s, u"Carry_New"_s, u"Carry_Src"_s, u"1403/01/01"_s, u"9"_s, u"26"_s}));
    QVERIFY(carry.sawTables);
    QCOMPARE(scalar(m_other, u"SELECT Dor08 FROM Doreh WHERE Dor01 = 101 AND Dor06 = 'Carry_New'"_s).toInt(), source);
    QSqlDatabase period = TestServer::instance().connect(u"period"_s, u"Carry_New"_s);
    // No default row is written when a carry-over takes place, and the recording one copies
    // nothing, so the table stays empty. Compare the single row in newFinancialPeriod.
    QCOMPARE(scalar(period, u"SELECT count(*) FROM dbo.msath"_s).toInt(), 0);
    period.close();
    period = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"period"_s);
}

// The second column is a condition in SQL that familyRowsFollowTheHead() pastes into its queries.
// It leaves out the head, so the counts are of siblings alone.
void TestPeriodCreation::familyRowsFollowTheHead_data()
{
    QTest::addColumn<int>("head");
    QTest::addColumn<QString>("siblings");
    QTest::newRow("financial") << 101 << u"(Dor01 > 101 AND Dor01 < 200) OR Dor01 = 360"_s;
    QTest::newRow("secretariat") << 201 << u"Dor01 > 201 AND Dor01 < 210"_s;
}

void TestPeriodCreation::familyRowsFollowTheHead()
{
    QFETCH(int, head);
    QFETCH(QString, siblings);
    const QString database = u"Family_%1"_s.arg(head);
    auto e = editor(head);
    QVERIFY2(createPeriod(*e, u"خانواده"_s, database, m_shared), qPrintable(m_messenger.describe()));
    const int code = e->value(u"Dor02"_s).toInt();
    // The brackets are needed because the financial condition contains OR, which binds more
    // loosely than AND. Without them, rows of system 360 would count whatever their code, also in
    // the longer query built below.
    const QString count = u"SELECT count(*) FROM Doreh WHERE Dor02 = ? AND ("_s + siblings + u')';
    const int members = scalar(m_other, count, {code}).toInt();
    // With no siblings the comparison after the edit would be 0 against 0 and pass without testing
    // anything.
    QVERIFY(members > 0);

    // An edit carries the name, dates and folders to the siblings.
    const QString backup = m_folders.make(u"backup"_s);
    QVERIFY(e->setValue(u"Dor03"_s, u"خانواده ويرايش شده"_s));
    QVERIFY(e->setValue(u"Dor05"_s, u"1402/12/28"_s));
    QVERIFY(e->setValue(u"Dor10"_s, backup));
    QVERIFY2(e->post(), qPrintable(m_messenger.describe()));
    // The bound values follow the joined text: the code belongs to the first part, then name, end
    // date and backup folder to the added part. Matching the earlier count means that no sibling
    // was missed.
    QCOMPARE(scalar(m_other, count + u" AND Dor03 = ? AND Dor05 = ? AND Dor10 = ?"_s,
                    {code, u"خانواده ويرايش شده"_s, u"1402/12/28"_s, backup})
                 .toInt(),
             members);

    // A delete takes them along.
    m_messenger.queueAnswers({Msg::Yes, Msg::Yes});
    QVERIFY(e->locate(u"Dor02"_s, code));
    QVERIFY2(e->remove(), qPrintable(m_messenger.describe()));
    QCOMPARE(scalar(m_other, count, {code}).toInt(), 0);
    QCOMPARE(dorehCount(head, code), 0);
    QVERIFY(!databaseExists(m_other, database));
}

void TestPeriodCreation::familyFailureDropsTheDatabase()
{
    auto e = editor(101);
    QVERIFY(e->insert());
    // Read after insert() and before the post, so the helper row for system 140 takes exactly the
    // code this period is about to use. The head's code is still free; the clash is with a
    // sibling.
    const int code = e->value(u"Dor02"_s).toInt();
    // Another administrator gives a sibling that code meanwhile.
    exec(u"INSERT INTO Doreh (Dor01, Dor02, Dor03) VALUES (140, ?, 'پخش')"_s, {code});
    e->setValue(u"Dor03"_s, u"خانواده ناقص"_s);
    e->setValue(u"Dor06"_s, u"FamilyFail_1"_s);
    e->setValue(u"Dor07"_s, m_shared);
    QVERIFY(!e->post());
    QCOMPARE(m_messenger.last().text, PeriodTexts::MsgFamilyFailed);
    QCOMPARE(dorehCount(101, code), 0);
    // The whole save is undone, not just the siblings: neither the head's row nor the database
    // remains.
    QVERIFY(!databaseExists(m_other, u"FamilyFail_1"_s));
    e->cancel();
    exec(u"DELETE FROM Doreh WHERE Dor01 = 140 AND Dor02 = ?"_s, {code});
}

void TestPeriodCreation::takenCodeIsRetriedBounded()
{
    auto e = editor(310);
    QVERIFY(e->insert());
    const int code = e->value(u"Dor02"_s).toInt();
    exec(u"INSERT INTO Doreh (Dor01, Dor02, Dor03) VALUES (310, ?, 'گرفته شده')"_s, {code});
    e->setValue(u"Dor03"_s, u"كد بعدي"_s);
    e->setValue(u"Dor06"_s, u"Retry_1"_s);
    e->setValue(u"Dor07"_s, m_shared);
    QVERIFY2(e->post(), qPrintable(m_messenger.describe()));
    QVERIFY(m_messenger.isEmpty());
    // The proposed code was taken between insert and post, so the save moves on by one without a
    // message. With no 310 period saved before, the proposal is 1, the helper row takes 1, and the
    // period gets 2.
    QCOMPARE(scalar(m_other, u"SELECT Dor02 FROM Doreh WHERE Dor01 = 310 AND Dor06 = 'Retry_1'"_s).toInt(), code + 1);
    // Saved periods of 310 are marked.
    QCOMPARE(scalar(m_other, u"SELECT Dor13 FROM Doreh WHERE Dor01 = 310 AND Dor06 = 'Retry_1'"_s).toInt(), 1);
    QVERIFY(databaseExists(m_other, u"Retry_1"_s));

    // Every next code taken as well: it gives up, and makes nothing.
    QVERIFY(e->insert());
    const int next = e->value(u"Dor02"_s).toInt();
    // Both ends are included, which makes MaxCodeRetries + 1 taken codes: one for the first
    // attempt and one for each retry. One code fewer would leave the last retry a free one.
    for (int c = next; c <= next + DorehEditor::MaxCodeRetries; ++c)
        exec(u"INSERT INTO Doreh (Dor01, Dor02, Dor03) VALUES (310, ?, 'گرفته شده')"_s, {c});
    e->setValue(u"Dor03"_s, u"بي پايان"_s);
    e->setValue(u"Dor06"_s, u"Retry_2"_s);
    e->setValue(u"Dor07"_s, m_shared);
    QVERIFY(!e->post());
    QCOMPARE(m_messenger.last().text, PeriodTexts::MsgDuplicateCode);
    QVERIFY(!databaseExists(m_other, u"Retry_2"_s));
    e->cancel();
    // Picks the helper rows by their common name. The saved period Retry_1 has another name and
    // stays.
    exec(u"DELETE FROM Doreh WHERE Dor01 = 310 AND Dor03 = 'گرفته شده'"_s);
}

void TestPeriodCreation::readOnlyFollowsTheFlag()
{
    auto e = editor(301);
    QVERIFY2(createPeriod(*e, u"فقط خواندني"_s, u"ReadOnly_1"_s, m_shared), qPrintable(m_messenger.describe()));
    const int code = e->value(u"Dor02"_s).toInt();
    QVERIFY(!m_server.isReadOnly(u"ReadOnly_1"_s));

    QVERIFY(e->setValue(u"Dor12"_s, 1));
    QVERIFY2(e->post(), qPrintable(m_messenger.describe()));
    QVERIFY(m_server.isReadOnly(u"ReadOnly_1"_s));
    // Asked in a new session, where the setting of the database takes effect. This shows what a
    // user connecting from now on would get.
    QCOMPARE(newDatabaseSetting(u"ReadOnly_1"_s, u"default_transaction_read_only"_s), u"on"_s);

    // An edit that leaves the flag alone runs no statement: a setting changed
    // by hand stays as it is.
    exec(u"ALTER DATABASE \"ReadOnly_1\" RESET default_transaction_read_only"_s);
    // The row still says 1 while the database was reset by hand. Saving just a new name must not
    // bring the two into line, so the database stays writable after this post.
    QVERIFY(e->setValue(u"Dor03"_s, u"فقط خواندني ۲"_s));
    QVERIFY2(e->post(), qPrintable(m_messenger.describe()));
    QVERIFY(!m_server.isReadOnly(u"ReadOnly_1"_s));
    exec(u"ALTER DATABASE \"ReadOnly_1\" SET default_transaction_read_only = on"_s);

    QVERIFY(e->setValue(u"Dor12"_s, 0));
    QVERIFY2(e->post(), qPrintable(m_messenger.describe()));
    QVERIFY(!m_server.isReadOnly(u"ReadOnly_1"_s));
    QCOMPARE(newDatabaseSetting(u"ReadOnly_1"_s, u"default_transaction_read_only"_s), u"off"_s);

    // A refused statement is shown and the row keeps its flag.
    exec(u"ALTER DATABASE \"ReadOnly_1\" RENAME TO \"ReadOnly_1x\""_s);
    QVERIFY(e->setValue(u"Dor12"_s, 1));
    // The database now has another name, so the server refuses the statement. The save fails with
    // it, and the stored flag stays 0, in step with what the database really does.
    QVERIFY(!e->post());
    QVERIFY2(m_messenger.last().text.startsWith(u"تنظيم فقط خواندني بانك اطلاعاتي مقدور نمي باشد."_s),
             qPrintable(m_messenger.describe()));
    QCOMPARE(scalar(m_other, u"SELECT Dor12 FROM Doreh WHERE Dor01 = 301 AND Dor02 = ?"_s, {code}).toInt(), 0);
    e->cancel();
    exec(u"ALTER DATABASE \"ReadOnly_1x\" RENAME TO \"ReadOnly_1\""_s);
}

void TestPeriodCreation::deleteRefusedByReferenceKeepsDatabase()
{
    auto e = editor(101);
    QVERIFY2(createPeriod(*e, u"در حال استفاده"_s, u"Used_1"_s, m_shared), qPrintable(m_messenger.describe()));
    const int code = e->value(u"Dor02"_s).toInt();
    exec(u"INSERT INTO Users (Use01, Use02, Use09) VALUES (77, 'كاربر', 'user77') ON CONFLICT DO NOTHING"_s);
    exec(u"INSERT INTO UserSys (Uss01, Uss02) VALUES (101, 77), (102, 77) ON CONFLICT DO NOTHING"_s);

    // The head's own row is referred to: refused before the database question.
    exec(u"INSERT INTO DUsers (Dus01, Dus02, Dus03) VALUES (101, 77, ?)"_s, {code});
    m_messenger.queueAnswers({Msg::Yes, Msg::Yes});
    QVERIFY(e->locate(u"Dor02"_s, code));
    QVERIFY(!e->remove());
    // Two answers were queued but one question was asked: the reference is found after the user
    // agrees to delete and before the drop is offered.
    QCOMPARE(m_messenger.count(RecordingMessenger::Box::YesNo), 1);
    QCOMPARE(m_messenger.last().text, PeriodTexts::MsgUsed);
    QVERIFY(databaseExists(m_other, u"Used_1"_s));
    QCOMPARE(dorehCount(101, code), 1);
    // The sibling's row is still there as well, so a refused delete does not leave the family half
    // removed.
    QVERIFY(dorehCount(102, code) == 1);
    exec(u"DELETE FROM DUsers WHERE Dus02 = 77"_s);

    // A sibling's row is referred to: the family message.
    exec(u"INSERT INTO DUsers (Dus01, Dus02, Dus03) VALUES (102, 77, ?)"_s, {code});
    m_messenger.clear();
    m_messenger.queueAnswers({Msg::Yes, Msg::Yes});
    // No new locate() is needed: after the refusal the editor still stands on the same period.
    // This time a sibling's row is in use, which has a message of its own.
    QVERIFY(!e->remove());
    QCOMPARE(m_messenger.last().text, PeriodTexts::MsgSiblingsUsed);
    QVERIFY(databaseExists(m_other, u"Used_1"_s));
    QCOMPARE(dorehCount(101, code), 1);
    exec(u"DELETE FROM DUsers WHERE Dus02 = 77"_s);
    QVERIFY(!m_dm->inTransaction());
}

void TestPeriodCreation::deleteDropQuestion()
{
    auto e = editor(301);
    QVERIFY2(createPeriod(*e, u"حذف"_s, u"Delete_1"_s, m_shared), qPrintable(m_messenger.describe()));
    int code = e->value(u"Dor02"_s).toInt();

    // Another user's session in the database: the drop is refused and the
    // row stays.
    QSqlDatabase user = TestServer::instance().connect(u"user"_s, u"Delete_1"_s);
    QVERIFY(user.isOpen());
    // Makes sure that the session really works inside the database. PostgreSQL refuses to drop a
    // database while another session is connected to it.
    QVERIFY(QSqlQuery(user).exec(u"SELECT 1"_s));
    m_messenger.queueAnswers({Msg::Yes, Msg::Yes});
    QVERIFY(e->locate(u"Dor02"_s, code));
    QVERIFY(!e->remove());
    QCOMPARE(m_messenger.last().text, PeriodTexts::MsgDropFailed);
    // The user agreed to both questions, yet the row stays, because without it the database that
    // could not be dropped would no longer appear among the periods.
    QCOMPARE(dorehCount(301, code), 1);
    QVERIFY(databaseExists(m_other, u"Delete_1"_s));
    user.close();
    user = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"user"_s);

    // "No" to the second question deletes the row and keeps the database.
    m_messenger.clear();
    m_messenger.queueAnswers({Msg::Yes, Msg::No});
    QVERIFY(e->remove());
    QCOMPARE(dorehCount(301, code), 0);
    // The database now exists without a period row, so its name is taken on the server. The next
    // part therefore creates Delete_2.
    QVERIFY(databaseExists(m_other, u"Delete_1"_s));
    QCOMPARE(m_messenger.count(RecordingMessenger::Box::YesNo), 2);
    QCOMPARE(m_messenger.calls().at(0).text, PeriodTexts::AskDelete);
    QCOMPARE(m_messenger.calls().at(1).text, PeriodTexts::AskDrop);

    // "No" to the first asks nothing more.
    QVERIFY2(createPeriod(*e, u"حذف ۲"_s, u"Delete_2"_s, m_shared), qPrintable(m_messenger.describe()));
    code = e->value(u"Dor02"_s).toInt();
    m_messenger.clear();
    m_messenger.queueAnswers({Msg::No});
    QVERIFY(!e->remove());
    QCOMPARE(m_messenger.count(), 1);
    QCOMPARE(dorehCount(301, code), 1);
    QVERIFY(!m_dm->inTransaction());
}

void TestPeriodCreation::folderChange()
{
    const QString first = m_folders.make(u"move-from"_s);
    const QString second = m_folders.make(u"move-to"_s);
    auto e = editor(101);
    QVERIFY2(createPeriod(*e, u"جابجايي"_s, u"Move_1"_s, first), qPrintable(m_messenger.describe()));
    const int code = e->value(u"Dor02"_s).toInt();

    // The same folder writes nothing, not even a lock.
    QCOMPARE(e->ChangeDataBasePath(first), DorehEditor::FolderChange::Unchanged);
    QVERIFY(!m_dm->inTransaction());

    // Blanks count as no folder, and the message is the one an empty field gets at a save.
    QCOMPARE(e->ChangeDataBasePath(u"  "_s), DorehEditor::FolderChange::Refused);
    QCOMPARE(m_messenger.last().text, PeriodTexts::MsgNoFolder);
    QCOMPARE(e->ChangeDataBasePath(u"/no/such/folder"_s), DorehEditor::FolderChange::Refused);
    QCOMPARE(m_messenger.last().text, PeriodTexts::MsgBadFolder);
    // The database's files are not there (yet).
    QCOMPARE(e->ChangeDataBasePath(second), DorehEditor::FolderChange::Refused);
    QCOMPARE(m_messenger.last().text, PeriodTexts::MsgNotInFolder);
    QCOMPARE(e->mode(), RecordEditor::Mode::Browse);

    // Moved by other means: the new folder is recorded, for the siblings too.
    exec(u"CREATE TABLESPACE move_to LOCATION '%1'"_s.arg(second));
    exec(u"ALTER DATABASE \"Move_1\" SET TABLESPACE move_to"_s);
    m_messenger.clear();
    // The slash at the end does not matter when the folder is compared with the tablespace's
    // location, but it is stored as given: the query below looks for the path with the slash.
    QCOMPARE(e->ChangeDataBasePath(second + u'/'), DorehEditor::FolderChange::Saved);
    QVERIFY2(m_messenger.isEmpty(), qPrintable(m_messenger.describe()));
    QCOMPARE(scalar(m_other, u"SELECT count(*) FROM Doreh WHERE Dor02 = ? AND Dor07 = ? "
                             "AND ((Dor01 >= 101 AND Dor01 < 200) OR Dor01 = 360)"_s,
                    {code, QString(second + u'/')})
                 .toInt(),
             scalar(m_other, u"SELECT count(*) FROM Doreh WHERE Dor02 = ? "
                             "AND ((Dor01 >= 101 AND Dor01 < 200) OR Dor01 = 360)"_s,
                    {code})
                 .toInt());

    // Without the edit right nothing is written.
    CurUser.Rights[1] = {1, 1, 0, 1};
    // The files go back first, so that the folder itself would be accepted and the missing right
    // is the one reason left. The tablespace's name was chosen by the program, so it is looked up
    // by its location.
    exec(u"ALTER DATABASE \"Move_1\" SET TABLESPACE %1"_s.arg(
        scalar(m_other, u"SELECT spcname FROM pg_tablespace WHERE pg_tablespace_location(oid) = ?"_s, {first})
            .toString()));
    // NotSaved differs from Refused above: the folder is valid, but the row could not be changed.
    // The stored path with its slash confirms that nothing was written.
    QCOMPARE(e->ChangeDataBasePath(first), DorehEditor::FolderChange::NotSaved);
    QCOMPARE(scalar(m_other, u"SELECT Dor07 FROM Doreh WHERE Dor01 = 101 AND Dor02 = ?"_s, {code}).toString(),
             QString(second + u'/'));
}

// Starts the tests with an application object that has no graphical part, so they run on a machine
// without a display.
QTEST_GUILESS_MAIN(TestPeriodCreation)
#include "tst_periodcreation.moc"
