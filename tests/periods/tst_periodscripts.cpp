/*
 * Builds period databases by running the compiled-in SQL scripts through psql, then checks the
 * tables, triggers, functions and procedures they leave by querying them. initTestCase writes
 * three users' stock rights to CentralDB, makes a financial database and one for system 301, and
 * opens the sessions that later tests share; buildsEveryCombination makes a new database per data
 * row instead. Tests that write sample rows mostly open a transaction and leave it open, and
 * cleanup rolls it back, so one row's data does not reach the next. Statements run outside a
 * transaction stay, and those tests undo them themselves or write them so that they can be
 * repeated.
 */
#include "testserver.h"
#include "tst_periodscripts_lists.h"

#include "platform/pgconnection.h"
#include "base/persiancalendar.h"
#include "base/rightcode.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The full set of script names, without the extension that runScripts adds.
// scriptsAreTheCompiledResources compares it with the source folder in both directions, so a
// script added, removed or renamed there has to be changed here too, with the same letter case.
const QStringList kScripts = {
    u"ScriptMali"_s,          u"DabirScript"_s,         u"UskaveldScript"_s,
    u"Pakhsh_GeneralScript"_s, u"Pakhsh_QuorveshScript"_s, u"CarReceptionScript"_s,
    u"SabteSefareshScript"_s, u"CalcValueScript"_s,     u"TulmerinScript"_s,
    u"HydrolicScript"_s,      u"RoznamehScript"_s,      u"UlverethScript"_s,
    u"PirolundScript"_s,      u"CostControlScript"_s,   u"PackingScript"_s,
    u"BoodjehVelmoriskScript"_s, u"BoodjehScript"_s,    u"ControlDamScript"_s,
};

// Texts that the stock control raises. stockControl looks for them inside the server's message, so
// they must match the scripts letter for letter, including the Arabic forms of yeh and kaf.
// Neither text contains the other, so a refusal with the wrong one of the two is noticed.
const QString kNegative = u"موجودي كالا منفي مي شود."_s;
const QString kNegativeLater = u"موجودي كالا در برگه هاي ديگر منفي مي شود."_s;

// The scripts quote the database's own name: a name with quotes and a blank
// shows that they do it right.
const QString kFinancialDb = u"Acc 1402 \"O'Neil\""_s;
// Built without ScriptMali, so the stock control has to work here without the warehouse tables,
// which the last row of stockControl_data relies on.
const QString k301Db = u"Pakhsh1402"_s;

// Users of the stock-control rows in CentralDB: 7 holds the right, 8 holds
// 0, 9 holds user 7's value copied into its own row.
constexpr int kUserOn = 7;
constexpr int kUserOff = 8;
constexpr int kUserCopied = 9;

// Used both for the shared financial database and for the first row of buildsEveryCombination, so
// the objects checked there are the ones the other tests query.
QStringList financialRun()
{
    return {u"ScriptMali"_s, u"Pakhsh_GeneralScript"_s, u"CarReceptionScript"_s, u"SabteSefareshScript"_s,
            u"CalcValueScript"_s};
}

// PostgreSQL folds unquoted names to lower case, and objectsOf returns them as the catalog stores
// them. The lists keep mixed case for reading, so GKind has to become gkind before it is looked
// up.
QStringList lower(const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        out << n.toLower();
    return out;
}

// What a financial period must hold besides PeriodTables::financialTables(). Tables, functions,
// procedures and triggers can stand in one list because objectsOf puts their names in one set. A
// name that is also in another list does no harm: it is looked up twice.
QStringList financialObjects()
{
    return {u"GKind"_s, u"Msath"_s, u"FactormenuPrints"_s, u"Mrtafsili"_s, u"MdepMrtaf"_s,
            u"MiladiTOShamsi"_s, u"ShamsiToMiladi"_s, u"IsKabiseh"_s, u"PadL"_s, u"LastHokm"_s,
            u"Rp_StoredProcedure"_s, u"Lock_Pm"_s, u"Lock_Forosh"_s, u"Lock_Tadarokat"_s, u"Lock_Mali"_s,
            u"Lock_Kargozini"_s, u"Lock_Sanati"_s, u"Lock_Saham"_s, u"Lock_Sala"_s, u"Lock_Dara"_s,
            u"Lock_Bank"_s, u"Lock_Soorat"_s, u"Lock_Paymankar"_s, u"Lock_Anbar"_s,
            // read by the two exports
            u"Mkol"_s, u"Mmoin"_s, u"Mtafsili"_s, u"Mhsanad"_s, u"Mdsanad"_s, u"Hcompute"_s,
            u"HtakmilPersonel"_s, u"Mtakmil"_s, u"Hhokm"_s, u"Hmadrak"_s, u"Htahsil"_s, u"Hnezam"_s,
            u"Hsemat"_s, u"Hkhedmat"_s, u"Hestekhdam"_s};
}

// Expected after Pakhsh_GeneralScript. The same list is the absent list of the distribution
// variant row, where Pakhsh_QuorveshScript, an empty script, runs in its place.
QStringList distributionObjects()
{
    return PeriodTables::distributionTables()
           + QStringList{u"F_CalcMojodi"_s, u"Last_Eslah_Sefaresh"_s, u"F_dSodor_Update"_s,
                         u"F_dSodor_Insert"_s, u"F_dSefareshSeller_Update"_s, u"F_dSefareshSeller_Insert"_s,
                         u"F_dfactor_Update"_s, u"F_dfactor_Insert"_s, u"F_dfactor_Delete"_s,
                         u"F_dBarSodor_Update"_s, u"F_dBarSodor_Delete"_s};
}

// The tables of the extension scripts together. Each extension row takes its own names out and
// expects the rest to be absent, so a new extension's tables belong here as well if the other runs
// are to be checked for them.
QStringList extensionTables()
{
    return PeriodTables::tulmerinTables() + PeriodTables::roznamehTables() + PeriodTables::pirolundTables()
           + PeriodTables::ulverethTables();
}

// Works on its own copy, so the caller's list stays whole. Names that are not in the list are
// passed over, for instance Lock_Forosh, which is no extension table. The comparison heeds letter
// case, so both lists must spell a name alike.
QStringList without(QStringList names, const QStringList &removed)
{
    for (const QString &r : removed)
        names.removeAll(r);
    return names;
}

} // namespace

// Qt Test runs the slots in the order declared here and calls cleanup after each data row. The
// sessions opened by initTestCase live through the whole run, so a setting or lock that a test
// leaves on one of them would reach the tests after it.
class TestPeriodScripts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void scriptsAreTheCompiledResources();

    void buildsEveryCombination_data();
    void buildsEveryCombination();

    void tableShapes_data();
    void tableShapes();
    void namesAreFoundWhateverTheirCase();
    void carryOverStatementsRun_data();
    void carryOverStatementsRun();
    void exportQueriesReadThePeriod();
    void calendarFunctionsAgreeWithTheProgram();

    void linkReadsCentralDb();
    void stockControl_data();
    void stockControl();

    void lockProcedureLocksByKey();
    void lockProcedureBindsItsArguments_data();
    void lockProcedureBindsItsArguments();
    void rpStoredProcedureRunsAsTheCaller();

private:
    bool createDatabase(const QString &name, QString *error);
    bool runScripts(const QString &database, const QStringList &scripts, QString *error);
    QSet<QString> objectsOf(const QString &database);
    QSqlQuery exec(const QSqlDatabase &db, const QString &sql);

    // Holds Dr.sql and the password file, and is removed together with them when the test object
    // goes.
    QTemporaryDir m_dir;
    QString m_passFile;
    // The main session on the financial database; most sample rows are written and read here.
    QSqlDatabase m_fin;
    // A second session on the same database. Row locks conflict between sessions and not within
    // one, so the lock tests need it as the other editor.
    QSqlDatabase m_finOther;
    QSqlDatabase m_301;
    // Numbers the databases of buildsEveryCombination, "Combination 1" onwards, so that no two
    // rows ask for the same name.
    int m_databases = 0;
};

// Connects to the postgres database because the new one does not exist yet. The name is quoted as
// an identifier, which lets the double quotes, apostrophe and blanks of kFinancialDb through.
bool TestPeriodScripts::createDatabase(const QString &name, QString *error)
{
    return TestServer::instance().psql(u"postgres"_s, u"CREATE DATABASE "_s + Pg::quoteIdent(name) + u";\n"_s,
                                       error);
}

// As the period creation runs them: each compiled-in script written to
// "Dr.sql" and run by psql, which stops at the first error.
bool TestPeriodScripts::runScripts(const QString &database, const QStringList &scripts, QString *error)
{
    // Stops at the first script that fails and leaves the database with what ran before it. The
    // error names the script, psql's exit code and its error output.
    const TestServer &server = TestServer::instance();
    const QString drSql = m_dir.filePath(u"Dr.sql"_s);
    for (const QString &script : scripts) {
        // Resource paths heed letter case, so a script name must be spelled as in kScripts.
        QFile resource(u":/sql/period/"_s + script + u".sql"_s);
        QFile out(drSql);
        // The same file serves one script after another. It has to be emptied first, or the end of
        // a longer script would run again after a shorter one.
        if (!resource.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error = script + u": cannot write Dr.sql"_s;
            return false;
        }
        out.write(resource.readAll());
        // Writes are buffered until the file is closed; psql would otherwise read an incomplete
        // script.
        out.close();

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // psql takes the password from this file and so neither prompts for it nor gets it on the
        // command line. The client encoding is fixed because the scripts hold Persian text and the
        // environment's locale could differ.
        env.insert(u"PGPASSFILE"_s, m_passFile);
        env.insert(u"PGCLIENTENCODING"_s, u"UTF8"_s);
        p.setProcessEnvironment(env);
        // -X skips the user's own psqlrc, which could change how the scripts run. ON_ERROR_STOP
        // makes psql stop with a non-zero exit code at a failed statement; without it, a file with
        // errors still ends with 0. The database goes in as a quoted "dbname=" value because psql
        // reads an argument with an equals sign as a connection string, where blanks and quotes
        // need escaping.
        p.start(TestServer::pgTool(u"psql"_s),
                {u"-X"_s, u"-q"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s, u"-h"_s, server.host(), u"-p"_s,
                 QString::number(server.port()), u"-U"_s, server.login(), u"-d"_s,
                 u"dbname="_s + Pg::quoteConnValue(database), u"-f"_s, drSql});
        // A script gets five minutes. The exit status is checked before the exit code, since the
        // code means nothing for a process that crashed.
        if (!p.waitForStarted() || !p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit
            || p.exitCode() != 0) {
            *error = u"%1 (exit %2): %3"_s.arg(script).arg(p.exitCode()).arg(
                QString::fromUtf8(p.readAllStandardError()));
            return false;
        }
    }
    return true;
}

QSet<QString> TestPeriodScripts::objectsOf(const QString &database)
{
    QString out;
    // Relation kinds r, v and p are tables, views and partitioned tables; indexes and sequences
    // are left out. Internal triggers are the ones the server makes for foreign keys, under names
    // of its own. UNION merges equal names, so a function with several signatures, or a trigger
    // named like its function, appears once.
    TestServer::instance().psql(
        database,
        u"SELECT relname FROM pg_class WHERE relnamespace = 'dbo'::regnamespace AND relkind IN ('r', 'v', 'p')\n"
        "UNION SELECT proname FROM pg_proc WHERE pronamespace = 'dbo'::regnamespace\n"
        "UNION SELECT tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid\n"
        " WHERE c.relnamespace = 'dbo'::regnamespace AND NOT t.tgisinternal;\n"_s,
        &out);
    QSet<QString> names;
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts))
        names.insert(line.trimmed());
    return names;
}

// A failed statement is written to the log with its text, and the query is returned all the same.
// The caller has to look at next() or lastError() to learn how it went.
QSqlQuery TestPeriodScripts::exec(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        qWarning("%s\n  -> %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q;
}

// The order matters: runScripts needs the password file, and the sessions can open once both
// databases exist. Nothing here runs in a transaction, so the rights and the databases are there
// for all later tests.
void TestPeriodScripts::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY(m_dir.isValid());
    const TestServer &server = TestServer::instance();

    m_passFile = m_dir.filePath(u"pgpass"_s);
    QFile pass(m_passFile);
    QVERIFY(pass.open(QIODevice::WriteOnly));
    // On Unix, libpq ignores a password file that the group or others can read, and psql would
    // then have no password.
    pass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // One line that fits any host, port, database and user. A backslash and a colon inside the
    // password need a backslash in front. Backslashes are doubled first, as the other order would
    // also double the ones added for the colons: a:b\c becomes a\:b\\c.
    pass.write(u"*:*:*:*:%1\n"_s
                   .arg(QString(server.password()).replace(u"\\"_s, u"\\\\"_s).replace(u":"_s, u"\\:"_s))
                   .toUtf8());
    pass.close();

    // Stock-control rights of menu item 171 (kind 4) of system 140.
    const int granted = RightCode(140, kUserOn, 171, RightColumn::View);
    QString out;
    // Users 7 and 9 get the same value in Utl05, the code computed for user 7, and user 8 gets 0.
    // As the code is made from the user's number among other things, the value in user 9's row
    // does not belong to user 9, and stockControl expects it to count as no right.
    QVERIFY2(server.psql(u"CentralDB"_s,
                         u"INSERT INTO Users (Use01, Use02, Use09) VALUES (%1, 'on', 'stock_on'), "
                         "(%2, 'off', 'stock_off'), (%3, 'copied', 'stock_copied');\n"
                         "INSERT INTO UserSys (Uss01, Uss02) VALUES (140, %1), (140, %2), (140, %3);\n"
                         "INSERT INTO UserTool (Utl01, Utl02, Utl03, Utl04, Utl05) VALUES "
                         "(140, %1, 171, 4, %4), (140, %2, 171, 4, 0), (140, %3, 171, 4, %4);\n"_s
                             .arg(kUserOn)
                             .arg(kUserOff)
                             .arg(kUserCopied)
                             .arg(granted),
                         &out),
             qPrintable(out));

    QString error;
    QVERIFY2(createDatabase(kFinancialDb, &error), qPrintable(error));
    QVERIFY2(runScripts(kFinancialDb, financialRun(), &error), qPrintable(error));
    QVERIFY2(createDatabase(k301Db, &error), qPrintable(error));
    QVERIFY2(runScripts(k301Db,
                        {u"Pakhsh_GeneralScript"_s, u"CarReceptionScript"_s, u"SabteSefareshScript"_s,
                         u"CalcValueScript"_s},
                        &error),
             qPrintable(error));

    // Each session has a connection name of its own, since Qt keeps connections by name and a
    // second one with the same name would replace the first.
    m_fin = server.connect(u"fin"_s, kFinancialDb);
    m_finOther = server.connect(u"finOther"_s, kFinancialDb);
    m_301 = server.connect(u"p301"_s, k301Db);
    QVERIFY(m_fin.isOpen() && m_finOther.isOpen() && m_301.isOpen());
}

// Also runs when a check has failed. QVERIFY and QCOMPARE return from the test at once, so a
// transaction, its locks or a changed role can still be in place here.
void TestPeriodScripts::cleanup()
{
    for (QSqlDatabase *db : {&m_fin, &m_finOther, &m_301}) {
        // A session is closed here if initTestCase did not get as far as opening it.
        if (!db->isOpen())
            continue;
        // The rollback has to come before the role is reset, because the server refuses further
        // statements in a transaction that has failed.
        if (Pg::inTransaction(*db))
            db->rollback();
        // rpStoredProcedureRunsAsTheCaller sets a role outside a transaction, which no rollback
        // undoes. Without this, the tests after a failure there would run with the clerk's few
        // rights.
        QSqlQuery(*db).exec(u"RESET ROLE"_s);
    }
}

// Checks two things: that the source folder and kScripts name the same scripts, and that each
// compiled-in copy has the same bytes as its source. A program built before a script was edited
// fails the second check.
void TestPeriodScripts::scriptsAreTheCompiledResources()
{
    // The environment variable must name the root of the source tree. Without it the path becomes
    // /sql/period and the lists do not match.
    const QDir sources(qEnvironmentVariable("VARSKAD_SOURCE_DIR") + u"/sql/period"_s);
    QStringList onDisk = sources.entryList({u"*.sql"_s}, QDir::Files);
    QStringList expected;
    for (const QString &s : kScripts)
        expected << s + u".sql"_s;
    onDisk.sort();
    expected.sort();
    QCOMPARE(onDisk, expected);

    for (const QString &script : kScripts) {
        QFile resource(u":/sql/period/"_s + script + u".sql"_s);
        QFile source(sources.filePath(script + u".sql"_s));
        QVERIFY2(resource.open(QIODevice::ReadOnly), qPrintable(script));
        QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(script));
        const QByteArray bytes = resource.readAll();
        QVERIFY2(bytes == source.readAll(), qPrintable(script));
        // Pakhsh_QuorveshScript is meant to be empty, and the others must have content. The
        // equality checks both: an emptied script fails as surely as a filled Quorvesh one.
        QCOMPARE(bytes.isEmpty(), script == u"Pakhsh_QuorveshScript"_s);
    }
}

// Each row gives the scripts to run in order, the objects that must be there afterwards and those
// that must not. The absent lists show that a script does not bring along what belongs to another
// kind of period.
void TestPeriodScripts::buildsEveryCombination_data()
{
    using namespace PeriodTables;
    QTest::addColumn<QStringList>("scripts");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    // The scripts that come before each extension below. The order and cost calculation scripts
    // are not among them, so the extension rows do not expect those tables.
    const QStringList mali{u"ScriptMali"_s, u"Pakhsh_GeneralScript"_s, u"CarReceptionScript"_s};
    const QStringList financial = financialTables() + financialObjects();

    QTest::newRow("financial, orders, cost calculation")
        << financialRun()
        << financial + distributionObjects() + carReceptionTables() + orderTables()
               + QStringList{u"VwCalcValueDoreh"_s}
        << extensionTables();

    // One extension script and the names expected from it. An empty list still tests something:
    // the script must run without an error and must create no table of another extension.
    struct Extension
    {
        const char *script;
        QStringList own;
    };
    const Extension extensions[] = {
        {"TulmerinScript", tulmerinTables() + QStringList{u"Lock_Forosh"_s}},
        {"HydrolicScript", {u"Lock_Sanat"_s}},
        {"RoznamehScript", roznamehTables() + QStringList{u"Lock_Vosool"_s}},
        {"UlverethScript", ulverethTables()},
        {"PirolundScript", pirolundTables()},
        {"CostControlScript", {}},
        {"PackingScript", {}},
        {"BoodjehVelmoriskScript", {u"VWActTarh"_s, u"VWActBarname"_s, u"VWActFasl"_s}},
        {"BoodjehScript", {}},
        {"ControlDamScript", {}},
    };
    // For TulmerinScript, the tables of Tulmerin are expected, while those of Roznameh, Pirolund
    // and Ulvereth must be missing. The script's name serves as the row's tag.
    for (const Extension &e : extensions) {
        QTest::newRow(e.script) << mali + QStringList{QString::fromLatin1(e.script)}
                                << financial + distributionObjects() + carReceptionTables() + e.own
                                << without(extensionTables(), e.own);
    }

    QTest::newRow("financial, distribution variant")
        << QStringList{u"ScriptMali"_s, u"Pakhsh_QuorveshScript"_s, u"CarReceptionScript"_s}
        << financial + carReceptionTables() << distributionObjects();

    // The secretariat starts with DabirScript in place of ScriptMali, so basic financial tables
    // such as GKind must not appear, although the distribution objects do.
    QTest::newRow("secretariat")
        << QStringList{u"DabirScript"_s, u"Pakhsh_GeneralScript"_s, u"CarReceptionScript"_s}
        << secretariatTables() + distributionObjects() + carReceptionTables()
               + QStringList{u"Rp_StoredProcedure"_s, u"Lock_Andicator"_s, u"Insert_Letters"_s,
                             u"Update_Letters"_s, u"Delete_Letters"_s}
        << QStringList{u"GKind"_s, u"Msath"_s, u"Mtafsili"_s};

    QTest::newRow("system 310")
        << QStringList{u"UskaveldScript"_s, u"Pakhsh_GeneralScript"_s, u"CarReceptionScript"_s}
        << system310Tables() + distributionObjects() + carReceptionTables()
               + QStringList{u"Lock_Budjeh"_s, u"Lock_Sanat"_s, u"Rp_StoredProcedure"_s}
        << QStringList{u"GKind"_s, u"Msath"_s};

    // Rp_StoredProcedure comes with the Mali, Dabir and Uskaveld scripts. This run begins with
    // Pakhsh_GeneralScript and has none of them, so the procedure must be absent.
    QTest::newRow("system 301")
        << QStringList{u"Pakhsh_GeneralScript"_s, u"CarReceptionScript"_s, u"SabteSefareshScript"_s,
                       u"CalcValueScript"_s}
        << distributionObjects() + carReceptionTables() + orderTables()
        << QStringList{u"GKind"_s, u"Msath"_s, u"Mtafsili"_s, u"Rp_StoredProcedure"_s, u"Adhvl"_s};
}

void TestPeriodScripts::buildsEveryCombination()
{
    QFETCH(QStringList, scripts);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    // A database per row, because tables left by another combination would hide a missing object
    // or show up as an unexpected one.
    const QString database = u"Combination %1"_s.arg(++m_databases);
    QString error;
    QVERIFY2(createDatabase(database, &error), qPrintable(error));
    QVERIFY2(runScripts(database, scripts, &error), qPrintable(error));

    const QSet<QString> objects = objectsOf(database);
    QStringList missing;
    // The names are gathered before anything is checked, so one failed run reports all the missing
    // and unexpected objects and not just the first.
    for (const QString &name : lower(present))
        if (!objects.contains(name))
            missing << name;
    QStringList unexpected;
    // No script creates the tables of system 301's own list.
    for (const QString &name : lower(absent + PeriodTables::system301Tables()))
        if (objects.contains(name))
            unexpected << name;
    QVERIFY2(missing.isEmpty(), qPrintable(u"missing: "_s + missing.join(u' ')));
    QVERIFY2(unexpected.isEmpty(), qPrintable(u"unexpected: "_s + unexpected.join(u' ')));
}

// A column is written as the query in tableShapes prints it: the name in lower case, the type in
// the server's own wording and, for an identity column, a suffix. The type is therefore "character
// varying(50)" and not "varchar(50)".
void TestPeriodScripts::tableShapes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    // True when the list is the whole table in column order. False when the listed columns must
    // exist but others may stand beside them, in any order.
    QTest::addColumn<bool>("exact");
    // The primary key's columns in key order; an empty list leaves the key unchecked.
    QTest::addColumn<QStringList>("key");

    const QString title = u"character varying(50)"_s;
    QTest::newRow("GKind") << u"GKind"_s << QStringList{u"gkin01 smallint"_s} << true
                           << QStringList{u"gkin01"_s};
    QTest::newRow("Msath") << u"Msath"_s
                           << QStringList{u"msat01 smallint"_s, u"msat02 character varying(30)"_s} << true
                           << QStringList{u"msat01"_s};
    // The suffix " identity" stands for GENERATED BY DEFAULT. The carry-over inserts this table's
    // rows with their own key values, which such a column accepts; one generated ALWAYS would
    // print " always" and refuse the plain INSERT.
    QTest::newRow("FactormenuPrints")
        << u"FactormenuPrints"_s
        << QStringList{u"fmpr01 integer identity"_s, u"fmpr02 character varying(50)"_s,
                       u"fmpr03 character varying(50)"_s, u"fmpr04 boolean"_s, u"fmpr05 smallint"_s,
                       u"fmpr06 integer"_s, u"fmpr07 boolean"_s, u"fmpr98 smallint"_s, u"fmpr99 character(10)"_s}
        << true << QStringList{u"fmpr01"_s};

    // Columns that the carry-over resets.
    QStringList mtafsili{u"mtaf01 integer"_s, u"mtaf02 "_s + title, u"mtaf95 smallint"_s};
    // Adds mtaf32 to mtaf37, the amounts that the "reset Mtafsili" statement of
    // carryOverStatementsRun_data sets to 0 along with mtaf95.
    for (int n = 32; n <= 37; ++n)
        mtafsili << u"mtaf%1 numeric(18,3)"_s.arg(n);
    QTest::newRow("Mtafsili") << u"Mtafsili"_s << mtafsili << false << QStringList{u"mtaf01"_s};
    QTest::newRow("Amaster") << u"Amaster"_s
                             << QStringList{u"amas13 numeric(18,3)"_s, u"amas14 numeric(18,3)"_s} << false
                             << QStringList{};
    QTest::newRow("HhMashmool") << u"HhMashmool"_s << QStringList{u"hhms02 character(10)"_s} << false
                                << QStringList{};
    QTest::newRow("HdMashmool") << u"HdMashmool"_s << QStringList{u"hdms08 smallint"_s} << false
                                << QStringList{};

    // What the two exports read.
    QTest::newRow("Mkol") << u"Mkol"_s << QStringList{u"mkol02 smallint"_s, u"mkol03 "_s + title} << false
                          << QStringList{u"mkol02"_s};
    QTest::newRow("Mmoin") << u"Mmoin"_s
                           << QStringList{u"mmoi01 smallint"_s, u"mmoi02 smallint"_s, u"mmoi03 "_s + title}
                           << false << QStringList{u"mmoi01"_s, u"mmoi02"_s};
    QTest::newRow("Mrtafsili") << u"Mrtafsili"_s << QStringList{u"mrta01 integer"_s, u"mrta02 "_s + title}
                               << false << QStringList{};
    QTest::newRow("Mhsanad") << u"Mhsanad"_s
                             << QStringList{u"mhsa01 integer"_s, u"mhsa02 character(10)"_s,
                                            u"mhsa03 character varying(150)"_s, u"mhsa07 smallint"_s,
                                            u"mhsa94 smallint"_s}
                             << false << QStringList{u"mhsa01"_s};
    // The key is the pair mdsa01, mdsa08, which need not follow the order of the columns.
    // exportQueriesReadThePeriod joins the lines to their document by mdsa01 and sorts them by
    // mdsa08.
    QTest::newRow("Mdsanad") << u"Mdsanad"_s
                             << QStringList{u"mdsa01 integer"_s, u"mdsa02 smallint"_s, u"mdsa03 smallint"_s,
                                            u"mdsa04 integer"_s, u"mdsa05 numeric(18,3)"_s,
                                            u"mdsa06 numeric(18,3)"_s, u"mdsa07 character varying(250)"_s,
                                            u"mdsa08 integer"_s, u"mdsa09 integer"_s}
                             << false << QStringList{u"mdsa01"_s, u"mdsa08"_s};
    QTest::newRow("Hcompute") << u"Hcompute"_s
                              << QStringList{u"hcom02 integer"_s, u"hcom03 smallint"_s,
                                             u"hcom05 double precision"_s, u"hcom06 numeric(18,0)"_s,
                                             u"hcom90 character(10)"_s, u"hcom91 character(10)"_s}
                              << false << QStringList{};
    QTest::newRow("HtakmilPersonel")
        << u"HtakmilPersonel"_s
        << QStringList{u"htak01 integer"_s, u"htak08 character(10)"_s, u"htak10 smallint"_s, u"htak11 smallint"_s,
                       u"htak12 smallint"_s, u"htak13 smallint"_s, u"htak14 smallint"_s, u"htak17 smallint"_s,
                       u"htak18 character(10)"_s}
        << false << QStringList{u"htak01"_s};
    QTest::newRow("Mtakmil") << u"Mtakmil"_s
                             << QStringList{u"mtak01 integer"_s, u"mtak02 character varying(80)"_s,
                                            u"mtak03 "_s + title}
                             << false << QStringList{u"mtak01"_s};
    QTest::newRow("Hhokm") << u"Hhokm"_s
                           << QStringList{u"hhok01 integer"_s, u"hhok03 integer"_s, u"hhok07 smallint"_s,
                                          u"hhok09 smallint"_s, u"hhok10 smallint"_s, u"hhok22 character(10)"_s}
                           << false << QStringList{u"hhok01"_s};
    // Title tables of one shape, given as table and column prefix. The pair Hmadrak, hmad expects
    // "hmad01 smallint" as the key and "hmad02 character varying(50)" as the title.
    const char *titles[][2] = {{"Hmadrak", "hmad"}, {"Htahsil", "htah"}, {"Hnezam", "hnez"},
                               {"Hsemat", "hsem"},  {"Hkhedmat", "hkhe"}, {"Hestekhdam", "hest"}};
    for (const auto &t : titles) {
        const QString p = QString::fromLatin1(t[1]);
        QTest::newRow(t[0]) << QString::fromLatin1(t[0]) << QStringList{p + u"01 smallint"_s, p + u"02 "_s + title}
                            << false << QStringList{p + u"01"_s};
    }
}

void TestPeriodScripts::tableShapes()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(bool, exact);
    QFETCH(QStringList, key);

    QSqlQuery q(m_fin);
    // to_regclass gives null for a missing table where a cast would raise an error, so the query
    // then returns no rows and the comparison fails with an empty list. It also folds the unquoted
    // name to lower case. Numbers above 0 leave out system columns, and a dropped column keeps its
    // catalog entry, so it has to be filtered out.
    q.prepare(u"SELECT a.attname || ' ' || format_type(a.atttypid, a.atttypmod)"
              "       || CASE a.attidentity WHEN 'd' THEN ' identity' WHEN 'a' THEN ' always' ELSE '' END"
              "  FROM pg_attribute a WHERE a.attrelid = to_regclass(?) AND a.attnum > 0 AND NOT a.attisdropped"
              " ORDER BY a.attnum"_s);
    q.addBindValue(QString(u"dbo."_s + table));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QStringList actual;
    while (q.next())
        actual << q.value(0).toString();
    if (exact) {
        QCOMPARE(actual, columns);
    } else {
        for (const QString &c : columns)
            QVERIFY2(actual.contains(c), qPrintable(c + u" not in "_s + actual.join(u", "_s)));
    }

    if (key.isEmpty())
        return;
    // indkey lists the key's column numbers in key order. WITH ORDINALITY keeps each one's place,
    // so a composite key is compared in its own order and not in that of the table's columns.
    q.prepare(u"SELECT a.attname FROM pg_index i"
              " CROSS JOIN LATERAL unnest(i.indkey::smallint[]) WITH ORDINALITY AS k(attnum, n)"
              "  JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum"
              " WHERE i.indrelid = to_regclass(?) AND i.indisprimary ORDER BY k.n"_s);
    q.addBindValue(QString(u"dbo."_s + table));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QStringList actualKey;
    while (q.next())
        actualKey << q.value(0).toString();
    QCOMPARE(actualKey, key);
}

void TestPeriodScripts::namesAreFoundWhateverTheirCase()
{
    // A fresh session: the database itself puts dbo on the search path.
    QSqlDatabase db = TestServer::instance().connect(u"finFresh"_s, kFinancialDb);
    QVERIFY(db.isOpen());
    {
        // The block ends the query before its connection is closed. The empty handle assigned
        // after it drops the last reference, since Qt warns when a connection is removed while
        // something still uses it.
        QSqlQuery q(db);
        // Most of these names have no schema, so they are found only if dbo is on the search path
        // of a new session. The odd spellings work because the names were created unquoted and are
        // folded to lower case on both sides.
        for (const QString &sql : {u"SELECT count(*) FROM Gkind"_s, u"SELECT count(*) FROM GKIND"_s,
                                   u"SELECT count(*) FROM dbo.gkind"_s, u"SELECT Msat01 FROM MSATH"_s,
                                   u"SELECT count(*) FROM Gzarz"_s, u"SELECT count(*) FROM KmosavabeHeiat"_s})
            QVERIFY2(q.exec(sql), qPrintable(sql + u": "_s + q.lastError().text()));
    }
    db = QSqlDatabase();
    Pg::close(u"finFresh"_s);
}

void TestPeriodScripts::carryOverStatementsRun_data()
{
    // The carry-over's filtered copies select a table's whole column list,
    // unqualified, over the joins and filters below; then it resets columns
    // and copies FactormenuPrints with its own key values.
    QTest::addColumn<QString>("table");
    // With a table given, this is what follows "SELECT columns FROM dbo.table". With an empty
    // table, it is a complete statement that runs as it stands.
    QTest::addColumn<QString>("tail");
    const QString start = u"'1403/01/01'"_s;

    QTest::newRow("F_hMosavab") << u"F_hMosavab"_s << u" WHERE coalesce(Fhmo04,0)=0 OR Fhmo05>="_s + start;
    // Detail tables, each with the column that refers to Fhmo01 of the header. The select list has
    // no table names in front, so a column name shared by the detail and the header would be
    // refused as ambiguous.
    const char *mosavab[][2] = {{"F_dMosavab", "Fdmo01"}, {"F_dMosavabTaf", "Fdmt01"},
                                {"F_dMosavabBranch", "Fdmb01"}, {"F_dMosavabGroup", "Fdmg01"}};
    for (const auto &m : mosavab)
        QTest::newRow(m[0]) << QString::fromLatin1(m[0])
                            << u" INNER JOIN dbo.F_hMosavab ON (Fhmo01=%1)"_s.arg(QString::fromLatin1(m[1]));
    QTest::newRow("F_TakhfifCondition") << u"F_TakhfifCondition"_s
                                        << u" WHERE Ftkc03>="_s + start + u" ORDER BY Ftkc01 DESC LIMIT 1"_s;
    QTest::newRow("F_hKalaTakhfif") << u"F_hKalaTakhfif"_s
                                    << u" INNER JOIN dbo.F_TakhfifCondition ON (Ftkc01=Fhka38)"
                                       " WHERE coalesce(Fhka04,0)=1 AND Fhka03>="_s
                                           + start;
    // The same pattern one level down: these details hang on F_hKalaTakhfif, which in its own row
    // is joined to F_TakhfifCondition.
    const char *takhfif[][2] = {{"F_dKalaTakhfif", "Fdka01"},       {"F_dKalaTakhfifGroup", "Fdkg01"},
                                {"F_dKalaTakhfifGroupCenter", "Fdkc01"}, {"F_dKalaTakhfifTarkib", "Fdkt01"},
                                {"F_dKalaTakhfifRange", "Fdkr01"},  {"F_dKalaTakhfifReward", "Fdkw01"}};
    for (const auto &t : takhfif)
        QTest::newRow(t[0]) << QString::fromLatin1(t[0])
                            << u" INNER JOIN dbo.F_hKalaTakhfif ON (Fhka01=%1)"_s.arg(QString::fromLatin1(t[1]));
    QTest::newRow("F_Ezks") << u"F_Ezks"_s
                            << u" WHERE coalesce(Fezk27,0)=0 OR EXISTS(SELECT Fhka01 FROM dbo.F_hKalaTakhfif"
                               " INNER JOIN dbo.F_TakhfifCondition ON (Ftkc01=Fhka38)"
                               " WHERE Fhka32=Fezk01 AND coalesce(Fhka04,0)=1 AND Fhka03>="_s
                                   + start + u")"_s;
    // Table, the table it is joined to and the join condition. Branches and the F_hEzks tables
    // hang directly on F_Ezks by one column; the F_dEzks lines for goods, customers and groups
    // need two columns to find their own F_hEzks row.
    const char *ezks[][3] = {{"F_dEzksBranch", "F_Ezks", "Fdeb01=Fezk01"},
                             {"F_hEzksKala", "F_Ezks", "Fhek01=Fezk01"},
                             {"F_hEzksMoshtari", "F_Ezks", "Fhem01=Fezk01"},
                             {"F_hEzksGroup", "F_Ezks", "Fheg01=Fezk01"},
                             {"F_dEzksKala", "F_hEzksKala", "Fhek01=Fdek01 and Fhek02=Fdek02"},
                             {"F_dEzksMoshtari", "F_hEzksMoshtari", "Fhem01=Fdem01 and Fhem02=Fdem02"},
                             {"F_dEzksGroup", "F_hEzksGroup", "Fheg01=Fdeg01 and Fheg02=Fdeg02"}};
    for (const auto &e : ezks)
        QTest::newRow(e[0]) << QString::fromLatin1(e[0])
                            << u" INNER JOIN dbo.%1 ON (%2)"_s.arg(QString::fromLatin1(e[1]),
                                                                   QString::fromLatin1(e[2]));

    QTest::newRow("reset Mtafsili")
        << QString() << u"UPDATE dbo.Mtafsili SET Mtaf32=0, Mtaf33=0, Mtaf34=0, Mtaf35=0, Mtaf36=0, Mtaf37=0, Mtaf95=0"_s;
    QTest::newRow("reset Amaster") << QString() << u"UPDATE dbo.Amaster SET Amas13=0, Amas14=0"_s;
    QTest::newRow("reset HhMashmool") << QString() << u"UPDATE dbo.HhMashmool SET Hhms02="_s + start;
    QTest::newRow("reset HdMashmool") << QString() << u"UPDATE dbo.HdMashmool SET Hdms08=0"_s;
    QTest::newRow("FactormenuPrints keeps its keys")
        << QString()
        << u"INSERT INTO dbo.FactormenuPrints (Fmpr01, Fmpr02, Fmpr03, Fmpr04, Fmpr05, Fmpr06, Fmpr07, Fmpr98, Fmpr99)"
           " VALUES (41, 'A5', 'x', true, 255, 3, false, 1, '1402/01/01')"_s;
}

void TestPeriodScripts::carryOverStatementsRun()
{
    QFETCH(QString, table);
    QFETCH(QString, tail);

    QString sql = tail;
    if (!table.isEmpty()) {
        QSqlQuery cols(m_fin);
        // The column list is read from the catalog, so a column added to a script is covered
        // without a change here. An aggregate returns one row even when nothing matches, so a
        // missing table shows as an empty value and not as a missing row; the check after next()
        // catches that.
        cols.prepare(u"SELECT string_agg(attname, ',' ORDER BY attname) FROM pg_attribute"
                     " WHERE attrelid = to_regclass(?) AND attnum > 0 AND NOT attisdropped"_s);
        cols.addBindValue(QString(u"dbo."_s + table));
        QVERIFY(cols.exec() && cols.next());
        QVERIFY2(!cols.value(0).toString().isEmpty(), qPrintable(table));
        sql = u"SELECT "_s + cols.value(0).toString() + u" FROM dbo."_s + table + tail;
    }
    // The reset statements change whole tables and one row inserts a record; the transaction lets
    // cleanup take this back.
    QVERIFY(m_fin.transaction());
    QSqlQuery q(m_fin);
    // What counts is that the server accepts the statement: its names, joins and types. The rows
    // it returns are not read.
    QVERIFY2(q.exec(sql), qPrintable(sql + u"\n"_s + q.lastError().text()));
}

void TestPeriodScripts::exportQueriesReadThePeriod()
{
    // The sample rows stay in this open transaction. The queries below see them because they run
    // in the same session, and cleanup removes them.
    QVERIFY(m_fin.transaction());
    // Document 1 has Mhsa94 = 1 and document 2, a draft, has 0, so the document export must return
    // the first alone. The pay rows are one month in spring and one in autumn, which puts them on
    // either side of the second decree's start.
    const QStringList rows = {
        u"INSERT INTO dbo.Mkol (Mkol01, Mkol02, Mkol03) VALUES (1, 11, 'صندوق')"_s,
        u"INSERT INTO dbo.Mmoin (Mmoi01, Mmoi02, Mmoi03) VALUES (11, 2, 'صندوق ريالي')"_s,
        u"INSERT INTO dbo.Mtafsili (Mtaf01, Mtaf02) VALUES (100, 'شعبه مركزي')"_s,
        u"INSERT INTO dbo.Mrntafsili (Mrnt01, Mrnt02, Mrnt03) VALUES (2, 500, 'پروژه'), (3, 500, 'سطح سه')"_s,
        u"INSERT INTO dbo.Mhsanad (Mhsa01, Mhsa02, Mhsa03, Mhsa07, Mhsa94)"
        " VALUES (1, '1402/01/05', 'سند', 4, 1), (2, '1402/01/06', 'پيش نويس', 3, 0)"_s,
        u"INSERT INTO dbo.Mdsanad (Mdsa01, Mdsa08, Mdsa02, Mdsa03, Mdsa04, Mdsa09, Mdsa07, Mdsa05, Mdsa06)"
        " VALUES (1, 1, 11, 2, 100, 500, 'رديف', 1234.5, 0), (2, 1, 11, 2, 100, 500, 'x', 1, 0)"_s,
        u"INSERT INTO dbo.HtakmilPersonel (Htak01, Htak08, Htak10, Htak11, Htak12, Htak13, Htak14, Htak17, Htak18)"
        " VALUES (10, '1360/01/01', 1, 2, 3, 1, 2, 0, '1390/01/01')"_s,
        u"INSERT INTO dbo.Mtakmil (Mtak01, Mtak02, Mtak03) VALUES (10, 'احمدي', 'علي')"_s,
        u"INSERT INTO dbo.Hsemat (Hsem01, Hsem02) VALUES (4, 'كارشناس'), (5, 'مدير')"_s,
        // Two decrees, in force from 1402/01/01 and from 1402/06/01; the
        // second was issued before the first took effect.
        u"INSERT INTO dbo.Hhokm (Hhok01, Hhok02, Hhok03, Hhok04, Hhok07, Hhok09, Hhok10, Hhok22)"
        " VALUES (1, '1401/12/20', 10, '1402/01/01', 7, 9, 4, '1401/01/01'),"
        "        (2, '1401/12/25', 10, '1402/06/01', 8, 9, 5, '1402/06/01')"_s,
        u"INSERT INTO dbo.Hcompute (Hcom01, Hcom02, Hcom03, Hcom05, Hcom06, Hcom90, Hcom91) VALUES"
        " (1, 10, 303, 1, 5000000, '1402/01/01', '1402/01/31'),"
        " (1, 10, 101, 10.5, 200000, '1402/01/01', '1402/01/31'),"
        " (7, 10, 303, 1, 6000000, '1402/07/01', '1402/07/30')"_s,
    };
    for (const QString &sql : rows) {
        QSqlQuery q(m_fin);
        QVERIFY2(q.exec(sql), qPrintable(sql + u"\n"_s + q.lastError().text()));
    }

    QSqlQuery q(m_fin);
    QVERIFY2(q.exec(u"SELECT Mhsa01,Mhsa02,Mhsa07,Mhsa03,Mdsa08,Mdsa02,Mdsa03,Mdsa04,Mdsa09,Mdsa07,Mdsa05,Mdsa06,"
                    "Mkol03,Mmoi03,Mtaf02,Mrta02 FROM dbo.Mhsanad"
                    " LEFT OUTER JOIN dbo.Mdsanad ON Mdsa01=Mhsa01 LEFT OUTER JOIN dbo.Mkol ON Mkol02=Mdsa02"
                    " LEFT OUTER JOIN dbo.Mmoin ON Mmoi01=Mdsa02 AND Mmoi02=Mdsa03"
                    " LEFT OUTER JOIN dbo.Mtafsili ON Mtaf01=Mdsa04 LEFT OUTER JOIN dbo.Mrtafsili ON Mrta01=Mdsa09"
                    " WHERE Mhsa94>0 ORDER BY Mhsa01, Mdsa08"_s),
             qPrintable(q.lastError().text()));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(12).toString(), u"صندوق"_s);
    QCOMPARE(q.value(13).toString(), u"صندوق ريالي"_s);
    QCOMPARE(q.value(14).toString(), u"شعبه مركزي"_s);
    // Two Mrntafsili rows share the code 500 under levels 2 and 3. The query reads Mrtafsili,
    // which must show the level 2 entry alone; if both came through, the join would return the
    // line twice and the last next() would find a second row.
    QCOMPARE(q.value(15).toString(), u"پروژه"_s);
    QCOMPARE(q.value(10).toDouble(), 1234.5);
    QVERIFY(!q.next());

    // The person query of the personnel export over a date range: the decree
    // is the one in force on the range's last day.
    const QString person =
        u"SELECT Htak01, Mtak03, Mtak02, Hhok10, Hsem02,"
        " sum(CASE WHEN Hcom03 = 303 THEN Hcom06 END), sum(CASE WHEN Hcom03 IN (101,102,111,112) THEN Hcom05 END)"
        " FROM dbo.Hcompute LEFT OUTER JOIN dbo.HtakmilPersonel ON Htak01=Hcom02"
        " LEFT OUTER JOIN dbo.Mtakmil ON Mtak01=Htak01 LEFT OUTER JOIN dbo.Hmadrak ON Hmad01=Htak11"
        " LEFT OUTER JOIN dbo.Htahsil ON Htah01=Htak12 LEFT OUTER JOIN dbo.Hnezam ON Hnez01=Htak10"
        " LEFT OUTER JOIN dbo.Hhokm ON Hhok03=Hcom02 LEFT OUTER JOIN dbo.Hsemat ON Hsem01=Hhok10"
        " LEFT OUTER JOIN dbo.Hkhedmat ON Hkhe01=Hhok07 LEFT OUTER JOIN dbo.Hestekhdam ON Hest01=Hhok09"
        " WHERE Hcom90>=? AND Hcom91<=? AND Hhok01=dbo.LastHokm(Hcom02, ?)"
        " GROUP BY Htak01,Mtak03,Mtak02,Htak08,Htak17,Htak13,Htak14,Htak11,Hmad02,Htak12,Htah02,Hhok10,Hsem02,"
        "Hhok07,Hkhe02,Hhok22,Hhok09,Hest02,Htak18,Htak10,Hnez02 ORDER BY Htak01"_s;
    // The last day of the range, then the job level, its title and the pay total expected for it.
    struct Case
    {
        QString last;
        int level;
        QString levelTitle;
        double total;
    };
    // Up to 1402/03/31 the range takes in the first month's 5000000 and decree 1 with level 4. Up
    // to 1402/12/29 it also takes in the 6000000 of month seven, giving 11000000, and decree 2
    // with level 5 is in force. The dates are texts of fixed width, year first, so comparing them
    // as text gives the order of the days.
    for (const Case &c : {Case{u"1402/03/31"_s, 4, u"كارشناس"_s, 5000000}, Case{u"1402/12/29"_s, 5, u"مدير"_s, 11000000}}) {
        q.prepare(person);
        q.addBindValue(u"1402/01/01"_s);
        // The last day is bound twice: once as the end of the pay range and once as the day for
        // which LastHokm finds the decree.
        q.addBindValue(c.last);
        q.addBindValue(c.last);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QVERIFY2(q.next(), qPrintable(c.last));
        QCOMPARE(q.value(0).toInt(), 10);
        QCOMPARE(q.value(1).toString(), u"علي"_s);
        QCOMPARE(q.value(3).toInt(), c.level);
        QCOMPARE(q.value(4).toString(), c.levelTitle);
        QCOMPARE(q.value(5).toDouble(), c.total);
        // The 10.5 comes from the row with code 101 in the first month, which lies in both ranges,
        // so it is the same in both cases.
        QCOMPARE(q.value(6).toDouble(), 10.5);
        QVERIFY(!q.next());
    }
    // Before the first decree there is none in force.
    QVERIFY(q.exec(u"SELECT dbo.LastHokm(10, '1401/12/31'), dbo.LastHokm(10, '1402/05/31'), dbo.LastHokm(11, '1402/06/01')"_s));
    // Decree 1 starts on 1402/01/01, so the day before gives null. Decree 2 starts on 1402/06/01,
    // so the last day of month five still gives 1. Person 11 has no decree at all.
    QVERIFY(q.next());
    QVERIFY(q.value(0).isNull());
    QCOMPARE(q.value(1).toInt(), 1);
    QVERIFY(q.value(2).isNull());
}

void TestPeriodScripts::calendarFunctionsAgreeWithTheProgram()
{
    QSqlQuery q(m_fin);
    // Each day is turned into a Persian date and back again, so the two SQL functions are checked
    // against each other as well as against the program.
    QVERIFY2(q.exec(u"SELECT d::date, dbo.MiladiTOShamsi(d::date), dbo.ShamsiToMiladi(dbo.MiladiTOShamsi(d::date))"
                    "  FROM generate_series(date '1921-03-18', date '2160-03-25', interval '3 days') AS d"_s),
             qPrintable(q.lastError().text()));
    int rows = 0;
    while (q.next()) {
        const QDate day = q.value(0).toDate();
        // A null from the server reads as an empty string, so a day that neither side converts
        // compares as equal. There is then no text to turn back, and that check is skipped.
        const QString persian = q.value(1).toString();
        QCOMPARE(persian, GregorianToPersianText(day));
        if (!persian.isEmpty())
            QCOMPARE(q.value(2).toDate(), day);
        ++rows;
    }
    // The loop would pass without comparing anything if the query gave no rows. The range is 87301
    // days, which in steps of three makes 29101 rows, so 25000 shows that it was really walked
    // through.
    QVERIFY(rows > 25000);

    // Compares the leap years themselves for 401 years. The days above are three apart and can
    // step over the last day of a leap year.
    QVERIFY(q.exec(u"SELECT y, dbo.IsKabiseh(y) FROM generate_series(1300, 1700) AS y"_s));
    while (q.next())
        QCOMPARE(q.value(1).toBool(), IsPersianLeapYear(q.value(0).toInt()));

    // Texts that are no date; PadL never cuts a longer value.
    QVERIFY(q.exec(u"SELECT dbo.ShamsiToMiladi('1402/12/30') IS NULL, dbo.ShamsiToMiladi('1403/12/30'),"
                   " dbo.ShamsiToMiladi('1402/13/01') IS NULL, dbo.ShamsiToMiladi('1299/12/29') IS NULL,"
                   " dbo.ShamsiToMiladi('1402-01-01') IS NULL, dbo.PadL('7', 3), dbo.PadL('12345', 3),"
                   " dbo.PadL('7', 4, ' ')"_s));
    // 1402 is no leap year, so its month 12 has no day 30; 1403 is one, and its day 30 is 20 March
    // 2025. The other nulls are a month 13, a year before 1300 and a date written with hyphens.
    QVERIFY(q.next());
    QVERIFY(q.value(0).toBool());
    QCOMPARE(q.value(1).toDate(), QDate(2025, 3, 20));
    QVERIFY(q.value(2).toBool());
    QVERIFY(q.value(3).toBool());
    QVERIFY(q.value(4).toBool());
    // PadL fills with zeros unless another character is given: '7' to width 3 becomes 007, and
    // with a blank to width 4 it gets three blanks in front.
    QCOMPARE(q.value(5).toString(), u"007"_s);
    QCOMPARE(q.value(6).toString(), u"12345"_s);
    QCOMPARE(q.value(7).toString(), u"   7"_s);
}

void TestPeriodScripts::linkReadsCentralDb()
{
    const TestServer &server = TestServer::instance();
    QSqlQuery q(m_fin);
    QVERIFY(q.exec(u"SELECT array_to_string(srvoptions, ' ') FROM pg_foreign_server WHERE srvname = 'centraldb'"_s));
    QVERIFY(q.next());
    const QStringList options = q.value(0).toString().split(u' ');
    const QStringList expected{u"dbname=CentralDB"_s, u"host="_s + server.socketDir(),
                               u"port="_s + QString::number(server.port()), u"keep_connections=off"_s};
    // Looks for these options among those set and allows others beside them. With keep_connections
    // off, postgres_fdw closes its connection at the end of a transaction, so an idle period
    // session holds none open in CentralDB.
    for (const QString &o : expected)
        QVERIFY2(options.contains(o), qPrintable(o + u" not in "_s + options.join(u' ')));

    // The link stores no password anywhere.
    QVERIFY(q.exec(u"SELECT array_to_string(umoptions, ' ') FROM pg_user_mappings"
                   " WHERE srvname = 'centraldb' AND usename = 'public'"_s));
    QVERIFY(q.next());
    const QStringList mapping = q.value(0).toString().split(u' ');
    // password_required=false lets a role that is not a superuser use the mapping although it
    // holds no password.
    QVERIFY(mapping.contains(u"user=zolta_link"_s));
    QVERIFY(mapping.contains(u"password_required=false"_s));
    for (const QString &o : mapping)
        QVERIFY2(!o.startsWith(u"password="_s), "a password is stored");

    QVERIFY2(q.exec(u"SELECT count(*) FROM centraldb.usertool WHERE Utl01 = 140 AND Utl03 = 171"_s),
             qPrintable(q.lastError().text()));
    QVERIFY(q.next());
    // The rows that initTestCase wrote to CentralDB for users 7, 8 and 9, read here through the
    // foreign table.
    QCOMPARE(q.value(0).toInt(), 3);

    // How the creation re-points the link at another socket folder and port.
    const QString repoint = u"ALTER SERVER centraldb OPTIONS (SET host %1, SET port %2)"_s.arg(
        Pg::quoteLiteral(server.socketDir()), Pg::quoteLiteral(QString::number(server.port())));
    // The ALTER SERVER below runs outside a transaction, so cleanup cannot take it back. The guard
    // restores the link even when a check returns early; otherwise the stock control tests after
    // this one would work with a dead link. Running it a second time after a success changes
    // nothing.
    const auto restore = qScopeGuard([&] { QSqlQuery(m_fin).exec(repoint); });
    QVERIFY(q.exec(u"ALTER SERVER centraldb OPTIONS (SET host '/nonexistent-varskad-socket')"_s));
    // Has to fail, which shows that the link really uses its host option and not a connection left
    // from the query above.
    QVERIFY(!q.exec(u"SELECT count(*) FROM centraldb.usertool"_s));
    QVERIFY2(q.exec(repoint), qPrintable(q.lastError().text()));
    QVERIFY2(q.exec(u"SELECT count(*) FROM centraldb.usertool"_s), qPrintable(q.lastError().text()));
}

void TestPeriodScripts::stockControl_data()
{
    QTest::addColumn<bool>("system301");
    // The setup statements must all succeed; change is the one statement under test. An empty
    // refusal means that it must be accepted, otherwise the server's message must contain that
    // text.
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("refusal");

    // Item 5; store 1 unless said otherwise.
    const QString warehouseReceipt10 = u"INSERT INTO dbo.Ahhvl (Ahhv01, Ahhv02, Ahhv03, Ahhv04) VALUES (1, 1, '1402/01/10', 1)"_s;
    const QString warehouseLine10 = u"INSERT INTO dbo.Adhvl (Adhv01, Adhv02, Adhv03, Adhv04) VALUES (1, 1, 5, 10)"_s;
    const QString receipt = u"INSERT INTO dbo.F_hSodor (Fhso01, Fhso02, Fhso03, Fhso04) VALUES (1, 1, '1402/01/10', 1)"_s;
    // Setup lines carry user 8, who lacks the right, so the stock control does not refuse them
    // while the starting position is being built.
    const auto receiptLine = [](int quantity) {
        return u"INSERT INTO dbo.F_dSodor (Fdso01, Fdso02, Fdso03, Fdso04, Fdso98) VALUES (1, 1, 5, %1, %2)"_s.arg(
            quantity).arg(kUserOff);
    };
    const auto sale = [](int store, const QString &date) {
        return u"INSERT INTO dbo.F_hfactor (Fhfa01, Fhfa02, Fhfa03, Fhfa04) VALUES (1, %1, '%2', 1)"_s.arg(store).arg(
            date);
    };
    const auto saleLine = [](int quantity, int user) {
        return u"INSERT INTO dbo.F_dfactor (Fdfa01, Fdfa02, Fdfa03, Fdfa04, Fdfa98) VALUES (1, 1, 5, %1, %2)"_s.arg(
            quantity).arg(user);
    };
    // Ten pieces of item 5 received into store 1, and the header of a later sale; the rows below
    // add the sale's line.
    const QStringList warehouse{warehouseReceipt10, warehouseLine10, sale(1, u"1402/02/01"_s)};

    // 10 received less 12 sold leaves -2, and user 7 holds the right that turns the control on.
    QTest::newRow("sale beyond the warehouse stock, control on")
        << false << warehouse << saleLine(12, kUserOn) << kNegative;
    QTest::newRow("sale beyond the warehouse stock, control off")
        << false << warehouse << saleLine(12, kUserOff) << QString();
    QTest::newRow("a right copied from another user is no right")
        << false << warehouse << saleLine(12, kUserCopied) << QString();
    // 10 less 10 leaves 0, which is not negative: the last piece can be sold.
    QTest::newRow("sale within the warehouse stock")
        << false << warehouse << saleLine(10, kUserOn) << QString();

    const QStringList receiptThenSale{receipt, receiptLine(10), sale(1, u"1402/02/01"_s), saleLine(8, kUserOff)};
    // The receipt itself stays positive at 5, but the later sale of 8 would leave -3. That is why
    // the refusal is the message about other sheets. The user is set in the same UPDATE, as the
    // control goes by the user on the changed line.
    QTest::newRow("an earlier receipt lowered below a later sale, control on")
        << false << receiptThenSale << u"UPDATE dbo.F_dSodor SET Fdso04 = 5, Fdso98 = %1"_s.arg(kUserOn)
        << kNegativeLater;
    QTest::newRow("an earlier receipt lowered below a later sale, control off")
        << false << receiptThenSale << u"UPDATE dbo.F_dSodor SET Fdso04 = 5, Fdso98 = %1"_s.arg(kUserOff)
        << QString();

    // Store 1 receives 10 and loads 6 into store 2, the car, which sells 4. Without the load,
    // store 2 would stand at -4. A DELETE brings no new values, so user 7, who has the control on,
    // is already set on the load line during setup.
    QTest::newRow("a load taken back after the car sold from it")
        << false
        << QStringList{receipt, receiptLine(10),
                       u"INSERT INTO dbo.F_hBarSodor (Fhbs01, Fhbs02, Fhbs03, Fhbs04) VALUES (1, 1, '1402/02/01', 2)"_s,
                       u"INSERT INTO dbo.F_dBarSodor (Fdbs01, Fdbs02, Fdbs03, Fdbs04, Fdbs98) VALUES (1, 1, 5, 6, %1)"_s
                           .arg(kUserOn),
                       sale(2, u"1402/02/05"_s), saleLine(4, kUserOff)}
        << u"DELETE FROM dbo.F_dBarSodor"_s << kNegativeLater;

    // 3 in stock and an order for 4 leave -1. No sale exists, so this shows that open orders count
    // against the stock.
    QTest::newRow("an open order beyond the stock")
        << false
        << QStringList{receipt, receiptLine(3),
                       u"INSERT INTO dbo.F_hSefareshSeller (Fhss01, Fhss02, Fhss03, Fhss04) VALUES (1, 1, '1402/02/01', 0)"_s}
        << u"INSERT INTO dbo.F_dSefareshSeller (Fdss01, Fdss02, Fdss03, Fdss04, Fdss98) VALUES (1, 1, 5, 4, %1)"_s.arg(
               kUserOn)
        << kNegative;

    // Runs in the system 301 database, where 3 received less 5 sold gives -2 from the distribution
    // tables alone.
    QTest::newRow("a database without warehouse tables")
        << true << QStringList{receipt, receiptLine(3), sale(1, u"1402/02/01"_s)} << saleLine(5, kUserOn)
        << kNegative;
}

void TestPeriodScripts::stockControl()
{
    QFETCH(bool, system301);
    QFETCH(QStringList, setup);
    QFETCH(QString, change);
    QFETCH(QString, refusal);

    QSqlDatabase db = system301 ? m_301 : m_fin;
    // The rows use the same document numbers over and over, so each must start without the sample
    // data of the one before. A refused change also leaves the transaction failed, and cleanup's
    // rollback clears that too.
    QVERIFY(db.transaction());
    QSqlQuery q(db);
    for (const QString &sql : setup)
        QVERIFY2(q.exec(sql), qPrintable(sql + u"\n"_s + q.lastError().text()));

    const bool done = q.exec(change);
    if (refusal.isEmpty()) {
        QVERIFY2(done, qPrintable(q.lastError().text()));
    } else {
        QVERIFY2(!done, "the change was not refused");
        // P0001 is the code of an error raised by a procedure's own RAISE. It tells the stock
        // control's refusal from other failures, such as a wrong column name or a broken link.
        QCOMPARE(Pg::sqlState(q.lastError()), u"P0001"_s);
        QVERIFY2(q.lastError().databaseText().contains(refusal), qPrintable(q.lastError().databaseText()));
    }
}

void TestPeriodScripts::lockProcedureLocksByKey()
{
    QSqlQuery setup(m_fin);
    // Runs before the transaction, so the rows are committed and the other session can see them.
    // ON CONFLICT lets the test run again on rows that are already there.
    QVERIFY(setup.exec(u"INSERT INTO dbo.Msath VALUES (2, 'تفصيلي2') ON CONFLICT DO NOTHING"_s));
    QVERIFY(setup.exec(u"INSERT INTO dbo.Mmoin (Mmoi01, Mmoi02, Mmoi03) VALUES (1, 2, 'x') ON CONFLICT DO NOTHING"_s));
    QSqlQuery other(m_finOther);
    QVERIFY(other.exec(u"SHOW lock_timeout"_s) && other.next());
    // Kept to compare later: a lock procedure that shortens the time-out for its own wait must not
    // leave the session with the short value.
    const QString sessionTimeout = other.value(0).toString();

    QVERIFY(m_fin.transaction());
    // The procedure returns its result as a row: true when the record was found and locked. The
    // lock belongs to the open transaction, so m_fin holds it until cleanup.
    QSqlQuery q = exec(m_fin, u"CALL dbo.Lock_Mali('Msath', '2')"_s);
    QVERIFY(q.next());
    QVERIFY(q.value(0).toBool());

    // The second editor fails at once; the time-out ends with the call.
    QVERIFY(m_finOther.transaction());
    // Another procedure and another spelling of the table's name, yet the same record: the
    // conflict lies on the row itself. 55P03 is the server's code for a lock that could not be
    // had.
    QVERIFY(!other.exec(u"CALL dbo.Lock_Sala('MSATH', '2')"_s));
    QCOMPARE(Pg::sqlState(other.lastError()), u"55P03"_s);
    // After the error the transaction accepts no further statements, so it must end before SHOW
    // can run.
    QVERIFY(m_finOther.rollback());
    QVERIFY(other.exec(u"SHOW lock_timeout"_s) && other.next());
    QCOMPARE(other.value(0).toString(), sessionTimeout);

    // There is no record 3, and that is reported as false and not as an error.
    QVERIFY(other.exec(u"CALL dbo.Lock_Mali('Msath', '3')"_s) && other.next());
    QVERIFY(!other.value(0).toBool());
    // Mmoin has a key of two columns, so two key values are passed. The first session holds a row
    // of Msath, which does not stand in the way here.
    QVERIFY2(other.exec(u"CALL dbo.Lock_Anbar('Mmoin', '1', '2')"_s) && other.next(),
             qPrintable(other.lastError().text()));
    QVERIFY(other.value(0).toBool());
}

// Table name and key are expected to be taken as plain values. A name with extra text is then a
// table that does not exist, code 42P01, and a key with extra text is no valid number, code 22P02.
void TestPeriodScripts::lockProcedureBindsItsArguments_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("sqlState");

    QTest::newRow("statement after the name") << u"Msath; DROP TABLE dbo.GKind; --"_s << u"2"_s << u"42P01"_s;
    QTest::newRow("quote in the name") << u"Msath\" WHERE true; DROP TABLE dbo.GKind; --"_s << u"2"_s << u"42P01"_s;
    // The dot must not lead into another schema: the answer is the same as for a table that does
    // not exist.
    QTest::newRow("another schema") << u"pg_catalog.pg_authid"_s << u"1"_s << u"42P01"_s;
    QTest::newRow("condition in the key") << u"Msath"_s << u"2 OR true"_s << u"22P02"_s;
    QTest::newRow("statement in the key") << u"Msath"_s << u"2); DROP TABLE dbo.GKind; --"_s << u"22P02"_s;
}

void TestPeriodScripts::lockProcedureBindsItsArguments()
{
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(QString, sqlState);

    QSqlQuery q(m_fin);
    // quoteLiteral keeps the outer statement whole, so the procedure receives the odd text
    // character for character and has to deal with it itself.
    QVERIFY(!q.exec(u"CALL dbo.Lock_Mali(%1, %2)"_s.arg(Pg::quoteLiteral(table), Pg::quoteLiteral(key))));
    QCOMPARE(Pg::sqlState(q.lastError()), sqlState);
    // The error code alone would not show whether the DROP TABLE inside the argument had run, so
    // the test also looks for GKind.
    QVERIFY(q.exec(u"SELECT to_regclass('dbo.gkind') IS NOT NULL"_s) && q.next());
    QVERIFY(q.value(0).toBool());
}

void TestPeriodScripts::rpStoredProcedureRunsAsTheCaller()
{
    QString out;
    // Set up through psql in a session of its own, so it is committed before the role is used.
    // Roles belong to the whole server and not to one database, hence the test for an existing
    // one. The clerk gets rights on Msath and none on GKind; row 9 is removed so that the INSERT
    // below can be repeated.
    QVERIFY2(TestServer::instance().psql(
                 kFinancialDb,
                 u"DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'period_clerk') THEN"
                 " CREATE ROLE period_clerk NOLOGIN; END IF; END $$;\n"
                 "GRANT USAGE ON SCHEMA dbo TO period_clerk;\n"
                 "GRANT SELECT, INSERT, UPDATE ON dbo.Msath TO period_clerk;\n"
                 "DELETE FROM dbo.Msath WHERE Msat01 = 9;\n"_s,
                 &out),
             qPrintable(out));

    QSqlQuery q(m_fin);
    QVERIFY(q.exec(u"SET ROLE period_clerk"_s));
    // The procedure's owner may write GKind; the caller may not.
    QVERIFY(!q.exec(u"CALL dbo.Rp_StoredProcedure('INSERT INTO dbo.GKind VALUES (77)')"_s));
    // 42501 means that the privilege is missing: the statement ran with the rights of the role set
    // in the session.
    QCOMPARE(Pg::sqlState(q.lastError()), u"42501"_s);
    // current_user is evaluated inside the procedure and stored in Msat02. Reading period_clerk
    // back shows whose rights were in force while the statement ran.
    QVERIFY2(q.exec(u"CALL dbo.Rp_StoredProcedure('INSERT INTO dbo.Msath VALUES (9, current_user)')"_s),
             qPrintable(q.lastError().text()));
    QVERIFY(q.exec(u"RESET ROLE"_s));
    QVERIFY(q.exec(u"SELECT Msat02 FROM dbo.Msath WHERE Msat01 = 9"_s) && q.next());
    QCOMPARE(q.value(0).toString(), u"period_clerk"_s);

    // The statement waits no longer than 1 ms for a lock.
    QVERIFY(m_finOther.transaction());
    QSqlQuery holder(m_finOther);
    // The second session keeps row 9 locked in its open transaction, so the UPDATE below has to
    // wait for it.
    QVERIFY(holder.exec(u"SELECT * FROM dbo.Msath WHERE Msat01 = 9 FOR UPDATE"_s));
    // The quotes around y are doubled because the whole statement is itself a quoted text.
    QVERIFY(!q.exec(u"CALL dbo.Rp_StoredProcedure('UPDATE dbo.Msath SET Msat02 = ''y'' WHERE Msat01 = 9')"_s));
    QCOMPARE(Pg::sqlState(q.lastError()), u"55P03"_s);
    QVERIFY(m_finOther.rollback());
}

// Starts the tests with a QCoreApplication, so no display is needed. The generated file is
// included below because the class with Q_OBJECT stands in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPeriodScripts)
#include "tst_periodscripts.moc"
