// The start-up modes, run as the real program: the single-instance lock, the
// "Zip_File" copies and the relaunch of the resident instance. Each start gets
// its own runtime folder and program folder.
#include "testserver.h"

#include "platform/keyboardlayout.h"
#include "app/exitcodes.h"
#include "app/startoptions.h"
#include "base/configfiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

// The tests look for this text in the program's standard error, some for its presence and some for
// its absence. The absence checks prove something only while it matches the program's own wording
// letter for letter.
const QString kAlreadyRunning = u"برنامه در حال اجرا مي باشد!"_s;
// Default lock name for lockOwner. A resident without an icon holds a lock of a different name,
// which relaunchFromFolderWithBlanks passes explicitly.
const QString kLockName = u"varskad-My_Unique_Application_Mutex_Name.lock"_s;
const QString kZipComment = u"ZOLTA DATA BACKUP FOR SERVER"_s;
constexpr int kWaitMs = 60000; // a bound for waiting on another process, not a speed check

// Without VARSKAD_BINARY_DIR the path becomes "/src/varskad"; initTestCase checks that the result
// is executable, so a wrong environment stops the run there and not in some later start.
QString builtProgram()
{
    return qEnvironmentVariable("VARSKAD_BINARY_DIR") + u"/src/varskad"_s;
}

// A program folder of its own: the configuration of the test server and the
// program itself (a hard link, so /proc shows this path).
bool makeProgramFolder(const QString &folder)
{
    if (!QDir().mkpath(folder) || !TestServer::instance().writeProgramFolder(folder))
        return false;
    const QString target = QDir(folder).filePath(u"varskad"_s);
    // A symbolic link would not do: /proc/<pid>/exe resolves it to the built file, and
    // processesOf, which compares that path with the one in this folder, would find nothing.
    if (::link(QFile::encodeName(builtProgram()).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    // Hard links cannot cross file systems, so a temporary folder on another one gets a real copy.
    // The permissions are taken over as well, because the copy must be executable.
    return QFile::copy(builtProgram(), target)
           && QFile::setPermissions(target, QFile::permissions(builtProgram()));
}

// The exit code stays -1 when the process could not be started, did not end within kWaitMs or was
// ended by a signal, so a comparison with a real status then fails.
struct Run
{
    int exitCode = -1;
    QString standardError;
};

// One run of the real program. The environment is fixed in the constructor, so variables changed
// with qputenv reach only objects made afterwards. A failed QVERIFY returns from the test early;
// the destructor then still ends the process, so it cannot hold a lock or a server session into
// the next test.
class Program
{
public:
    // withDisplay: the offscreen platform; without it no display at all.
    Program(const QString &folder, const QString &runtime, bool withDisplay)
        : m_program(QDir(folder).filePath(u"varskad"_s))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Taking out the display variables of whoever runs the tests keeps windows off a real
        // desktop. Without the offscreen platform a start that gets past the lock is expected to
        // end with ExitCode::NoDisplay.
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        if (withDisplay)
            env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        else
            env.remove(u"QT_QPA_PLATFORM"_s);
        // The lock file is looked for in this folder, so two Program objects compete for one lock
        // exactly when they are given the same runtime. The configuration home lies below it,
        // which keeps the user's own settings out of the test.
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        env.insert(u"XDG_CONFIG_HOME"_s, runtime + u"/config"_s);
        m_process.setProcessEnvironment(env);
        m_process.setProgram(m_program);
        // With "/" as the working directory, a relative look-up of ServerName.txt or Login.cfg
        // would not hit the program folder, so the program has to find its files in another way.
        m_process.setWorkingDirectory(u"/"_s);
    }
    ~Program() { kill(); }

    bool start(const QStringList &arguments = {})
    {
        m_process.setArguments(arguments);
        m_process.start();
        // True means only that the process exists, not that it has taken its lock or shown
        // anything; tests that depend on the lock poll lockOwner afterwards.
        return m_process.waitForStarted(kWaitMs);
    }
    // Blocks until the process ends or kWaitMs has passed. Standard error is collected after the
    // wait, so the text includes what was written just before the end. After a timeout the process
    // is still running and is left to the destructor.
    Run finish()
    {
        Run run;
        if (m_process.waitForFinished(kWaitMs) && m_process.exitStatus() == QProcess::NormalExit)
            run.exitCode = m_process.exitCode();
        run.standardError = stderrText();
        return run;
    }
    Run run(const QStringList &arguments)
    {
        // A failed start gives the default Run, with -1 and no text, and skips the wait.
        if (!start(arguments))
            return {};
        return finish();
    }
    QString stderrText()
    {
        // QProcess hands out each byte once, so the new output is appended to what was read
        // before. Repeated calls, as in a polling QTRY macro, therefore see the whole text from
        // the start of the process.
        m_stderr += QString::fromUtf8(m_process.readAllStandardError());
        return m_stderr;
    }
    // QProcess reports 0 here once the process is no longer running, so take the pid while it is
    // still alive.
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    // SIGKILL leaves the program no chance to clean up, which is how startAfterKillIsNotRefused
    // gets a lock file whose owner is gone. Calling it on a process that has already ended does
    // nothing.
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGKILL);
            // The wait also reaps the process. Until then its pid still exists, and a check of the
            // lock by pid could take the dead owner for a live one.
            m_process.waitForFinished(kWaitMs);
        }
    }

private:
    QString m_program;
    QProcess m_process;
    QString m_stderr;
};

// The process that holds the lock, by the lock file's first line.
qint64 lockOwner(const QString &runtime, const QString &lockName = kLockName)
{
    QFile file(QDir(runtime).filePath(lockName));
    // The result is -1 while there is no lock file and 0 when its first line is not a number, so
    // polling for a live pid goes on until the owner has written it. A file left by a killed
    // process still gives the old pid.
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return QString::fromLatin1(file.readLine()).trimmed().toLongLong();
}

// If opened is false, the other members are empty: the file is missing, is a folder or is not a
// consistent archive.
struct Archive
{
    bool opened = false;
    QStringList names;
    QString comment;
    QByteArray firstEntry;
};

// Reads back an archive with libzip, independently of the program that wrote it. All the names are
// collected, but only the content of the entry at index 0, which is enough because the tests
// expect exactly one entry.
Archive readArchive(const QString &path)
{
    Archive result;
    int code = 0;
    // ZIP_CHECKCONS makes libzip run extra consistency checks and refuse an archive that fails
    // them, so opened says more than that the file exists. ZIP_RDONLY keeps the check from
    // changing the file under test.
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za)
        return result;
    result.opened = true;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        result.names << QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS));
    int length = 0;
    // A null pointer leaves the comment empty, so comparing it with kZipComment fails as it
    // should.
    if (const char *comment = zip_get_archive_comment(za, &length, ZIP_FL_ENC_GUESS))
        result.comment = QString::fromUtf8(comment, length);
    if (count > 0) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, 0, 0, &st) == 0) {
            if (zip_file_t *f = zip_fopen_index(za, 0, 0)) {
                result.firstEntry.resize(qsizetype(st.size));
                const zip_int64_t n = zip_fread(f, result.firstEntry.data(), st.size);
                // zip_fread returns -1 on an error. With a size of 200000 and a result of -1 the
                // buffer shrinks to 0 bytes, and a short read shrinks it to what arrived, so bytes
                // that were never read are not compared.
                result.firstEntry.resize(qsizetype(qMax<zip_int64_t>(n, 0)));
                zip_fclose(f);
            }
        }
    }
    zip_close(za);
    return result;
}

// A file that cannot be opened and an empty file both give an empty array; compare the result with
// content that is not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Files a reader could see besides the finished copy (temporary names).
QStringList leftovers(const QString &folder, const QString &expected)
{
    // Hidden files are included because the temporary names of the program begin with a dot, such
    // as ".large.Zip.*.part". Folders are not listed, so the folder that blocks a copy in
    // zipFileCopies does not count as a leftover.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(expected);
    return names;
}

QStringList procCmdline(qint64 pid)
{
    // The kernel puts a zero byte after each argument, the last one included. "a\0b\0" loses its
    // final zero and splits into "a" and "b"; without the chop a third, empty argument would
    // appear. An argument containing blanks stays in one piece.
    QByteArray data = readAll(u"/proc/%1/cmdline"_s.arg(pid));
    if (data.endsWith('\0'))
        data.chop(1);
    QStringList args;
    for (const QByteArray &part : data.split('\0'))
        args << QString::fromLocal8Bit(part);
    return args;
}

// Processes whose program file is exactly this path.
QList<qint64> processesOf(const QString &program)
{
    QList<qint64> pids;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        // The link of a process that may not be inspected reads as an empty string and does not
        // match. Each test has its own copy or link of the program, so the path singles out the
        // processes of that test.
        if (QFile::symLinkTarget(u"/proc/"_s + entry + u"/exe"_s) == program)
            pids << pid;
    }
    return pids;
}

} // namespace

// Each slot with a matching _data slot runs once per row, and the slots run in the order declared
// here. They share one test server and its CBbackupAgentFiles table, so a test that needs copy
// folders first deletes the rows left by earlier ones. The two tests that stop the server must
// bring it back and reconnect m_db before they return, since later tests rely on both.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void parseStartOptions_data();
    void parseStartOptions();
    void keyboardByVersion_data();
    void keyboardByVersion();

    void singleInstance_data();
    void singleInstance();
    void startAfterKillIsNotRefused();

    void zipFileCopies_data();
    void zipFileCopies();
    void zipFileRefuses_data();
    void zipFileRefuses();
    void zipFileWaitsForARestartingServer();
    void zipFileSurvivesARestartDuringTheArchive();
    void zipFileFailsAtOnceOnWhatWaitingCannotMend_data();
    void zipFileFailsAtOnceOnWhatWaitingCannotMend();

    void relaunchFromFolderWithBlanks();
    void looseFileRefusesTheStart_data();
    void looseFileRefusesTheStart();
    void lockFolderOfAnotherAccount_data();
    void lockFolderOfAnotherAccount();

private:
    QString newRuntime(QTemporaryDir &dir);
    // The session for preparing table rows. It does not survive a stop of the server, so the
    // restart tests replace it in their scope guards.
    QSqlDatabase m_db;
};

void TestStartup::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY2(QFileInfo(builtProgram()).isExecutable(), qPrintable(builtProgram()));
    m_db = TestServer::instance().connect(u"startup"_s);
    QVERIFY(m_db.isOpen());
}

QString TestStartup::newRuntime(QTemporaryDir &dir)
{
    const QString runtime = dir.filePath(u"runtime"_s);
    QDir().mkpath(runtime);
    // Owner-only access is needed for the lock to be put here: lockFolderOfAnotherAccount shows
    // that a runtime folder open to all is passed over, and lockOwner(runtime) would then wait in
    // vain.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return runtime;
}

void TestStartup::parseStartOptions_data()
{
    using Mode = StartOptions::Mode;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("mode");
    // In these rows it is true for the interactive start and the silent login, and false for the
    // unattended modes and for unknown arguments.
    QTest::addColumn<bool>("interactiveForLock");
    QTest::addColumn<QString>("first");  // zip file or login id
    QTest::addColumn<int>("number");     // agent code or menu tag
    QTest::addColumn<bool>("flag");      // zip first or close after the menu

    QTest::newRow("no argument") << QStringList{} << int(Mode::Interactive) << true << QString() << 0 << false;
    // The blanks around each argument are dropped: " 3 " gives the agent code 3 and " 1 " sets the
    // flag. The next three rows show that 0, 2 and an empty flag are accepted too, but leave it
    // unset.
    QTest::newRow("zip with blanks and flag ' 1 '")
        << QStringList{u" Zip_File "_s, u" /b/x.bak "_s, u" 3 "_s, u" 1 "_s} << int(Mode::ZipFile) << false
        << u"/b/x.bak"_s << 3 << true;
    QTest::newRow("zip flag 0") << QStringList{u"Zip_File"_s, u"/b/x.bak"_s, u"3"_s, u"0"_s}
                                << int(Mode::ZipFile) << false << u"/b/x.bak"_s << 3 << false;
    QTest::newRow("zip flag 2") << QStringList{u"Zip_File"_s, u"/b/x.bak"_s, u"3"_s, u"2"_s}
                                << int(Mode::ZipFile) << false << u"/b/x.bak"_s << 3 << false;
    QTest::newRow("zip flag empty") << QStringList{u"Zip_File"_s, u"/b/x.bak"_s, u"3"_s, QString()}
                                    << int(Mode::ZipFile) << false << u"/b/x.bak"_s << 3 << false;
    // The mode word is case-sensitive. In small letters it is no mode word, so the four arguments
    // are read as a login: id "zip_file", tag 1000 and, from the "1", close after the menu.
    QTest::newRow("zip word in small letters is a login id")
        << QStringList{u"zip_file"_s, u"pw"_s, u"1000"_s, u"1"_s} << int(Mode::SilentLogin) << true
        << u"zip_file"_s << 1000 << true;
    // A tag that is not a number becomes 0; the start is still a silent login and is not refused.
    QTest::newRow("silent login, tag not a number")
        << QStringList{u" ali "_s, u"pw"_s, u"abc"_s, u"0"_s} << int(Mode::SilentLogin) << true << u"ali"_s
        << 0 << false;
    QTest::newRow("relaunch") << QStringList{u"RUN ZOLTA AUTO BACKUP"_s} << int(Mode::RunAutoBackup) << false
                              << QString() << 0 << false;
    QTest::newRow("resident") << QStringList{u" ZOLTA AUTO BACKUP"_s} << int(Mode::AutoBackup) << false
                              << QString() << 0 << false;
    // A single argument that is not exactly a mode word cannot fall back to a login, which takes
    // four, so the mode is Unknown.
    QTest::newRow("resident word in small letters")
        << QStringList{u"zolta auto backup"_s} << int(Mode::Unknown) << false << QString() << 0 << false;
    QTest::newRow("three arguments") << QStringList{u"a"_s, u"b"_s, u"c"_s} << int(Mode::Unknown) << false
                                     << QString() << 0 << false;
    QTest::newRow("five arguments") << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}
                                    << int(Mode::Unknown) << false << QString() << 0 << false;
}

void TestStartup::parseStartOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, mode);
    QFETCH(bool, interactiveForLock);
    QFETCH(QString, first);
    QFETCH(int, number);
    QFETCH(bool, flag);

    const StartOptions o = ParseStartOptions(arguments);
    QCOMPARE(int(o.mode), mode);
    QCOMPARE(o.interactiveForLock, interactiveForLock);
    // The columns first, number and flag mean different members in the two modes that take four
    // arguments. For the other modes they are fillers and are not compared.
    if (o.mode == StartOptions::Mode::ZipFile) {
        QCOMPARE(o.zipFile, first);
        QCOMPARE(o.agentCode, number);
        QCOMPARE(o.zipFirst, flag);
    } else if (o.mode == StartOptions::Mode::SilentLogin) {
        QCOMPARE(o.loginId, first);
        QCOMPARE(o.menuTag, number);
        QCOMPARE(o.closeAfterMenu, flag);
    }
}

// Two steps are tested in each row: the version record gives a code, and the code gives the
// keyboard action. NT 6.1, for example, gives code 5 and loads the Persian layout.
void TestStartup::keyboardByVersion_data()
{
    using P = WindowsVersionRecord::Platform;
    QTest::addColumn<bool>("hasRecord");
    QTest::addColumn<int>("platform");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("servicePack");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("action");

    const int persian = int(KeyboardAction::LoadPersian), us = int(KeyboardAction::LoadUs);
    const int nothing = int(KeyboardAction::Nothing), bidi = int(KeyboardAction::BidiPersianOnly);
    QTest::newRow("no record (this platform)") << false << 0 << 0 << 0 << QString() << 0 << nothing;
    QTest::newRow("NT 4.0") << true << int(P::NT) << 4 << 0 << QString() << 1 << persian;
    QTest::newRow("NT 5.1") << true << int(P::NT) << 5 << 1 << QString() << 3 << persian;
    // A version that is not in the table gets code 0, the same as no record at all, so the
    // keyboard is left alone. NT 6.3 below is the other such case.
    QTest::newRow("NT 5.2") << true << int(P::NT) << 5 << 2 << QString() << 0 << nothing;
    QTest::newRow("NT 6.1") << true << int(P::NT) << 6 << 1 << QString() << 5 << persian;
    QTest::newRow("NT 6.2") << true << int(P::NT) << 6 << 2 << QString() << 6 << bidi;
    QTest::newRow("NT 6.3") << true << int(P::NT) << 6 << 3 << QString() << 0 << nothing;
    QTest::newRow("Windows 4.0") << true << int(P::Windows) << 4 << 0 << QString() << 7 << us;
    // The service pack is compared with its blanks: " A " gives code 8, while "A" in the next row
    // is treated like no match and gives 9. Both load the US layout, so only the code tells them
    // apart.
    QTest::newRow("Windows 4.10 A") << true << int(P::Windows) << 4 << 10 << u" A "_s << 8 << us;
    QTest::newRow("Windows 4.10") << true << int(P::Windows) << 4 << 10 << u"A"_s << 9 << us;
    QTest::newRow("Windows 4.90") << true << int(P::Windows) << 4 << 90 << QString() << 10 << persian;
}

void TestStartup::keyboardByVersion()
{
    QFETCH(bool, hasRecord);
    QFETCH(int, platform);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, servicePack);
    QFETCH(int, code);
    QFETCH(int, action);

    std::optional<WindowsVersionRecord> record;
    // Without this assignment the optional stays empty, which is the case of a platform that has
    // no version record; a record filled with zeros would not test the same thing.
    if (hasRecord)
        record = WindowsVersionRecord{WindowsVersionRecord::Platform(platform), major, minor, servicePack};
    QCOMPARE(int(OsVersionCode(record)), code);
    QCOMPARE(int(KeyboardActionFor(OsVersionCode(record))), action);
    QCOMPARE(int(OsVersionCode()), 0); // Linux has no version record
}

void TestStartup::singleInstance_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("withDisplay");
    QTest::addColumn<bool>("agedLock");

    // Without a display the refused start ends by itself; with one it also
    // shows the box, which nobody answers here.
    QTest::newRow("no argument, no display") << QStringList{} << false << false;
    QTest::newRow("no argument, offscreen box") << QStringList{} << true << false;
    QTest::newRow("silent login") << QStringList{u"ali"_s, u"secret"_s, u"1000"_s, u"1"_s} << false << false;
    QTest::newRow("lock file an hour old") << QStringList{} << false << true;
}

void TestStartup::singleInstance()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, withDisplay);
    QFETCH(bool, agedLock);

    QTemporaryDir dir;
    const QString runtime = newRuntime(dir);
    const QString folder = dir.filePath(u"prog"_s);
    QVERIFY(makeProgramFolder(folder));

    Program first(folder, runtime, true);
    QVERIFY(first.start());
    // The second start must wait until the first one really owns the lock; otherwise it could win
    // the lock itself and the test would fail by chance.
    QTRY_COMPARE_WITH_TIMEOUT(lockOwner(runtime), first.pid(), kWaitMs);
    if (agedLock) {
        // A live owner's lock never goes stale by age.
        QFile lock(QDir(runtime).filePath(kLockName));
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }

    Program second(folder, runtime, withDisplay);
    if (withDisplay) {
        QVERIFY(second.start(arguments));
        // A start that shows its box does not end, so the refusal is read from standard error
        // while the process is still running, and finish() is not used.
        QTRY_VERIFY_WITH_TIMEOUT(second.stderrText().contains(kAlreadyRunning), kWaitMs);
        QVERIFY(second.running()); // waits for the box to be answered
    } else {
        const Run run = second.run(arguments);
        QCOMPARE(run.exitCode, int(ExitCode::AlreadyRunning));
        QVERIFY2(run.standardError.contains(kAlreadyRunning), qPrintable(run.standardError));
        // The refusal names the process that holds the lock.
        QVERIFY2(run.standardError.contains(u"شماره پردازش: %1"_s.arg(first.pid())), qPrintable(run.standardError));
        QVERIFY2(!run.standardError.contains(u"secret"_s), "the password must never be logged");
    }
    // A refused start must neither take over nor remove the lock: the file still names the first
    // process.
    QCOMPARE(lockOwner(runtime), first.pid());
    QVERIFY(first.running());
}

void TestStartup::startAfterKillIsNotRefused()
{
    QTemporaryDir dir;
    const QString runtime = newRuntime(dir);
    const QString folder = dir.filePath(u"prog"_s);
    QVERIFY(makeProgramFolder(folder));

    Program first(folder, runtime, true);
    QVERIFY(first.start());
    QTRY_COMPARE_WITH_TIMEOUT(lockOwner(runtime), first.pid(), kWaitMs);
    first.kill(); // SIGKILL: the lock file stays behind
    // Without a lock file left behind, the starts below would succeed trivially and show nothing
    // about a dead owner.
    QVERIFY(QFile::exists(QDir(runtime).filePath(kLockName)));

    // Without a display a start that passed the lock ends for want of one.
    Program headless(folder, runtime, false);
    const Run run = headless.run({});
    QCOMPARE(run.exitCode, int(ExitCode::NoDisplay));
    QVERIFY(!run.standardError.contains(kAlreadyRunning));

    // The headless start ended before it could keep running with the lock. This one stays alive,
    // so the lock file can be seen to change from the killed pid to the new one.
    Program next(folder, runtime, true);
    QVERIFY(next.start());
    QTRY_COMPARE_WITH_TIMEOUT(lockOwner(runtime), next.pid(), kWaitMs);
    QVERIFY(!next.stderrText().contains(kAlreadyRunning));
}

void TestStartup::zipFileCopies_data()
{
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("zipFlag");
    QTest::addColumn<bool>("expectZip");
    QTest::addColumn<bool>("oldArchive");     // a broken file where the archive goes
    QTest::addColumn<bool>("failingFolder");  // one folder where the copy cannot be written
    QTest::addColumn<bool>("instanceRunning");// an interactive instance holds the lock
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("missingFolder");  // a listed copy folder does not exist

    QTest::newRow("zip") << u"Mali87_1_13870315.bak"_s << u"1"_s << true << false << false << false << 0 << false;
    QTest::newRow("zip flag with blanks") << u"Mali87_1.bak"_s << u" 1 "_s << true << false << false << false << 0 << false;
    QTest::newRow("flag 0 copies the file") << u"Mali87_1.bak"_s << u"0"_s << false << false << false << false << 0 << false;
    QTest::newRow("flag 2 copies the file") << u"Mali87_1.bak"_s << u"2"_s << false << false << false << false << 0 << false;
    QTest::newRow("empty flag copies the file") << u"Mali87_1.bak"_s << QString() << false << false << false << false << 0 << false;
    QTest::newRow("old archive is replaced") << u"Mali87_1.bak"_s << u"1"_s << true << true << false << false << 0 << false;
    // The archive name is the base name plus ".Zip", here "Mali87_1.Zip", which is the source
    // itself. Zipping would overwrite the backup, so despite the flag "1" the file is expected to
    // be copied as it is.
    QTest::newRow("a .Zip file is not zipped onto itself")
        << u"Mali87_1.Zip"_s << u"1"_s << false << false << false << false << 0 << false;
    // The exit status reports the failure although the other folders do get their copies, so a job
    // does not pass as complete.
    QTest::newRow("one failed copy, the others made")
        << u"Mali87_1.bak"_s << u"1"_s << true << false << true << false << int(ExitCode::Failed) << false;
    QTest::newRow("a missing copy folder fails, the others made")
        << u"Mali87_1.bak"_s << u"1"_s << true << false << false << false << int(ExitCode::Failed) << true;
    // This mode does not take part in the single-instance rule, so a window left open cannot stop
    // a backup job.
    QTest::newRow("beside an interactive instance")
        << u"Mali87_1 with blanks.bak"_s << u"1"_s << true << false << false << true << 0 << false;
}

void TestStartup::zipFileCopies()
{
    QFETCH(QString, sourceName);
    QFETCH(QString, zipFlag);
    QFETCH(bool, expectZip);
    QFETCH(bool, oldArchive);
    QFETCH(bool, failingFolder);
    QFETCH(bool, instanceRunning);
    QFETCH(int, exitCode);
    QFETCH(bool, missingFolder);

    QTemporaryDir dir;
    const QString runtime = newRuntime(dir);
    const QString folder = dir.filePath(u"prog"_s);
    QVERIFY(makeProgramFolder(folder));
    const QString backups = dir.filePath(u"backups"_s);
    QVERIFY(QDir().mkpath(backups));
    const QString source = QDir(backups).filePath(sourceName);
    // Bytes from 0 to 47 carry about 5.6 bits each, so the 200000 bytes do shrink in the archive,
    // while a damaged or shortened copy still shows up in the comparison.
    QByteArray content(200000, Qt::Uninitialized);
    for (char &c : content)
        c = char(QRandomGenerator::global()->bounded(48)); // compressible, not trivial
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // completeBaseName drops only the last suffix: "Mali87_1_13870315.bak" gives
    // "Mali87_1_13870315.Zip", beside the source.
    const QString archive = QDir(backups).filePath(QFileInfo(sourceName).completeBaseName() + u".Zip"_s);
    if (oldArchive) {
        QFile f(archive);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not an archive, and longer than nothing at all");
    }
    // The one name expected in each copy folder: the archive if one is made, otherwise the source
    // under its own name.
    const QString copied = expectZip ? QFileInfo(archive).fileName() : sourceName;

    // Copy folders of code 7: two that exist, one that does not, and maybe one
    // whose copy cannot be written (a folder stands where the file would go).
    const QStringList folders = {dir.filePath(u"copy A"_s), dir.filePath(u"copy B"_s),
                                 dir.filePath(u"missing"_s), dir.filePath(u"blocked"_s)};
    QVERIFY(QDir().mkpath(folders[0]));
    QVERIFY(QDir().mkpath(folders[1]));
    if (failingFolder)
        QVERIFY(QDir().mkpath(QDir(folders[3]).filePath(copied)));
    QSqlQuery q(m_db);
    QVERIFY(q.exec(u"DELETE FROM CBbackupAgentFiles"_s));
    // The blocked folder comes first: its failure must not stop the others.
    QStringList rows = failingFolder ? QStringList{folders[3], folders[0], folders[1]}
                                     : QStringList{folders[0], folders[1]};
    // The missing folder goes just before the last row, giving A, missing, B. The copy in B then
    // proves that the run went on after the failure.
    if (missingFolder)
        rows.insert(rows.size() - 1, folders[2]);
    for (int i = 0; i < rows.size(); ++i) {
        // The 7 is the code given on the command line below; the rows are numbered from 1 in the
        // order of the list.
        q.prepare(u"INSERT INTO CBbackupAgentFiles (Cagf01, Cagf02, Cagf03) VALUES (?, 7, ?)"_s);
        q.addBindValue(i + 1);
        q.addBindValue(rows[i]);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    // A row with code 8, whose folder must stay empty. It shows that the program selects the
    // folders by code and does not copy to the whole table.
    q.prepare(u"INSERT INTO CBbackupAgentFiles (Cagf01, Cagf02, Cagf03) VALUES (99, 8, ?)"_s);
    q.addBindValue(dir.filePath(u"other code"_s));
    QVERIFY(q.exec());
    QVERIFY(QDir().mkpath(dir.filePath(u"other code"_s)));

    // The optional starts a second instance only in the row that asks for one and keeps it alive,
    // lock included, until the end of the test.
    std::optional<Program> interactive;
    if (instanceRunning) {
        interactive.emplace(folder, runtime, true);
        QVERIFY(interactive->start());
        QTRY_COMPARE_WITH_TIMEOUT(lockOwner(runtime), interactive->pid(), kWaitMs);
    }

    Program zip(folder, runtime, false); // unattended: no display needed
    const Run run = zip.run({u"Zip_File"_s, source, u"7"_s, zipFlag});
    QVERIFY2(run.exitCode == exitCode, qPrintable(u"exit %1: %2"_s.arg(run.exitCode).arg(run.standardError)));
    QCOMPARE(readAll(source), content); // the backup file itself is untouched

    if (expectZip) {
        const Archive a = readArchive(archive);
        QVERIFY(a.opened);
        QCOMPARE(a.names, QStringList{sourceName});
        QCOMPARE(a.comment, kZipComment);
        QCOMPARE(a.firstEntry, content);
    } else if (!sourceName.endsWith(u".Zip"_s)) {
        // A source that is itself a .Zip is left out of this check, because there the archive path
        // is the source path and the file exists.
        QVERIFY(!QFile::exists(archive));
    }
    // Folders A and B must be served in every row, also in those that end with ExitCode::Failed.
    for (const QString &target : {folders[0], folders[1]}) {
        const QString file = QDir(target).filePath(copied);
        if (expectZip) {
            const Archive a = readArchive(file);
            QVERIFY2(a.opened, qPrintable(file));
            QCOMPARE(a.names, QStringList{sourceName});
            QCOMPARE(a.comment, kZipComment);
            QCOMPARE(a.firstEntry, content);
        } else {
            QCOMPARE(readAll(file), content);
        }
        QCOMPARE(leftovers(target, copied), QStringList());
    }
    // A listed folder that does not exist is reported and not created; creating it could hide a
    // mistyped path or a drive that is not mounted.
    QVERIFY(!QFileInfo::exists(folders[2]));
    QVERIFY(QDir(dir.filePath(u"other code"_s)).isEmpty());
    if (missingFolder) {
        // The folder is named where the job's history and report take it from.
        QVERIFY2(run.standardError.contains(u"copy failed"_s) && run.standardError.contains(folders[2]),
                 qPrintable(run.standardError));
    }
    if (failingFolder) {
        // The obstacle must still be a folder: a failed copy may not remove or replace what stands
        // at its name.
        QVERIFY(QFileInfo(QDir(folders[3]).filePath(copied)).isDir());
        QCOMPARE(leftovers(folders[3], copied), QStringList()); // no half-written file stays
        QVERIFY2(run.standardError.contains(u"copy failed"_s), qPrintable(run.standardError));
    }
}

void TestStartup::zipFileRefuses_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("archiveMade");

    QTest::newRow("missing file") << u"missing"_s << int(ExitCode::NoInput) << false;
    QTest::newRow("a folder, not a file") << u"folder"_s << int(ExitCode::NoInput) << false;
    // The archive needs no server; the copies, whose folders the server
    // lists, are skipped and the status still tells the failure. (A server
    // that does not answer is waited for: see zipFileWaitsForARestartingServer.)
    QTest::newRow("no ServerName.txt: archive made, no copies")
        << u"no server name"_s << int(ExitCode::ConfigError) << true;
    QTest::newRow("failed zip, nothing copied") << u"zip fails"_s << int(ExitCode::Failed) << false;
    // What the name means may have been changed by someone else: nothing is
    // archived or copied, and the file is named.
    QTest::newRow("a link at the file's name") << u"link"_s << int(ExitCode::Failed) << false;
    QTest::newRow("a file of another account") << u"other owner"_s << int(ExitCode::Failed) << false;
}

void TestStartup::zipFileRefuses()
{
    QFETCH(QString, what);
    QFETCH(int, exitCode);
    QFETCH(bool, archiveMade);

    QTemporaryDir dir;
    const QString runtime = newRuntime(dir);
    const QString folder = dir.filePath(u"prog"_s);
    QVERIFY(makeProgramFolder(folder));
    const QString file = dir.filePath(u"x.bak"_s);
    const QString copies = dir.filePath(u"copies"_s);
    QVERIFY(QDir().mkpath(copies));
    // Only root may give a file away, so the row is skipped for other accounts before anything is
    // set up for it.
    if (what == u"other owner"_s && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    if (what == u"folder"_s) {
        QVERIFY(QDir().mkpath(file));
    } else if (what == u"link"_s) {
        // The target belongs to the same account and could be read without trouble, so the link
        // alone is the ground for the refusal.
        QFile secret(dir.filePath(u"secret.dat"_s));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("data");
        secret.close();
        QVERIFY(QFile::link(secret.fileName(), file));
    } else if (what != u"missing"_s) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("data");
    }
    if (what == u"other owner"_s)
        QVERIFY(::chown(QFile::encodeName(file).constData(), 65534, 65534) == 0);
    // The folder x.Zip is not empty, so neither renaming a file onto it nor a plain removal of the
    // folder can succeed.
    if (what == u"zip fails"_s) {
        // A folder stands where the archive would go.
        QVERIFY(QDir().mkpath(dir.filePath(u"x.Zip/inside"_s)));
    } else if (what == u"no server name"_s) {
        QVERIFY(QFile::remove(QDir(folder).filePath(u"ServerName.txt"_s)));
    }
    QSqlQuery q(m_db);
    QVERIFY(q.exec(u"DELETE FROM CBbackupAgentFiles"_s));
    q.prepare(u"INSERT INTO CBbackupAgentFiles VALUES (1, 7, ?)"_s);
    q.addBindValue(copies);
    QVERIFY(q.exec());

    Program zip(folder, runtime, false);
    const Run run = zip.run({u"Zip_File"_s, file, u"7"_s, u"1"_s});
    QVERIFY2(run.exitCode == exitCode, qPrintable(u"exit %1: %2"_s.arg(run.exitCode).arg(run.standardError)));
    QVERIFY(!run.standardError.isEmpty()); // said on standard error, no box
    if (what == u"link"_s || what == u"other owner"_s)
        QVERIFY2(run.standardError.contains(file), qPrintable(run.standardError));
    QVERIFY(QDir(copies).isEmpty());
    // In the row where a folder stands at this name, readArchive cannot open it and reports false,
    // the same as for an archive that does not exist.
    const Archive archive = readArchive(dir.filePath(u"x.Zip"_s));
    QCOMPARE(archive.opened, archiveMade);
    if (archiveMade) {
        QCOMPARE(archive.names, QStringList{u"x.bak"_s});
        QCOMPARE(archive.firstEntry, QByteArray("data"));
        QVERIFY2(run.standardError.contains(u"copies are skipped"_s), qPrintable(run.standardError));
    }
    // This holds for every row, refused or not: no temporary part of an archive may stay beside
    // the backup.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(u".part"_s), QStringList());
}

// Started by the job runner while the server restarts: it waits for the
// server with growing pauses, as the runner does, and makes the copies.
void TestStartup::zipFileWaitsForARestartingServer()
{
    QTemporaryDir dir;
    const QString runtime = newRuntime(dir);
    const QString folder = dir.filePath(u"prog"_s);
    QVERIFY(makeProgramFolder(folder));
    const QString file = dir.filePath(u"x.bak"_s);
    const QString copies = dir.filePath(u"copies"_s);
    QVERIFY(QDir().mkpath(copies));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("data");
    }
    {
        // The inner block ends the query before the server is stopped and m_db is replaced, so no
        // statement still hangs on the old session.
        QSqlQuery q(m_db);
        QVERIFY(q.exec(u"DELETE FROM CBbackupAgentFiles"_s));
        q.prepare(u"INSERT INTO CBbackupAgentFiles VALUES (1, 7, ?)"_s);
        q.addBindValue(copies);
        QVERIFY(q.exec());
    }
    // (The test server commits without waiting for the disk: the rows are
    // made durable first, as a real server does at each commit.)
    TestServer::instance().psqlText(u"CentralDB"_s, u"CHECKPOINT"_s);
    QVERIFY(TestServer::instance().stopImmediately());
    // The archive needs no server: it is made while the server is away, which
    // comes back only then (or, should the archive wait, after a while).
    const QString archive = dir.filePath(u"x.Zip"_s);
    // Written by the restarting thread and read here only after restarter->wait(), which is what
    // makes the plain bool sufficient.
    bool archivedWhileAway = false;
    // The server has to come back while this thread is blocked in zip.run(), so the restart runs
    // in a thread of its own.
    QThread *restarter = QThread::create([&archivedWhileAway, archive] {
        // The archive of four bytes is ready almost at once. The pause keeps the server away long
        // enough for a connection to fail, without which "trying again" would not be logged.
        QThread::sleep(3);
        // If no archive appears within 30 seconds, the server is started all the same. That leaves
        // the program part of its 60 seconds to finish, and the flag then tells that the archive
        // had waited for the server.
        QDeadlineTimer deadline(kWaitMs / 2);
        while (!QFile::exists(archive) && !deadline.hasExpired())
            QThread::msleep(50);
        archivedWhileAway = QFile::exists(archive);
        TestServer::instance().startAgain();
    });
    restarter->start();
    // The guard also runs when a check fails: it waits until the server is back and opens a new
    // session for the next tests. It is declared before zip, so the program is ended first. The
    // old handle is dropped before the same connection name is used again.
    const auto restarted = qScopeGuard([&] {
        restarter->wait();
        delete restarter;
        m_db = QSqlDatabase();
        m_db = TestServer::instance().connect(u"startup"_s);
    });
    Program zip(folder, runtime, false);
    const Run run = zip.run({u"Zip_File"_s, file, u"7"_s, u"1"_s});
    QVERIFY2(run.exitCode == 0, qPrintable(u"exit %1: %2"_s.arg(run.exitCode).arg(run.standardError)));
    QVERIFY2(run.standardError.contains(u"trying again"_s), qPrintable(run.standardError));
    QVERIFY(QFileInfo(QDir(copies).filePath(u"x.Zip"_s)).isFile());
    // Needed before the flag is read; the second wait in the guard then returns at once.
    restarter->wait();
    QVERIFY(archivedWhileAway);
}

// The server restarts (about a second) while "Zip_File" writes the archive
// of a large backup: the archive holds no session that the restart could
// take away; the copy folders are read afterwards and the copy is made.
void TestStartup::zipFileSurvivesARestartDuringTheArchive()
{
    QTemporaryDir dir;
    const QString runtime = newRuntime(dir);
    const QString folder = dir.filePath(u"prog"_s);
    QVERIFY(makeProgramFolder(folder));
    const QString backups = dir.filePath(u"backups"_s);
    const QString copies = dir.filePath(u"copies"_s);
    QVERIFY(QDir().mkpath(backups) && QDir().mkpath(copies));
    const QString file = QDir(backups).filePath(u"large.bak"_s);
    {
        // Random bytes do not compress: the archive takes a while to write.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray block(1 << 20, Qt::Uninitialized);
        // 160 blocks of 1 MiB make a file of 160 MiB, so that writing the archive lasts long
        // enough for the server to be stopped in the middle of it.
        for (int i = 0; i < 160; ++i) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()),
                                                  block.size() / qsizetype(sizeof(quint32)));
            QCOMPARE(f.write(block), block.size());
        }
    }
    {
        QSqlQuery q(m_db);
        QVERIFY(q.exec(u"DELETE FROM CBbackupAgentFiles"_s));
        q.prepare(u"INSERT INTO CBbackupAgentFiles VALUES (1, 7, ?)"_s);
        q.addBindValue(copies);
        QVERIFY(q.exec());
    }
    TestServer::instance().psqlText(u"CentralDB"_s, u"CHECKPOINT"_s);
    // The handle has to be let go before removeDatabase, because Qt expects a connection to be out
    // of use when it is removed. The guard below opens it again.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"startup"_s);

    // Once the archive's part appears beside the file, the server restarts.
    const auto writing = [backups] {
        return !QDir(backups).entryList({u".large.Zip.*.part"_s}, QDir::AllEntries | QDir::Hidden).isEmpty();
    };
    // Two separate findings: whether the archive was still being written once the server was down,
    // and whether both the stop and the new start worked. The first one missing only skips the
    // test; the second one missing fails it.
    bool restartedWhileWriting = false;
    bool restarted = false;
    QThread *restarter = QThread::create([&] {
        QDeadlineTimer deadline(kWaitMs);
        // The short pause of 5 ms is meant to catch the part early in its life. If it never shows
        // up, the thread returns without touching the server, and QVERIFY(restarted) fails.
        while (!writing() && !deadline.hasExpired())
            QThread::msleep(5);
        if (!writing())
            return;
        restarted = TestServer::instance().stopImmediately();
        // Looked at after the stop and before the new start: a part still present here shows that
        // the server went away during the writing.
        restartedWhileWriting = writing();
        QThread::sleep(1);
        // startAgain() stands on the left of && so that it is called even when the stop failed;
        // the other way round it would be skipped and the server might stay down.
        restarted = TestServer::instance().startAgain() && restarted;
    });
    // Later tests need a running server, so it is started here if the thread did not manage it.
    // When zip.start() fails, the thread was never started, and wait() returns at once.
    const auto serverBack = qScopeGuard([&] {
        restarter->wait();
        delete restarter;
        if (!TestServer::instance().isRunning() || !restarted)
            TestServer::instance().startAgain();
        m_db = TestServer::instance().connect(u"startup"_s);
    });
    Program zip(folder, runtime, false);
    // start() and finish() are called separately because the watching thread must begin its work
    // while the program runs.
    QVERIFY(zip.start({u"Zip_File"_s, file, u"7"_s, u"1"_s}));
    restarter->start();
    const Run run = zip.finish();
    restarter->wait();
    QVERIFY(restarted);
    // On a quick machine the archive may be complete before the stop, and a success would then
    // prove nothing about the restart. The skip comes only after the server is known to be back.
    if (!restartedWhileWriting)
        QSKIP("the archive was written before the server could be stopped: nothing to show on this machine");
    QVERIFY2(run.exitCode == 0, qPrintable(u"exit %1: %2"_s.arg(run.exitCode).arg(run.standardError)));
    const QString copied = QDir(copies).filePath(u"large.Zip"_s);
    QVERIFY(QFileInfo(copied).isFile());
    QCOMPARE(readArchive(copied).names, QStringList{u"large.bak"_s});
    QVERIFY(QFile::remove(file));
}

void TestStartup::zipFileFailsAtOnceOnWhatWaitingCannotMend_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("cause"); // said on standard error

    QTest::newRow("no Login.cfg") << u"no login file"_s << u"Login.cfg is missing"_s;
    QTest::newRow("Login.cfg cut short") << u"short login file"_s << u"Login.cfg is missing or cannot be read"_s;
    QTest::newRow("ServerName.txt names no server") << u"bad server name"_s << u"ServerName.txt names no server"_s;
    QTest::newRow("ServerName.txt empty") << u"empty server name"_s << u"ServerName.txt is missing or empty"_s;
    QTest::newRow("the server refuses the password")
        << u"wrong password"_s << u"the server refused the login of Login.cfg"_s;
    QTest::newRow("the server does not know the login")
        << u"unknown login"_s << u"the server refused the login of Login.cfg"_s;
}

// Started by a job while the server is up: a program folder whose files
// name no server or no login, or a login the server refuses, is not waited
// on (no second attempt is logged); the run ends at once and says why. The
// archive, which needs no server, is made; the copies are not.
void TestStartup::zipFileFailsAtOnceOnWhatWaitingCannotMend()
{
    QFETCH(QString, fault);
    QFETCH(QString, cause);

    QTemporaryDir dir;
    const QString runtime = newRuntime(dir);
    const QString folder = dir.filePath(u"prog"_s);
    QVERIFY(makeProgramFolder(folder));
    const QString file = dir.filePath(u"x.bak"_s);
    const QString copies = dir.filePath(u"copies"_s);
    QVERIFY(QDir().mkpath(copies));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("data");
    }
    {
        QSqlQuery q(m_db);
        QVERIFY(q.exec(u"DELETE FROM CBbackupAgentFiles"_s));
        q.prepare(u"INSERT INTO CBbackupAgentFiles VALUES (1, 7, ?)"_s);
        q.addBindValue(copies);
        QVERIFY(q.exec());
    }
    const QString loginFile = QDir(folder).filePath(u"Login.cfg"_s);
    const QString serverFile = QDir(folder).filePath(u"ServerName.txt"_s);
    // Truncating the file in place keeps its owner and mode. A new file with looser rights would
    // be refused for those, as looseFileRefusesTheStart shows, and the row would no longer test
    // its content.
    const auto rewrite = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    };
    const QString password = u"not-the-password-7"_s;
    QString error;
    if (fault == u"no login file"_s) {
        QVERIFY(QFile::remove(loginFile));
    } else if (fault == u"short login file"_s) {
        QFile f(loginFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Only the first 120 bytes are kept; the row tests a cut file as long as a whole Login.cfg
        // is longer than that.
        const QByteArray head = f.read(120);
        f.close();
        QVERIFY(rewrite(loginFile, head));
    } else if (fault == u"bad server name"_s) {
        // The doubled backslash is a single one in the file, so the line holds the host, a
        // backslash and "no-port", which is not a number.
        QVERIFY(rewrite(serverFile, TestServer::instance().host().toUtf8() + "\\no-port\n"));
    } else if (fault == u"empty server name"_s) {
        QVERIFY(rewrite(serverFile, "\n"));
    } else if (fault == u"wrong password"_s) {
        // The login is right and the file is written with the settings of this folder, so only the
        // password is wrong and the refusal comes from the server.
        QVERIFY2(WriteLoginCfg(loginFile, TestServer::instance().login(), password,
                               LoginScramble::fromSettings(folder), &error),
                 qPrintable(error));
    } else {
        QVERIFY2(WriteLoginCfg(loginFile, u"nobody_here"_s, password, LoginScramble::fromSettings(folder), &error),
                 qPrintable(error));
    }

    Program zip(folder, runtime, false);
    const Run run = zip.run({u"Zip_File"_s, file, u"7"_s, u"1"_s});
    // All the rows end with the same status, so the cause on standard error is what tells them
    // apart.
    QVERIFY2(run.exitCode == int(ExitCode::ConfigError),
             qPrintable(u"exit %1: %2"_s.arg(run.exitCode).arg(run.standardError)));
    QVERIFY2(run.standardError.contains(cause), qPrintable(run.standardError));
    QVERIFY2(!run.standardError.contains(u"trying again"_s), qPrintable(run.standardError));
    QVERIFY2(!run.standardError.contains(password), "the password must never be logged");
    QVERIFY(QDir(copies).isEmpty());
    const Archive archive = readArchive(dir.filePath(u"x.Zip"_s));
    QVERIFY(archive.opened);
    QCOMPARE(archive.names, QStringList{u"x.bak"_s});
}

void TestStartup::relaunchFromFolderWithBlanks()
{
    QTemporaryDir dir;
    const QString runtime = newRuntime(dir);
    const QString folder = dir.filePath(u"program folder with blanks"_s);
    QVERIFY(makeProgramFolder(folder));
    const QString program = QDir(folder).filePath(u"varskad"_s);

    Program launcher(folder, runtime, true);
    // The launcher starts the resident and ends by itself with 0; it does not stay to watch it.
    const Run run = launcher.run({u"RUN ZOLTA AUTO BACKUP"_s});
    QVERIFY2(run.exitCode == 0, qPrintable(run.standardError));

    // The resident is not the process that launcher owns, so the destructor of Program cannot end
    // it. It is found by the path of its program file, also when a check below fails.
    const auto cleanup = qScopeGuard([&] {
        for (qint64 pid : processesOf(program))
            ::kill(pid_t(pid), SIGKILL);
    });
    // A busy machine may show the relaunched instance a moment later.
    QTRY_COMPARE_WITH_TIMEOUT(processesOf(program).size(), 1, kWaitMs);
    const QList<qint64> started = processesOf(program);
    QCOMPARE(started.size(), 1);
    // Exactly two arguments: a command line pieced together without quoting would have broken the
    // path at the blanks of the folder name.
    QCOMPARE(procCmdline(started.first()), (QStringList{program, u"ZOLTA AUTO BACKUP"_s}));
    // The resident instance, with no notification area here, holds the lock
    // of a resident without an icon; the launcher never took the lock that
    // keeps a second window out.
    QTRY_COMPARE_WITH_TIMEOUT(lockOwner(runtime, u"varskad-My_Unique_Application_Mutex_Name-resident.lock"_s), started.first(),
                              kWaitMs);
    QVERIFY(!QFile::exists(QDir(runtime).filePath(kLockName)));
}

void TestStartup::looseFileRefusesTheStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    // File mode in octal. Login.cfg is held to a stricter rule than the other files: 0644 or 0640
    // is already refused because others can read it, whereas ServerName.txt and Config.cfg are
    // refused when others can write them or own them.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("otherOwner");
    QTest::newRow("Zip_File, ServerName.txt writable by others")
        << QStringList{u"Zip_File"_s, u"x.bak"_s, u"7"_s, u"1"_s} << u"ServerName.txt"_s << 0666 << false;
    QTest::newRow("job agent, ServerName.txt writable by its group")
        << QStringList{u"ZOLTA JOB AGENT"_s} << u"ServerName.txt"_s << 0664 << false;
    QTest::newRow("job agent, ServerName.txt of another user")
        << QStringList{u"ZOLTA JOB AGENT"_s} << u"ServerName.txt"_s << 0644 << true;
    QTest::newRow("Zip_File, Login.cfg writable by others")
        << QStringList{u"Zip_File"_s, u"x.bak"_s, u"7"_s, u"1"_s} << u"Login.cfg"_s << 0606 << false;
    QTest::newRow("Zip_File, Login.cfg readable by others")
        << QStringList{u"Zip_File"_s, u"x.bak"_s, u"7"_s, u"1"_s} << u"Login.cfg"_s << 0644 << false;
    QTest::newRow("job agent, Login.cfg readable by its group")
        << QStringList{u"ZOLTA JOB AGENT"_s} << u"Login.cfg"_s << 0640 << false;
    QTest::newRow("Zip_File, Config.cfg writable by others")
        << QStringList{u"Zip_File"_s, u"x.bak"_s, u"7"_s, u"1"_s} << u"Config.cfg"_s << 0666 << false;
    QTest::newRow("job agent, Config.cfg of another user")
        << QStringList{u"ZOLTA JOB AGENT"_s} << u"Config.cfg"_s << 0644 << true;
}

// A server name that someone else could have written would have the
// unattended modes send the server login's password wherever it points: the
// start is refused, said in the log (no window), before anything is done.
void TestStartup::looseFileRefusesTheStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(int, mode);
    QFETCH(bool, otherOwner);
    if (otherOwner && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    QTemporaryDir dir;
    const QString runtime = newRuntime(dir);
    const QString folder = dir.filePath(u"prog"_s);
    QVERIFY(makeProgramFolder(folder));
    const QString loose = QDir(folder).filePath(file);
    QVERIFY(::chmod(QFile::encodeName(loose).constData(), mode_t(mode)) == 0);
    if (otherOwner)
        QVERIFY(::chown(QFile::encodeName(loose).constData(), 65534, 65534) == 0);
    const QString source = dir.filePath(u"x.bak"_s);
    QFile data(source);
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.write("data");
    data.close();
    // The name in the row is only a placeholder, because the temporary folder is not known when
    // the rows are made; it is replaced by the full path here.
    if (arguments.first() == u"Zip_File"_s)
        arguments[1] = source;

    Program program(folder, runtime, false);
    const Run run = program.run(arguments);
    QVERIFY2(run.exitCode == int(ExitCode::ConfigError),
             qPrintable(u"exit %1: %2"_s.arg(run.exitCode).arg(run.standardError)));
    QVERIFY2(run.standardError.contains(loose) && run.standardError.contains(u"كاربران ديگر"_s),
             qPrintable(run.standardError));
    // The archive needs no server and would otherwise be made even after a configuration error, so
    // its absence shows that the refusal comes before any work.
    QVERIFY(!QFileInfo::exists(dir.filePath(u"x.Zip"_s)));

    // The same folder once only its owner may change the file.
    if (arguments.first() == u"Zip_File"_s) {
        // Login.cfg needs 0600, while 0644 is enough for the others. No Zip_File row changes the
        // owner, so restoring the mode is all it takes; the archive made below then shows that the
        // mode alone had caused the refusal.
        QVERIFY(::chmod(QFile::encodeName(loose).constData(), file == u"Login.cfg"_s ? 0600 : 0644) == 0);
        Program again(folder, runtime, false);
        const Run fine = again.run(arguments);
        QVERIFY2(!fine.standardError.contains(u"كاربران ديگر"_s), qPrintable(fine.standardError));
        QVERIFY(QFileInfo::exists(dir.filePath(u"x.Zip"_s)));
    }
}

void TestStartup::lockFolderOfAnotherAccount_data()
{
    QTest::addColumn<bool>("stateFolder"); // a private folder of the account to go to
    QTest::newRow("the lock moves to the state folder") << true;
    QTest::newRow("no private folder: the start is refused") << false;
}

// Without a private runtime folder the lock goes to "varskad-<uid>" in the
// temporary folder. Another account that made that folder first (open to
// all) must not switch the single-instance rule off.
void TestStartup::lockFolderOfAnotherAccount()
{
    QFETCH(bool, stateFolder);
    QTemporaryDir dir;
    const QString runtime = dir.filePath(u"open runtime"_s);
    QVERIFY(QDir().mkpath(runtime));
    // The sticky bit and write access for all make this folder unfit as a private runtime folder,
    // so the program has to look for another place for its lock.
    QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 01777) == 0);
    const QString tmp = dir.filePath(u"tmp"_s);
    const QString taken = QDir(tmp).filePath(u"varskad-%1"_s.arg(::geteuid()));
    QVERIFY(QDir().mkpath(taken));
    QVERIFY(::chmod(QFile::encodeName(tmp).constData(), 01777) == 0);
    QVERIFY(::chmod(QFile::encodeName(taken).constData(), 0777) == 0);
    // As root the folder really goes to another id. Any other account still owns it, and then only
    // the open mode 0777 gives it away.
    if (::geteuid() == 0)
        QVERIFY(::chown(QFile::encodeName(taken).constData(), 65534, 65534) == 0);
    QString state = dir.filePath(u"state"_s);
    if (!stateFolder) {
        // A plain file at the parent's name makes "blocker/state" impossible to create. Unlike a
        // folder without write permission, this also stops root.
        QFile blocker(dir.filePath(u"blocker"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        state = dir.filePath(u"blocker/state"_s);
    }
    const QByteArray savedTmp = qgetenv("TMPDIR");
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    // Both variables must be set before a Program is made, because its constructor copies the
    // environment of this process.
    qputenv("TMPDIR", QFile::encodeName(tmp));
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    const auto restore = qScopeGuard([&] {
        qputenv("TMPDIR", savedTmp);
        qputenv("XDG_STATE_HOME", savedState);
    });
    const QString folder = dir.filePath(u"prog"_s);
    QVERIFY(makeProgramFolder(folder));

    if (stateFolder) {
        // The lock is expected below the state folder, so that is where lockOwner looks for it and
        // not in the runtime folder.
        const QString lockFolder = state + u"/varskad/lock"_s;
        Program first(folder, runtime, true);
        QVERIFY(first.start());
        QTRY_COMPARE_WITH_TIMEOUT(lockOwner(lockFolder), first.pid(), kWaitMs);
        Program second(folder, runtime, false);
        const Run run = second.run({});
        // Even with its lock in the fallback place, the rule still holds: the second start finds
        // the first one there.
        QVERIFY2(run.exitCode == int(ExitCode::AlreadyRunning), qPrintable(run.standardError));
        QVERIFY(first.running());
    } else {
        Program refused(folder, runtime, false);
        const Run run = refused.run({});
        // With no private folder left, the program ends and does not run without a lock; the
        // message names the folder that is in the way.
        QVERIFY2(run.exitCode == int(ExitCode::ConfigError), qPrintable(run.standardError));
        QVERIFY2(run.standardError.contains(taken), qPrintable(run.standardError));
    }
    // Checked in both rows: the program may not put its lock, or anything else, into a folder that
    // others can write to.
    QCOMPARE(QDir(taken).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The test itself needs no display, only a QCoreApplication; each started program gets its
// platform from its own environment.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
