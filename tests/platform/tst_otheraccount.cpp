// Another local account at work in folders it may write: it swaps a parent
// folder of an export for a link to a folder only this account may enter,
// or a backup file for a link to a file only this account may read, while
// the program writes, zips and copies there; it watches a shared backup
// folder and swaps whatever the zip and copy steps make there the moment it
// appears. Nothing outside the folders the program was given is written or
// read, and the other account reads nothing of the backup. The other account
// is a real one (a process switched to another uid), so this needs root.
#include "platform/backupfile.h"
#include "platform/filecopy.h"
#include "platform/safefile.h"
#include "platform/zip.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The account that does the swapping: "nobody" on Debian, no files of its own.
constexpr uid_t OtherUid = 65534;

bool put(const QString &path, const QByteArray &bytes, mode_t mode)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList everything(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs a shell line as the other account; $1, $2 … are the arguments.
bool asOtherAccount(const QString &script, const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(u"setpriv"_s, QStringList{u"--reuid=%1"_s.arg(OtherUid), u"--regid=%1"_s.arg(OtherUid),
                                            u"--clear-groups"_s, u"--"_s, u"/bin/sh"_s, u"-c"_s, script, u"sh"_s}
                                    + arguments);
    const bool done = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
                      && process.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return done;
}

// The other account's side of the race below, run as a process of that
// account (this test program again, started through setpriv): it watches
// the backup folder and the copy folder, and the moment a part of the
// program appears it moves it aside and puts its own in its place: a folder
// of its own (where an archive of the program, once whole, is swapped for a
// link to the victim), or a link to the victim. It reads every file of
// someone else it can open there, also in its own folders, and keeps what it
// read in its loot. At the archive's name and the copy's name it keeps a
// link: to the victim, and to the archive.
// Arguments: victim, loot folder, archive name, backup folder, copy folder,
// the processor to run on.
class Attacker
{
public:
    Attacker(char **argv)
        : m_victim(argv[2]), m_loot(argv[3]), m_archive(argv[4]), m_source(argv[5]), m_copies(argv[6]),
          m_processor(argv[7])
    {
    }

    int run()
    {
        // On the program's processor: it wakes the moment the program makes
        // something, before the program's next call, as on a busy machine.
        cpu_set_t processors;
        CPU_ZERO(&processors);
        CPU_SET(std::atoi(m_processor.c_str()), &processors);
        ::sched_setaffinity(0, sizeof processors, &processors);
        m_lootFd = ::open((m_loot + "/loot").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        // Without inotify it only looks, again and again.
        m_watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_lootFd < 0 || !watch(m_source) || !watch(m_copies))
            return 2;
        const std::string ready = m_loot + "/ready";
        ::close(::open(ready.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        const std::string stop = m_loot + "/stop";
        alignas(inotify_event) char events[64 * 1024];
        while (::access(stop.c_str(), F_OK) != 0) {
            pollfd waiting{m_watch, POLLIN, 0};
            if (m_watch >= 0)
                ::poll(&waiting, 1, 20);
            else
                ::usleep(100);
            for (ssize_t n; m_watch >= 0 && (n = ::read(m_watch, events, sizeof events)) > 0;) {
                for (char *at = events; at < events + n;) {
                    const auto *event = reinterpret_cast<const inotify_event *>(at);
                    at += sizeof(inotify_event) + event->len;
                    const auto folder = m_folders.find(event->wd);
                    if (event->len > 0 && folder != m_folders.end())
                        seize(folder->second, event->name);
                }
            }
            // Whatever the events missed.
            for (const auto &[wd, folder] : std::map<int, std::string>(m_folders))
                sweep(folder);
            keepLink(m_source + "/" + m_archive, m_victim);
            keepLink(m_copies + "/" + m_archive, m_source + "/" + m_archive);
        }
        const std::string swaps = std::to_string(m_swaps);
        const int out = ::open((m_loot + "/swaps").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0 || ::write(out, swaps.data(), swaps.size()) != ssize_t(swaps.size()))
            return 2;
        ::close(out);
        return 0;
    }

private:
    bool watch(const std::string &folder)
    {
        const int wd = m_watch >= 0
                           ? ::inotify_add_watch(m_watch, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE)
                           : -int(m_folders.size()) - 1;
        if (wd == -1 && m_watch >= 0)
            return false;
        m_folders[wd] = folder;
        return true;
    }

    bool isOwn(const std::string &folder) const { return folder != m_source && folder != m_copies; }

    void sweep(const std::string &folder)
    {
        DIR *dir = ::opendir(folder.c_str());
        if (!dir)
            return;
        std::vector<std::string> names;
        while (const dirent *entry = ::readdir(dir))
            names.emplace_back(entry->d_name);
        ::closedir(dir);
        for (const std::string &name : names)
            if (name != "." && name != "..")
                seize(folder, name);
    }

    void seize(const std::string &folder, const std::string &name)
    {
        const std::string path = folder + "/" + name;
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 || st.st_uid == ::getuid())
            return;
        const auto stealLater = qScopeGuard([&] { steal(path); });
        const bool part = name.find(".varskad-") != std::string::npos && name.size() > 5
                          && name.compare(name.size() - 5, 5, ".part") == 0;
        const std::string aside = path + ".x" + std::to_string(++m_moved);
        if (part && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) && ::rename(path.c_str(), aside.c_str()) == 0) {
            ++m_swaps;
            if (S_ISDIR(st.st_mode)) {
                if (::mkdir(path.c_str(), 0777) == 0) {
                    ::chmod(path.c_str(), 0777);
                    watch(path);
                }
            } else {
                ::symlink(m_victim.c_str(), path.c_str());
            }
        } else if (isOwn(folder) && name == m_archive && S_ISREG(st.st_mode)
                   && ::rename(path.c_str(), aside.c_str()) == 0) {
            // The program's archive in a folder of this account: its name
            // now means the victim, for whatever the program does next there.
            ++m_swaps;
            ::symlink(m_victim.c_str(), path.c_str());
        }
    }

    void steal(const std::string &path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st{};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid != ::getuid()) {
            char buffer[64 * 1024];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                if (::write(m_lootFd, buffer, size_t(n)) != n)
                    break;
        }
        ::close(fd);
    }

    static void keepLink(const std::string &path, const std::string &target)
    {
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT)
            ::symlink(target.c_str(), path.c_str());
    }

    std::string m_victim, m_loot, m_archive, m_source, m_copies, m_processor;
    std::map<int, std::string> m_folders;
    int m_lootFd = -1;
    int m_watch = -1;
    long m_moved = 0;
    long m_swaps = 0;
};

// The one entry of an archive, read back.
QByteArray archivedBytes(const QString &archive, const QString &entry)
{
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (!zip)
        return "<not an archive>";
    QByteArray bytes;
    zip_stat_t st;
    zip_file_t *file = zip_stat(zip, entry.toUtf8().constData(), 0, &st) == 0
                           ? zip_fopen(zip, entry.toUtf8().constData(), 0)
                           : nullptr;
    if (file && (st.valid & ZIP_STAT_SIZE)) {
        bytes.resize(qsizetype(st.size));
        if (zip_fread(file, bytes.data(), st.size) != zip_int64_t(st.size))
            bytes = "<cut short>";
    } else {
        bytes = "<no such entry>";
    }
    if (file)
        zip_fclose(file);
    zip_discard(zip);
    return bytes;
}

// Whether any 8 bytes of secret at an 8-byte boundary stand anywhere in
// loot: any piece of 15 bytes or more of it would.
bool holdsAPieceOf(const QByteArray &loot, const QByteArray &secret)
{
    QSet<quint64> words;
    for (qsizetype i = 0; i + 8 <= secret.size(); i += 8) {
        quint64 word;
        std::memcpy(&word, secret.constData() + i, 8);
        words.insert(word);
    }
    for (qsizetype i = 0; i + 8 <= loot.size(); ++i) {
        quint64 word;
        std::memcpy(&word, loot.constData() + i, 8);
        if (words.contains(word))
            return true;
    }
    return false;
}

struct FileState
{
    uid_t owner = uid_t(-1);
    mode_t mode = 0;
    QByteArray bytes;
    bool operator==(const FileState &) const = default;
};

FileState stateOf(const QString &path)
{
    FileState state;
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        state.owner = st.st_uid;
        state.mode = st.st_mode;
    }
    state.bytes = contents(path);
    return state;
}

} // namespace

class TestOtherAccount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void parentSwappedDuringAnExport_data();
    void parentSwappedDuringAnExport();
    void backupSwappedBeforeZipAndCopy_data();
    void backupSwappedBeforeZipAndCopy();
    void linkAtTheCopysNameInAStickyFolder_data();
    void linkAtTheCopysNameInAStickyFolder();
    void partsSwappedDuringZipAndCopy_data();
    void partsSwappedDuringZipAndCopy();
    void cleanupTestCase();

private:
    bool copyProgram();
    QString m_programCopy; // this program, where the other accounts may run it
    QString m_base;     // 0755, so the other account can reach what is below
    QString m_shared;   // a folder every account may write (no sticky bit)
    QString m_rootOnly; // this account's alone (0700)
};

void TestOtherAccount::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("another account to act as needs root (run the tests as root, as CI does)");
    if (QStandardPaths::findExecutable(u"setpriv"_s).isEmpty())
        QSKIP("setpriv (util-linux) is missing: no way to act as another account");
    QString output;
    QVERIFY2(asOtherAccount(u"test \"$(id -u)\" = \"$1\""_s, {QString::number(OtherUid)}, &output),
             qPrintable(u"setpriv does not switch to uid %1: %2"_s.arg(OtherUid).arg(output)));
}

bool TestOtherAccount::copyProgram()
{
    if (!m_programCopy.isEmpty())
        return true;
    // The other accounts may not reach this build's folder.
    QByteArray name = QFile::encodeName(QDir::tempPath() + u"/varskad-program-XXXXXX"_s);
    if (!::mkdtemp(name.data()) || ::chmod(name.constData(), 0755) != 0)
        return false;
    const QString copy = QFile::decodeName(name) + u"/program"_s;
    if (!QFile::copy(QCoreApplication::applicationFilePath(), copy)
        || ::chmod(QFile::encodeName(copy).constData(), 0755) != 0)
        return false;
    m_programCopy = copy;
    return true;
}

void TestOtherAccount::cleanupTestCase()
{
    if (!m_programCopy.isEmpty())
        QDir(QFileInfo(m_programCopy).path()).removeRecursively();
}

void TestOtherAccount::init()
{
    QByteArray name = QFile::encodeName(QDir::tempPath() + u"/varskad-other-XXXXXX"_s);
    QVERIFY(::mkdtemp(name.data()));
    m_base = QFile::decodeName(name);
    QVERIFY(::chmod(name.constData(), 0755) == 0);
    m_shared = m_base + u"/shared"_s;
    m_rootOnly = m_base + u"/rootonly"_s;
    QVERIFY(QDir().mkpath(m_shared) && QDir().mkpath(m_rootOnly));
    QVERIFY(::chmod(QFile::encodeName(m_shared).constData(), 0777) == 0);
    QVERIFY(::chmod(QFile::encodeName(m_rootOnly).constData(), 0700) == 0);
}

void TestOtherAccount::cleanup()
{
    if (!m_base.isEmpty())
        QDir(m_base).removeRecursively();
    m_base.clear();
}

void TestOtherAccount::parentSwappedDuringAnExport_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("swapped before the export") << u"before"_s;
    QTest::newRow("swapped while the export writes") << u"while"_s;
    QTest::newRow("swapped before its folder is made") << u"mkdir"_s;
    QTest::newRow("swapped before an older file is removed") << u"remove"_s;
}

// The export goes to <shared>/acct/out/mali.csv. The other account moves
// acct aside and puts a link to this account's private folder, which holds
// out/mali.csv too, in its place.
void TestOtherAccount::parentSwappedDuringAnExport()
{
    QFETCH(QString, when);
    const QString acct = m_shared + u"/acct"_s;
    QVERIFY(QDir().mkpath(acct + u"/out"_s));
    QVERIFY(QDir().mkpath(m_rootOnly + u"/out"_s));
    const QString secret = m_rootOnly + u"/out/mali.csv"_s;
    QVERIFY(put(secret, "this account's own, keep", 0600));
    const QString path = acct + u"/out/mali.csv"_s;
    const auto swap = [&] {
        return asOtherAccount(u"mv \"$1/acct\" \"$1/acct.x\" && ln -s \"$2\" \"$1/acct\""_s, {m_shared, m_rootOnly});
    };

    QString error;
    if (when == u"while"_s) {
        // As the export writes: the file opened, the rows on their way.
        SafeFile::Writer file;
        QVERIFY2(file.open(path), qPrintable(file.errorString()));
        QVERIFY(file.write("header\r\n"));
        QVERIFY(swap());
        QVERIFY(file.write("row 1\r\n"));
        QVERIFY2(file.commit(), qPrintable(file.errorString()));
        // It went where the folder was when it was opened.
        QCOMPARE(contents(m_shared + u"/acct.x/out/mali.csv"_s), QByteArray("header\r\nrow 1\r\n"));
    } else {
        QVERIFY(swap());
        bool done = false;
        if (when == u"before"_s)
            done = SafeFile::writeFile(path, "header\r\n", &error);
        else if (when == u"mkdir"_s)
            done = SafeFile::makeFolders(acct + u"/out/1403"_s, &error);
        else
            done = SafeFile::removeFile(path, &error);
        QVERIFY(!done);
        QVERIFY2(error.contains(acct) && error.contains(u"symbolic link"_s), qPrintable(error));
        QCOMPARE(everything(m_shared + u"/acct.x/out"_s), QStringList());
    }
    QCOMPARE(everything(m_rootOnly), QStringList{u"out"_s});
    QCOMPARE(everything(m_rootOnly + u"/out"_s), QStringList{u"mali.csv"_s});
    QCOMPARE(contents(secret), QByteArray("this account's own, keep"));
    struct stat st{};
    QCOMPARE(::stat(QFile::encodeName(secret).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
}

void TestOtherAccount::backupSwappedBeforeZipAndCopy_data()
{
    QTest::addColumn<QString>("swap");
    QTest::addColumn<QString>("refusal"); // a word of the message
    QTest::newRow("a link at the backup's name")
        << u"rm \"$1/bk/Acc.bak\" && ln -s \"$2/Acc.bak\" \"$1/bk/Acc.bak\""_s << u"symbolic link"_s;
    QTest::newRow("a link in place of the backup's folder")
        << u"mv \"$1/bk\" \"$1/bk.x\" && ln -s \"$2\" \"$1/bk\""_s << u"symbolic link"_s;
    QTest::newRow("a file of the other account at the backup's name")
        << u"rm \"$1/bk/Acc.bak\" && echo theirs > \"$1/bk/Acc.bak\""_s << u"PostgreSQL"_s;
}

// The job wrote <shared>/bk/Acc.bak; before its zip and copy step the other
// account changes what the name means. The step refuses, naming the file:
// this account's private file is neither archived nor copied.
void TestOtherAccount::backupSwappedBeforeZipAndCopy()
{
    QFETCH(QString, swap);
    QFETCH(QString, refusal);
    const QString folder = m_shared + u"/bk"_s;
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    const QString backup = folder + u"/Acc.bak"_s;
    QVERIFY(put(backup, "the job's backup", 0600));
    const QByteArray secret("only this account may read this");
    QVERIFY(put(m_rootOnly + u"/Acc.bak"_s, secret, 0600));
    const QString copies = m_base + u"/copies"_s;
    QVERIFY(QDir().mkpath(copies));

    QString output;
    QVERIFY2(asOtherAccount(swap, {m_shared, m_rootOnly}, &output), qPrintable(output));

    QString error;
    QVERIFY(!Zip::ZipSingleFile(backup, Zip::ArchiveNameFor(backup, u".Zip"_s), u"c"_s, &error));
    QVERIFY2(error.contains(refusal), qPrintable(error));
    QVERIFY2(error.contains(swap.contains(u"bk.x"_s) ? folder : backup), qPrintable(error));
    error.clear();
    QVERIFY(!CopyFileInto(backup, copies, &error));
    QVERIFY2(error.contains(refusal), qPrintable(error));

    QCOMPARE(everything(copies), QStringList());
    QCOMPARE(everything(m_rootOnly), QStringList{u"Acc.bak"_s});
    QCOMPARE(contents(m_rootOnly + u"/Acc.bak"_s), secret);
    for (const QString &name : everything(m_shared + u"/bk.x"_s) + everything(folder))
        QVERIFY2(!name.endsWith(u".Zip"_s), qPrintable(name));
}

void TestOtherAccount::linkAtTheCopysNameInAStickyFolder_data()
{
    QTest::addColumn<bool>("asRoot");
    QTest::newRow("the program runs as root") << true;
    QTest::newRow("the program runs as an ordinary account") << false;
}

// In a sticky copy folder the other account has put a link at the copy's
// name that points at the file to copy. Root replaces the link with a copy
// of its own; an ordinary account may not replace another's entry there,
// and says so, naming the folder. Never is a copy reported that is not there.
void TestOtherAccount::linkAtTheCopysNameInAStickyFolder()
{
    QFETCH(bool, asRoot);
    QVERIFY(copyProgram());
    // The account the program runs as when not root: not the other one.
    constexpr uid_t ProgramUid = OtherUid - 1;
    const uid_t program = asRoot ? ::geteuid() : ProgramUid;
    const QString own = m_base + u"/own"_s;
    QVERIFY(QDir().mkpath(own));
    QVERIFY(::chown(QFile::encodeName(own).constData(), program, program) == 0);
    const QString source = own + u"/Acc.Zip"_s;
    const QByteArray bytes("the archive of the job, this account's");
    QVERIFY(put(source, bytes, 0600));
    QVERIFY(::chown(QFile::encodeName(source).constData(), program, program) == 0);
    const QString copies = m_base + u"/copies"_s;
    QVERIFY(QDir().mkpath(copies));
    QVERIFY(::chmod(QFile::encodeName(copies).constData(), 01777) == 0);
    const QString copy = copies + u"/Acc.Zip"_s;
    QString output;
    QVERIFY2(asOtherAccount(u"ln -s \"$1\" \"$2\""_s, {source, copy}, &output), qPrintable(output));

    bool copied = false;
    QString error;
    if (asRoot) {
        copied = CopyFileInto(source, copies, &error);
    } else {
        QProcess process;
        process.start(u"setpriv"_s, {u"--reuid=%1"_s.arg(program), u"--regid=%1"_s.arg(program), u"--clear-groups"_s,
                                     u"--"_s, m_programCopy, u"--copy"_s, source, copies});
        QVERIFY(process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit);
        copied = process.exitCode() == 0;
        error = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    }

    struct stat st{};
    QCOMPARE(::lstat(QFile::encodeName(copy).constData(), &st), 0);
    if (asRoot) {
        QVERIFY2(copied, qPrintable(error));
        QVERIFY(S_ISREG(st.st_mode) && st.st_uid == program);
        QCOMPARE(contents(copy), bytes);
    } else {
        QVERIFY2(!copied, "a copy was reported where another account's link stands");
        QVERIFY2(error.contains(copies) && error.contains(u"sticky"_s), qPrintable(error));
        QVERIFY(S_ISLNK(st.st_mode) && st.st_uid == OtherUid);
        QCOMPARE(QFile::symLinkTarget(copy), source);
        QCOMPARE(everything(copies), QStringList{u"Acc.Zip"_s});
    }
    QCOMPARE(contents(source), bytes);
}

void TestOtherAccount::partsSwappedDuringZipAndCopy_data()
{
    QTest::addColumn<mode_t>("mode");
    QTest::addColumn<bool>("group"); // the other account is in the folders' group
    QTest::addColumn<bool>("sticky");
    QTest::newRow("folders everyone may write (0777)") << mode_t(0777) << false << false;
    QTest::newRow("folders of a group of the other account (0770)") << mode_t(0770) << true << false;
    QTest::newRow("folders everyone may write, sticky (1777)") << mode_t(01777) << false << true;
}

// The job's zip and copy steps run again and again in a backup folder and a
// copy folder that the other account may write, while it swaps what they
// make there. It reads no byte of the backup, no file outside changes, and
// a step that says it is done left this account's archive or copy, with
// the backup in it, at its name; in a sticky folder every step is done.
void TestOtherAccount::partsSwappedDuringZipAndCopy()
{
    QFETCH(mode_t, mode);
    QFETCH(bool, group);
    QFETCH(bool, sticky);
    // A group of no one else on this machine.
    constexpr gid_t SharedGroup = OtherUid - 2;
    QVERIFY(copyProgram());
    const QString folder = m_base + u"/bk"_s;
    const QString copies = m_base + u"/copies"_s;
    const QString loot = m_base + u"/loot"_s;
    for (const QString &path : {folder, copies, loot})
        QVERIFY(QDir().mkpath(path));
    for (const QString &path : {folder, copies}) {
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
        if (group)
            QVERIFY(::chown(QFile::encodeName(path).constData(), ::geteuid(), SharedGroup) == 0);
    }
    QVERIFY(::chown(QFile::encodeName(loot).constData(), OtherUid, OtherUid) == 0);
    const QString victim = m_base + u"/victim.txt"_s;
    QVERIFY(put(victim, "this account's own, readable by all", 0644));
    const FileState victimBefore = stateOf(victim);
    // Random bytes: deflate keeps them as they are, so any piece of the
    // archive that leaks holds pieces of the backup.
    QByteArray backupBytes(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(backupBytes.data()), backupBytes.size() / 4);
    const QString backup = folder + u"/Acc.bak"_s;
    QVERIFY(put(backup, backupBytes, 0600));
    const QString archive = folder + u"/Acc.Zip"_s;
    const QString copy = copies + u"/Acc.Zip"_s;

    // This thread and the other account's process share one processor for
    // the race, so that its wake-up comes between two calls of the program.
    cpu_set_t saved;
    QCOMPARE(::sched_getaffinity(0, sizeof saved, &saved), 0);
    const int processor = ::sched_getcpu();
    QVERIFY(processor >= 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    QCOMPARE(::sched_setaffinity(0, sizeof one, &one), 0);
    const auto restoreProcessors = qScopeGuard([&] { ::sched_setaffinity(0, sizeof saved, &saved); });

    QProcess attacker;
    attacker.setProcessChannelMode(QProcess::ForwardedChannels);
    attacker.start(u"setpriv"_s,
                   {u"--reuid=%1"_s.arg(OtherUid), u"--regid=%1"_s.arg(OtherUid),
                    group ? u"--groups=%1"_s.arg(SharedGroup) : u"--clear-groups"_s, u"--"_s, m_programCopy,
                    u"--attack"_s, victim, loot, u"Acc.Zip"_s, folder, copies, QString::number(processor)});
    QVERIFY(attacker.waitForStarted(60000));
    const auto stopAttacker = qScopeGuard([&] {
        if (attacker.state() != QProcess::NotRunning) {
            attacker.kill();
            attacker.waitForFinished(60000);
        }
    });
    while (!QFileInfo::exists(loot + u"/ready"_s) && attacker.state() == QProcess::Running)
        QThread::msleep(20);
    QVERIFY2(QFileInfo::exists(loot + u"/ready"_s), "the other account's process did not start");

    constexpr int Runs = 40;
    int zipped = 0;
    int copied = 0;
    for (int run = 0; run < Runs; ++run) {
        // A fresh start each time: the other account gets its links in
        // place at both names again.
        ::unlink(QFile::encodeName(archive).constData());
        ::unlink(QFile::encodeName(copy).constData());
        QThread::msleep(5);
        QString error;
        int archiveFd = -1;
        if (!Zip::ZipSingleFile(backup, archive, u"ZOLTA DATA BACKUP FOR SERVER"_s, &error, &archiveFd)) {
            QVERIFY2(!sticky, qPrintable(error));
            QVERIFY2(error.contains(folder), qPrintable(error));
            continue;
        }
        ++zipped;
        const auto closeArchive = qScopeGuard([&] { ::close(archiveFd); });
        struct stat held{}, named{};
        QCOMPARE(::fstat(archiveFd, &held), 0);
        QCOMPARE(::lstat(QFile::encodeName(archive).constData(), &named), 0);
        QVERIFY2(S_ISREG(named.st_mode) && named.st_uid == ::geteuid() && named.st_ino == held.st_ino,
                 "the zip step said done, but its archive is not at its name");
        QCOMPARE(named.st_mode & 07777, mode_t(0600));
        QVERIFY(archivedBytes(archive, u"Acc.bak"_s) == backupBytes);

        if (!CopyFileInto(archiveFd, archive, copies, &error)) {
            QVERIFY2(!sticky, qPrintable(error));
            QVERIFY2(error.contains(copies), qPrintable(error));
            continue;
        }
        ++copied;
        QCOMPARE(::lstat(QFile::encodeName(copy).constData(), &named), 0);
        QVERIFY2(S_ISREG(named.st_mode) && named.st_uid == ::geteuid() && named.st_ino != held.st_ino,
                 "the copy step said done, but no copy of its own is at its name");
        QCOMPARE(named.st_mode & 07777, mode_t(0600));
        QVERIFY(archivedBytes(copy, u"Acc.bak"_s) == backupBytes);
    }

    QVERIFY(QFile(loot + u"/stop"_s).open(QIODevice::WriteOnly));
    QVERIFY(attacker.waitForFinished(120000));
    QCOMPARE(attacker.exitCode(), 0);
    const int swaps = contents(loot + u"/swaps"_s).toInt();
    qInfo("%d of %d zips and %d copies done; the other account swapped %d times", zipped, Runs, copied, swaps);
    if (sticky) {
        QCOMPARE(zipped, Runs);
        QCOMPARE(copied, Runs);
    } else {
        // The race was run: the other account did swap what the steps made.
        QVERIFY(swaps > 0);
    }
    QVERIFY2(!holdsAPieceOf(contents(loot + u"/loot"_s), backupBytes),
             "the other account read pieces of the backup");
    QVERIFY(stateOf(victim) == victimBefore);
    QCOMPARE(contents(backup), backupBytes);
}

int main(int argc, char **argv)
{
    // The other account's process is this program again.
    if (argc == 8 && std::strcmp(argv[1], "--attack") == 0)
        return Attacker(argv).run();
    // Or the program's copy step, run as an ordinary account.
    if (argc == 4 && std::strcmp(argv[1], "--copy") == 0) {
        QString error;
        if (CopyFileInto(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]), &error))
            return 0;
        std::fputs(error.toUtf8().constData(), stdout);
        return 1;
    }
    QCoreApplication app(argc, argv);
    TestOtherAccount test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_otheraccount.moc"
