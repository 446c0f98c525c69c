/*
 * Runs the set-up command as a child process against a test PostgreSQL server and judges it by its
 * exit code, its two output streams, the files left in the program folder, the rows in CentralDB
 * and the server's own rule files. A test starts from a standard list of arguments, changes it
 * where needed, runs the command and then reads the results back through SQL, psql or the
 * program's own file readers. The tests share one server, and what one run of the command leaves
 * there is the starting point of the next, so their order counts. Tests that damage the server's
 * files or the link role put them back through a scope guard.
 */
#include "platform/persiantext.h"
#include "platform/pgconnection.h"
#include "recordingmessenger.h"
#include "base/configfiles.h"
#include "base/installsettings.h"
#include "testserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Holds a blank and a punctuation mark, so a reader that cut the line at a blank would store
// another password code than the one compared below.
const QString AdminPassword = u"Adm!n-Pass 7"_s;
// Compared field by field through tokens(), so the blanks that align the columns in pg_hba.conf do
// not matter.
const QString LinkRule = u"local all zolta_link peer map=varskad_link"_s;
const QString LinkRefusal = u"host all zolta_link all reject"_s;

// The exit code stays -1 when the program could not be started or crashed, which matches none of
// the codes the tests expect (0 to 3).
struct SetupRun
{
    int exitCode = -1;
    QString out;
    QString err;
    QString all() const { return out + err; }
};

QString setupProgram()
{
    // Without VARSKAD_BINARY_DIR the path starts at /tools; initTestCase() then stops with that
    // path in its message.
    return qEnvironmentVariable("VARSKAD_BINARY_DIR") + u"/tools/varskad-setup"_s;
}

// Feeds input to the command and collects its two streams separately. QProcess buffers both while
// waiting, so a long output on one of them cannot block the child.
SetupRun runSetup(const QStringList &args, const QByteArray &input = {})
{
    SetupRun run;
    QProcess p;
    p.start(setupProgram(), args);
    if (!p.waitForStarted(10000)) {
        run.err = p.errorString();
        return run;
    }
    p.write(input);
    // Closing the channel gives the child an end of file after the input. With empty input a read
    // finds no line at once instead of waiting for one.
    p.closeWriteChannel();
    p.waitForFinished(180000);
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitStatus() == QProcess::NormalExit)
        run.exitCode = p.exitCode();
    return run;
}

// WriteOnly cuts an existing file to nothing first, which the test of varskad.ini uses to replace
// the whole file. An empty text counts as written.
bool writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
}

// Splits at runs of blanks or tabs: "local  all   zolta_link" gives three fields. An empty line
// gives an empty list.
QStringList tokens(const QString &line)
{
    static const QRegularExpression blanks(u"\\s+"_s);
    return line.trimmed().split(blanks, Qt::SkipEmptyParts);
}

// A text that ends in a line break gives one more, empty, element: "a\nb\n" becomes a, b and an
// empty string. A file that cannot be opened gives no lines at all.
QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n');
}

// A line counts only when all its fields match, so a rule behind a comment sign or with one more
// option is not counted.
int countLine(const QStringList &lines, const QString &wanted)
{
    int n = 0;
    for (const QString &line : lines)
        n += tokens(line) == tokens(wanted) ? 1 : 0;
    return n;
}

// Returns the first column of each row as text. A failing query only warns and gives an empty
// list, so a caller that compares two results must also make sure they hold something.
QStringList column(const QSqlDatabase &db, const QString &sql)
{
    QStringList values;
    QSqlQuery q(db);
    if (!q.exec(sql))
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    while (q.next())
        values << q.value(0).toString();
    return values;
}

// What the scripts make, as a comparable list.
QStringList catalogueShape(const QSqlDatabase &db)
{
    // The server's own schemas are left out of each listing. ORDER BY makes the lists comparable
    // element by element, as the server promises no order of its own.
    const QString userSchemas = u"NOT IN ('pg_catalog', 'information_schema', 'pg_toast')"_s;
    return column(db, u"SELECT table_schema || '.' || table_name || '.' || column_name || ':' || data_type "
                      "FROM information_schema.columns WHERE table_schema "_s + userSchemas + u" ORDER BY 1"_s)
           + column(db, u"SELECT indexdef FROM pg_indexes WHERE schemaname "_s + userSchemas + u" ORDER BY 1"_s)
           + column(db, u"SELECT routine_schema || '.' || routine_name || ':' || routine_type "
                        "FROM information_schema.routines WHERE routine_schema "_s + userSchemas + u" ORDER BY 1"_s)
           + column(db, u"SELECT 'Systems ' || count(*) FROM Systems UNION ALL "
                        "SELECT 'Menues ' || count(*) FROM Menues"_s);
}

} // namespace

// Qt Test runs the slots in the order they are declared here, and each _data function before its
// test. Moving a slot changes the state in which the following ones find the server.
class TestSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusesBadInput_data();
    void refusesBadInput();
    // Has to be the first run that succeeds: it expects the command to add rules and make the
    // server reload them, which happens only while they are missing.
    void setsUpExistingCatalogueOnce();
    // Drops the database and with it the users of the test before. Roles and rule files belong to
    // the whole server and outlast this.
    void createsCatalogueFromScratch();
    void refusesUnsafeServerFiles_data();
    void refusesUnsafeServerFiles();
    // From here on the tests alter zolta_link by name, so the role must already exist.
    void refusesLinkRoleWithMoreRights_data();
    void refusesLinkRoleWithMoreRights();
    void takesPasswordAndSettingsOfLinkRole();

private:
    QStringList baseArgs(const QString &folder, const QString &adminLogin) const;
    void checkNoSecret(const SetupRun &run) const;

    // Kept apart from the program folders, so that a test can demand that a refused run leaves its
    // program folder empty.
    QTemporaryDir m_secrets;
    QString m_passwordFile;
    QString m_wrongPasswordFile;
    QString m_adminPasswordFile;
};

void TestSetup::initTestCase()
{
    REQUIRE_TEST_SERVER();
    // A failure in initTestCase() keeps the other tests from running, so a program that was not
    // built is reported once, by its path.
    QVERIFY2(QFileInfo(setupProgram()).isExecutable(), qPrintable(setupProgram()));
    QVERIFY(m_secrets.isValid());
    m_passwordFile = m_secrets.filePath(u"server-password"_s);
    m_wrongPasswordFile = m_secrets.filePath(u"wrong-password"_s);
    m_adminPasswordFile = m_secrets.filePath(u"admin-password"_s);
    // The line break at the end is not part of the password; a run with this file logs in only if
    // the command drops it.
    QVERIFY(writeFile(m_passwordFile, TestServer::instance().password() + u'\n'));
    // The wrong password contains the right one, so a message that quoted it would also be caught
    // by checkNoSecret().
    QVERIFY(writeFile(m_wrongPasswordFile, TestServer::instance().password() + u"x\n"_s));
    QVERIFY(writeFile(m_adminPasswordFile, AdminPassword + u'\n'));
}

// Each option here is followed by its value and there are no bare flags. The tests rely on that:
// they find an option with indexOf() and remove two elements.
QStringList TestSetup::baseArgs(const QString &folder, const QString &adminLogin) const
{
    const TestServer &server = TestServer::instance();
    return {u"--server"_s, server.serverNameLine(), u"--login"_s, server.login(),
            u"--password-file"_s, m_passwordFile, u"--program-folder"_s, folder,
            u"--admin-login"_s, adminLogin, u"--admin-password-file"_s, m_adminPasswordFile};
}

// QVERIFY2 returns only from this helper. The test is marked as failed, but the caller goes on
// with its next line.
void TestSetup::checkNoSecret(const SetupRun &run) const
{
    QVERIFY2(!run.all().contains(TestServer::instance().password()), "the server password was printed");
    QVERIFY2(!run.all().contains(AdminPassword), "the administrator's password was printed");
}

void TestSetup::refusesBadInput_data()
{
    // Changes to the standard arguments: an option with a value replaces it,
    // with a null value removes it; "+" adds a flag or a bare word.
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QByteArray>("input");
    // In these rows 1 stands for arguments refused, 2 for a server that does not admit the command
    // and 3 for a file or folder that cannot be used.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("sa as login id") << QStringList{u"--admin-login"_s, u"sa"_s} << QByteArray() << 1
                                    << u"\"sa\" is not allowed"_s;
    // The message must quote the bare name, so the blanks have to be cut off before the name is
    // checked.
    QTest::newRow("sa with blanks") << QStringList{u"--admin-login"_s, u" sa "_s} << QByteArray() << 1
                                    << u"\"sa\" is not allowed"_s;
    QTest::newRow("no server") << QStringList{u"--server"_s, QString()} << QByteArray() << 1
                               << u"--server is required"_s;
    QTest::newRow("bad server line") << QStringList{u"--server"_s, u"127.0.0.1\\port"_s} << QByteArray() << 1
                                     << u"is not host"_s;
    // A password typed as a bare word would land here, so the test also checks that the refusal
    // does not repeat the word.
    QTest::newRow("word on the command line") << QStringList{u"+"_s, u"Secret-Word-42"_s} << QByteArray() << 1
                                              << u"unexpected argument"_s;
    // The standard arguments already name a password file, which makes this flag the second
    // source.
    QTest::newRow("two admin password sources") << QStringList{u"+"_s, u"--generate-admin-password"_s}
                                                << QByteArray() << 1 << u"only one of"_s;
    // Two changes in one row: the null value takes the password file away, then "+" adds the flag.
    // The input is empty, so the command meets the end of its standard input.
    QTest::newRow("no line on standard input")
        << QStringList{u"--admin-password-file"_s, QString(), u"+"_s, u"--admin-password-stdin"_s} << QByteArray()
        << 1 << u"standard input holds no line"_s;
    QTest::newRow("missing program folder") << QStringList{u"--program-folder"_s, u"{missing}"_s} << QByteArray()
                                            << 3 << u"does not exist"_s;
    QTest::newRow("unreadable password file") << QStringList{u"--password-file"_s, u"{missing}/pw"_s} << QByteArray()
                                              << 3 << u"cannot read the file of the server password"_s;
    QTest::newRow("wrong server password") << QStringList{u"--password-file"_s, u"{wrong}"_s} << QByteArray() << 2
                                           << u"cannot connect to the server"_s;
}

void TestSetup::refusesBadInput()
{
    QFETCH(QStringList, changes);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    REQUIRE_TEST_SERVER();

    QTemporaryDir folder;
    const QString login = u"refused"_s;
    QStringList args = baseArgs(folder.path(), login);
    // Takes the changes in pairs. For "--admin-login", "sa" it removes "--admin-login", "refused"
    // from the standard list and appends the new pair at the end.
    for (qsizetype i = 0; i + 1 < changes.size(); i += 2) {
        QString value = changes.at(i + 1);
        // The folder is new for each row, so the rows can name a path in it only through a
        // placeholder. A null value passes through unchanged and still means removal below.
        value.replace(u"{missing}"_s, folder.filePath(u"missing"_s)).replace(u"{wrong}"_s, m_wrongPasswordFile);
        if (changes.at(i) == u"+"_s) {
            args << value;
            continue;
        }
        const qsizetype at = args.indexOf(changes.at(i));
        // A misspelt option in a row fails here, instead of leaving the standard arguments as they
        // were.
        QVERIFY(at >= 0);
        args.remove(at, 2);
        if (!value.isNull())
            args << changes.at(i) << value;
    }

    const SetupRun run = runSetup(args, input);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    checkNoSecret(run);
    QVERIFY(!run.all().contains(u"Secret-Word-42"_s));
    QVERIFY2(QDir(folder.path()).isEmpty(), "files were written");

    QSqlDatabase db = TestServer::instance().connect(u"refused"_s);
    QVERIFY(db.isOpen());
    // Compares in small letters and without trailing blanks, so a user stored as "SA" or padded to
    // the column's width would be found too.
    QCOMPARE(column(db, u"SELECT count(*) FROM Users WHERE lower(rtrim(Use09)) IN ('refused', 'sa')"_s),
             QStringList{u"0"_s});
    // Qt wants no live copy of a connection when it is removed, so the handle is emptied before
    // the close by name.
    db = QSqlDatabase();
    Pg::close(u"refused"_s);
}

void TestSetup::setsUpExistingCatalogueOnce()
{
    REQUIRE_TEST_SERVER();
    const TestServer &server = TestServer::instance();
    QTemporaryDir folder;
    const QString outPut = folder.filePath(u"Reports out"_s);
    // The Persian ye is stored as the Arabic ye, as the program stores it.
    const QString familyName = u"رضایی"_s;

    // When the server last read its configuration, as a fresh session sees it.
    const auto configLoaded = [&server] {
        QString out;
        server.psql(u"postgres"_s, u"SELECT pg_conf_load_time()::text;"_s, &out);
        return out.trimmed();
    };
    const QString loadedBefore = configLoaded();
    // An empty answer would differ from any later time, and the check for a reload would then
    // prove nothing.
    QVERIFY(!loadedBefore.isEmpty());

    int highestCode = 0;
    {
        QSqlDatabase db = server.connect(u"before"_s);
        // COALESCE turns the maximum of an empty table into 0, so the next user gets code 1.
        highestCode = column(db, u"SELECT COALESCE(MAX(Use01), 0) FROM Users"_s).value(0).toInt();
        db = QSqlDatabase();
        Pg::close(u"before"_s);
    }

    // Both secrets on standard input, the server password first.
    QStringList first = baseArgs(folder.path(), u"admin1"_s);
    // The two file options have to go before the flags are added, since each password may have
    // only one source.
    first.remove(first.indexOf(u"--password-file"_s), 2);
    first.remove(first.indexOf(u"--admin-password-file"_s), 2);
    first << u"--password-stdin"_s << u"--admin-password-stdin"_s << u"--admin-family-name"_s << familyName
          << u"--output-path"_s << outPut;
    const SetupRun run1 = runSetup(first, (server.password() + u'\n' + AdminPassword + u'\n').toUtf8());
    QVERIFY2(run1.exitCode == 0, qPrintable(run1.all()));
    checkNoSecret(run1);

    // varskad.ini: every key at the program's own default, each under a
    // comment line; the key that shows the exports is there to find.
    const QString iniPath = folder.filePath(u"varskad.ini"_s);
    const QStringList ini = fileLines(iniPath);
    QVERIFY2(ini.contains(u"CustomerProfile=0"_s), qPrintable(ini.join(u'\n')));
    int keys = 0;
    // Checks the line directly above each key. The test i > 0 also keeps at(i - 1) inside the list
    // when the first line is a key.
    for (qsizetype i = 0; i < ini.size(); ++i) {
        const QString line = ini.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'['))
            continue;
        ++keys;
        QVERIFY2(i > 0 && ini.at(i - 1).trimmed().startsWith(u';'), qPrintable(u"no comment above "_s + line));
    }
    // Without a key the loop above would have passed without checking anything.
    QVERIFY(keys > 0);
    for (const QString &section : {u"[Installation]"_s, u"[LoginCfg]"_s, u"[Commands]"_s, u"[Periods]"_s,
                                   u"[Service]"_s, u"[About]"_s})
        QVERIFY2(ini.contains(section), qPrintable(section));
    // A folder without varskad.ini yields the built-in defaults, to compare with the values read
    // from the file just written.
    QTemporaryDir bare;
    const InstallSettings written(folder.path());
    const InstallSettings missing(bare.path());
    QCOMPARE(written.customerProfile(), missing.customerProfile());
    QCOMPARE(written.decimalAmounts(), missing.decimalAmounts());
    QCOMPARE(written.backupWithPassword(), missing.backupWithPassword());
    QCOMPARE(written.toolsAccessCode(), missing.toolsAccessCode());
    // The two objects were built on different folders, so only the name of the program is
    // compared, not its path.
    QCOMPARE(QFileInfo(written.toolsProgram()).fileName(), QFileInfo(missing.toolsProgram()).fileName());
    const LoginScramble scramble = LoginScramble::fromSettings(folder.path());
    const LoginScramble defaults = LoginScramble::defaults();
    QCOMPARE(scramble.shift, defaults.shift);
    QCOMPARE(scramble.a, defaults.a);
    QCOMPARE(scramble.b, defaults.b);
    QCOMPARE(scramble.pairs, defaults.pairs);
    // The installation's own settings survive the next run.
    QVERIFY(writeFile(iniPath, u"[Installation]\nCustomerProfile=13\n"_s));
    const QString loadedAfterFirst = configLoaded();
    QVERIFY2(loadedAfterFirst != loadedBefore, "the server was not told to reload its rules");

    // Again, with the login id in other letters and another password: the user stays as made.
    QStringList second = baseArgs(folder.path(), u"ADMIN1"_s);
    // Uses the file of the server password as a handy other password. If the second run changed
    // the user, the stored code would no longer be that of AdminPassword.
    second[second.indexOf(u"--admin-password-file"_s) + 1] = m_passwordFile;
    const SetupRun run2 = runSetup(second);
    QVERIFY2(run2.exitCode == 0, qPrintable(run2.all()));
    checkNoSecret(run2);
    QVERIFY2(run2.out.contains(u"a user with this login id exists"_s), qPrintable(run2.out));
    // The whole file is compared, so a key added by the second run would show as well. The last,
    // empty element comes from the line break at the end.
    QCOMPARE(fileLines(iniPath), (QStringList{u"[Installation]"_s, u"CustomerProfile=13"_s, QString()}));
    QCOMPARE(InstallSettings(folder.path()).customerProfile(), 13);
    QCOMPARE(configLoaded(), loadedAfterFirst); // nothing to reload the second time

    QSqlDatabase db = server.connect(u"check"_s);
    QVERIFY(db.isOpen());
    QSqlQuery q(db);
    QVERIFY(q.exec(u"SELECT Use01, Use02, Use03, Use04, Use05, Use06, Use09 FROM Users "
                   "WHERE lower(rtrim(Use09)) = 'admin1'"_s));
    QVERIFY(q.next());
    // The values must be those of the first run: a code one above the old maximum, AdminPassword's
    // code and the login id in small letters, although the second run gave it in capitals.
    QCOMPARE(q.value(0).toInt(), highestCode + 1);
    QCOMPARE(q.value(1).toString(), NormalizePersian(familyName));
    QCOMPARE(q.value(2).toString(), u"admin1"_s);
    QCOMPARE(q.value(3).toInt(), PasswordCode(AdminPassword));
    QCOMPARE(q.value(4).toString(), u"admin1"_s);
    QCOMPARE(q.value(5).toInt(), 1);
    QCOMPARE(q.value(6).toString(), u"admin1"_s);
    QVERIFY2(!q.next(), "the user was made twice");
    // Admission to the program's own system is left to its first login.
    QCOMPARE(column(db, u"SELECT count(*) FROM UserSys WHERE Uss02 = %1"_s.arg(highestCode + 1)), QStringList{u"0"_s});
    // Read from pg_authid because the view pg_roles masks the password. In order: may log in, is
    // no superuser, makes no databases, makes no roles, has no password.
    QCOMPARE(column(db, u"SELECT concat_ws(',', rolcanlogin, rolsuper, rolcreatedb, rolcreaterole, "
                        "rolpassword IS NULL) FROM pg_authid WHERE rolname = 'zolta_link'"_s),
             QStringList{u"t,f,f,f,t"_s});
    // The query goes first, as it still holds a result of the connection that is closed below.
    q = QSqlQuery();
    db = QSqlDatabase();
    Pg::close(u"check"_s);

    // The program folder reads back as the program reads it.
    RecordingMessenger messenger;
    QString login;
    QString password;
    QVERIFY(ReadLoginCfg(folder.path(), login, password, messenger));
    QCOMPARE(login, server.login());
    QCOMPARE(password, server.password());
    struct stat st{};
    QCOMPARE(::stat(QFile::encodeName(folder.filePath(u"Login.cfg"_s)).constData(), &st), 0);
    // The file carries the server password, so neither the group nor others may have any right to
    // it.
    QCOMPARE(st.st_mode & 0777, 0600u);
    QCOMPARE(ReadServerName(folder.path(), messenger), server.serverNameLine());
    QString outPutPath;
    QString excelPath;
    ReadConfigCfg(folder.path(), outPutPath, excelPath);
    // The second run was given no output path, so this also shows that a missing option does not
    // reset the stored one.
    QCOMPARE(outPutPath, outPut); // given once, kept by the second run
    QCOMPARE(excelPath, folder.filePath(u"OutPut"_s));
    QVERIFY2(messenger.isEmpty(), qPrintable(messenger.describe()));

    // The link role's rule stands once, ahead of every other rule, and the
    // server admits its own account as zolta_link over the socket.
    const QStringList hba = fileLines(server.dataDir() + u"/pg_hba.conf"_s);
    // Both runs wanted this rule; a count of 1 shows that the second found it and added nothing.
    QCOMPARE(countLine(hba, LinkRule), 1);
    // PostgreSQL applies the first rule that matches a connection. A general "local all all" line
    // further up would decide before the link role's rule was reached.
    const auto firstRule = std::find_if(hba.begin(), hba.end(), [](const QString &line) {
        return !line.trimmed().isEmpty() && !line.trimmed().startsWith(u'#');
    });
    QVERIFY(firstRule != hba.end());
    QCOMPARE(tokens(*firstRule), tokens(LinkRule));
    // The link role is refused on TCP ahead of every password line.
    QCOMPARE(countLine(hba, LinkRefusal), 1);
    // The prefix also covers hostssl, hostnossl and the other TCP forms, so none of them may stand
    // ahead of the refusal.
    const auto firstTcp = std::find_if(hba.begin(), hba.end(), [](const QString &line) {
        return line.trimmed().startsWith(u"host"_s);
    });
    QVERIFY(firstTcp != hba.end());
    QCOMPARE(tokens(*firstTcp), tokens(LinkRefusal));
    const QString identLine = u"varskad_link %1 zolta_link"_s.arg(server.osUser());
    QCOMPARE(countLine(fileLines(server.dataDir() + u"/pg_ident.conf"_s), identLine), 1);

    // The folder given to -h makes psql use the socket, where the peer rule applies. -X skips a
    // personal start-up file, and -At leaves only the bare value in the output.
    QStringList psql = {TestServer::pgTool(u"psql"_s), u"-X"_s, u"-At"_s, u"-h"_s, server.socketDir(), u"-p"_s,
                        QString::number(server.port()), u"-U"_s, u"zolta_link"_s, u"-d"_s, u"CentralDB"_s,
                        u"-c"_s, u"SELECT current_user"_s};
    // Peer authentication goes by the operating system account of the client, so a test run as
    // root has to change to the server's account first.
    if (::geteuid() == 0)
        psql = QStringList{u"runuser"_s, u"-u"_s, server.osUser(), u"--"_s} + psql;
    QProcess link;
    // The other account may have no access to the folder the test was started in.
    link.setWorkingDirectory(u"/tmp"_s);
    link.setProcessChannelMode(QProcess::MergedChannels);
    link.start(psql.first(), psql.mid(1));
    QVERIFY(link.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(link.readAll()).trimmed(), u"zolta_link"_s);
}

void TestSetup::createsCatalogueFromScratch()
{
    REQUIRE_TEST_SERVER();
    const TestServer &server = TestServer::instance();
    {
        // A database cannot be dropped from a session connected to it, so this one goes to
        // postgres.
        QSqlDatabase db = server.connect(u"drop"_s, u"postgres"_s);
        QVERIFY(db.isOpen());
        QSqlQuery q(db);
        // DROP DATABASE fails while other sessions are open on it. The condition on the pid spares
        // the session that runs the query.
        QVERIFY(q.exec(u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                       "WHERE datname = 'CentralDB' AND pid <> pg_backend_pid()"_s));
        // The quotes keep the capitals; without them the server would look for centraldb.
        QVERIFY2(q.exec(u"DROP DATABASE \"CentralDB\""_s), qPrintable(q.lastError().text()));
        q = QSqlQuery();
        db = QSqlDatabase();
        Pg::close(u"drop"_s);
    }

    QTemporaryDir folder;
    QStringList args = baseArgs(folder.path(), u"first"_s);
    args.remove(args.indexOf(u"--password-file"_s), 2);
    args.remove(args.indexOf(u"--admin-password-file"_s), 2);
    args << u"--password-stdin"_s << u"--generate-admin-password"_s;
    // Only the server password is sent, as the administrator's is generated by the command itself.
    const SetupRun run = runSetup(args, (server.password() + u'\n').toUtf8());
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    checkNoSecret(run);
    QVERIFY2(run.out.contains(u"database CentralDB: created"_s), qPrintable(run.out));

    static const QRegularExpression printed(u"administrator password: (\\S+)"_s);
    const QRegularExpressionMatch match = printed.match(run.out);
    QVERIFY2(match.hasMatch(), qPrintable(run.out));
    const QString generated = match.captured(1);
    QVERIFY(generated.size() >= 16);
    // Counts over both streams together, so a copy in the error output would show as a second one.
    QCOMPARE(run.all().count(generated), 1);

    QSqlDatabase fresh = server.connect(u"fresh"_s);
    QSqlDatabase pristine = server.connect(u"pristine"_s, u"CentralDB_template"_s);
    QVERIFY(fresh.isOpen() && pristine.isOpen());
    const QStringList shape = catalogueShape(fresh);
    // Two names that must be present keep the comparison below from passing on two empty lists,
    // which is what failed queries would give. Unquoted names are stored in small letters, hence
    // users.use09.
    QVERIFY(shape.contains(u"public.users.use09:character varying"_s));
    QVERIFY(shape.contains(u"public.rightcode:FUNCTION"_s));
    QCOMPARE(shape, catalogueShape(pristine));
    QCOMPARE(column(fresh, u"SELECT count(*) FROM Systems WHERE Sys01 = 100"_s), QStringList{u"1"_s});
    // The new table holds a single user, with code 1 as the first after 0, and the code stored is
    // that of the password just printed.
    QCOMPARE(column(fresh, u"SELECT concat_ws(',', Use01, Use04, Use06, Use09) FROM Users"_s),
             QStringList{u"1,%1,1,first"_s.arg(PasswordCode(generated))});
    fresh = QSqlDatabase();
    pristine = QSqlDatabase();
    Pg::close(u"fresh"_s);
    Pg::close(u"pristine"_s);
}

void TestSetup::refusesUnsafeServerFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind"); // link: a symbolic link to another file; foreign: another owner
    QTest::addColumn<QString>("expected");

    QTest::newRow("pg_hba.conf a link") << u"pg_hba.conf"_s << u"link"_s << u"symbolic link"_s;
    QTest::newRow("pg_ident.conf a link") << u"pg_ident.conf"_s << u"link"_s << u"symbolic link"_s;
    QTest::newRow("pg_hba.conf of another owner") << u"pg_hba.conf"_s << u"foreign"_s
                                                   << u"does not belong to the server's account"_s;
}

// Run as root, the command would write wherever a link in the server's
// folder leads, or into a file someone else owns: it refuses both and
// writes nothing.
void TestSetup::refusesUnsafeServerFiles()
{
    REQUIRE_TEST_SERVER();
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    if (kind == u"foreign"_s && ::geteuid() != 0)
        QSKIP("only root can give a file to another owner");

    const TestServer &server = TestServer::instance();
    const QString path = server.dataDir() + u'/' + file;
    const QString kept = path + u".kept"_s;
    // The running server has read its rules already and looks at the file again only on a reload,
    // so it can be moved aside for a while.
    QVERIFY(QFile::rename(path, kept));
    // Also runs when a check fails and returns early. It is set only once the rename has worked,
    // as it would otherwise delete the server's only copy. The removal comes first because
    // QFile::rename() does not replace an existing file.
    const auto restore = qScopeGuard([&] {
        QFile::remove(path);
        QFile::rename(kept, path);
    });

    // A file without the link's lines, so that the command would add them.
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(u"victim"_s);
    const QByteArray victimText = "# not the server's file\n";
    QVERIFY(writeFile(victim, QString::fromUtf8(victimText)));
    if (kind == u"link"_s) {
        QVERIFY(QFile::link(victim, path));
    } else {
        QVERIFY(writeFile(path, QString::fromUtf8(victimText)));
        const passwd *root = ::getpwnam("root");
        QVERIFY(root);
        // PostgreSQL does not run as root, so a file of root's is sure to belong to another
        // account than the server's.
        QCOMPARE(::chown(QFile::encodeName(path).constData(), root->pw_uid, root->pw_gid), 0);
    }

    QTemporaryDir folder;
    const SetupRun run = runSetup(baseArgs(folder.path(), u"admin1"_s));
    QVERIFY2(run.exitCode == 3, qPrintable(run.all()));
    QVERIFY2(run.err.contains(expected), qPrintable(run.all()));
    QVERIFY2(run.err.contains(path), qPrintable(run.all()));
    // For a link the file it points to is what could have been changed; for the other kind it is
    // the file in the server's folder itself.
    QFile written(kind == u"link"_s ? victim : path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), victimText);
}

void TestSetup::refusesLinkRoleWithMoreRights_data()
{
    QTest::addColumn<QString>("give");
    // Each row must undo exactly what it gave: the role is shared by the whole server, and the
    // next test needs a run that succeeds.
    QTest::addColumn<QString>("takeBack");
    QTest::addColumn<QString>("expected");

    QTest::newRow("member of pg_read_all_data") << u"GRANT pg_read_all_data TO zolta_link"_s
                                               << u"REVOKE pg_read_all_data FROM zolta_link"_s
                                               << u"membership of pg_read_all_data"_s;
    QTest::newRow("CREATEDB") << u"ALTER ROLE zolta_link CREATEDB"_s << u"ALTER ROLE zolta_link NOCREATEDB"_s
                              << u"CREATEDB"_s;
}

// The link role connects without a password: a role that can do more than
// log in is refused with what it has, and left as it was found.
void TestSetup::refusesLinkRoleWithMoreRights()
{
    REQUIRE_TEST_SERVER();
    QFETCH(QString, give);
    QFETCH(QString, takeBack);
    QFETCH(QString, expected);

    const TestServer &server = TestServer::instance();
    QString out;
    QVERIFY2(server.psql(u"postgres"_s, give + u";\n"_s, &out), qPrintable(out));
    const auto restore = qScopeGuard([&] { server.psql(u"postgres"_s, takeBack + u";\n"_s); });
    // Covers what either row changes, plus the password. With CREATEDB given and no password set
    // it reads "t,t,f" before the run and must read the same after it.
    const QString state = u"SELECT concat_ws(',', rolcreatedb, rolpassword IS NULL, "
                          "pg_has_role('zolta_link', 'pg_read_all_data', 'MEMBER')) "
                          "FROM pg_authid WHERE rolname = 'zolta_link';\n"_s;
    QString before;
    QVERIFY(server.psql(u"postgres"_s, state, &before));

    QTemporaryDir folder;
    const SetupRun run = runSetup(baseArgs(folder.path(), u"admin1"_s));
    QVERIFY2(run.exitCode == 2, qPrintable(run.all()));
    QVERIFY2(run.err.contains(u"zolta_link"_s) && run.err.contains(expected), qPrintable(run.all()));
    checkNoSecret(run);
    QString after;
    QVERIFY(server.psql(u"postgres"_s, state, &after));
    QCOMPARE(after, before);
    // The refusal has to come before the login is stored in the program folder.
    QVERIFY(!QFileInfo::exists(folder.filePath(u"Login.cfg"_s)));
}

// A password and settings on the link role (as a period's code running as
// it once could give it) are taken away, and the set-up goes on.
void TestSetup::takesPasswordAndSettingsOfLinkRole()
{
    REQUIRE_TEST_SERVER();
    const TestServer &server = TestServer::instance();
    QString out;
    // The second and third statement make separate entries, one for all databases and one for
    // CentralDB alone, so taking away only the general settings would leave the other.
    QVERIFY2(server.psql(u"postgres"_s,
                         u"ALTER ROLE zolta_link PASSWORD 'Link-pass-1';\n"
                         "ALTER ROLE zolta_link SET statement_timeout = '1ms';\n"
                         "ALTER ROLE zolta_link IN DATABASE \"CentralDB\" SET work_mem = '64kB';\n"_s,
                         &out),
             qPrintable(out));
    // Needed if the run stops halfway: RESET ALL without a database does not touch the settings
    // for CentralDB, hence the third statement.
    const auto restore = qScopeGuard([&] {
        server.psql(u"postgres"_s, u"ALTER ROLE zolta_link PASSWORD NULL; ALTER ROLE zolta_link RESET ALL;"
                                   " ALTER ROLE zolta_link IN DATABASE \"CentralDB\" RESET ALL;\n"_s);
    });

    QTemporaryDir folder;
    const SetupRun run = runSetup(baseArgs(folder.path(), u"admin1"_s));
    QVERIFY2(run.exitCode == 0, qPrintable(run.all()));
    QVERIFY2(run.out.contains(u"had a password"_s) && run.out.contains(u"had settings"_s), qPrintable(run.all()));
    checkNoSecret(run);
    // The inner count takes in both kinds of settings, for all databases and for a single one. It
    // has to fall from 2 to 0, while the role can still log in.
    QVERIFY(server.psql(u"postgres"_s,
                        u"SELECT concat_ws(',', a.rolcanlogin, a.rolpassword IS NULL, "
                        "(SELECT count(*) FROM pg_db_role_setting s WHERE s.setrole = a.oid)) "
                        "FROM pg_authid a WHERE a.rolname = 'zolta_link';\n"_s,
                        &out));
    QCOMPARE(out.trimmed(), u"t,t,0"_s);
}

// Makes a QCoreApplication, enough for processes and SQL, so the tests run without a display. The
// moc include must follow because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSetup)
#include "tst_setup.moc"
