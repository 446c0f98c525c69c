// Files the program writes for the user, in folders that someone else may be
// able to write: a link planted at a file's name or in its folder's place,
// the folder of a zip's part swapped for a link, a full disk, and names with
// control characters on their way into unit files and reports.
#include "base/configfiles.h"
#include "base/gridlayoutfile.h"
#include "platform/backupfile.h"
#include "platform/controltext.h"
#include "platform/filecopy.h"
#include "platform/jobagentunit.h"
#include "platform/safefile.h"
#include "platform/serviceunit.h"
#include "platform/zip.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

bool put(const QString &path, const QByteArray &bytes, mode_t mode = 0600)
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
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The writers of the small files, each writing `bytes` (or what it makes of
// them) to path.
bool writeWith(const QString &writer, const QString &path, QString *error)
{
    if (writer == u"writer"_s)
        return SafeFile::writeFile(path, "the new text\n", error);
    if (writer == u"Login.cfg"_s)
        return WriteLoginCfg(path, u"varskad"_s, u"secret-7"_s, LoginScramble::defaults(), error);
    if (writer == u"grid layout"_s)
        return WriteGridLayout(path, {GridColumnLayout{u"Use01"_s, 80, true}}, error);
    return false;
}

// Writes one file with writer into folder; the file's name is the result.
QString writeInto(const QString &writer, const QString &folder, const QString &source, bool *written,
                  QString *error)
{
    if (writer == u"backup"_s) {
        BackupWriter backup;
        *written = backup.create(QDir(folder).filePath(u"a.dat"_s), QString(), error) && backup.write("data", error)
                   && backup.commit(error);
        return u"a.dat"_s;
    }
    if (writer == u"zip"_s) {
        *written = Zip::ZipSingleFile(source, QDir(folder).filePath(u"source.Zip"_s), u"comment"_s, error);
        return u"source.Zip"_s;
    }
    if (writer == u"copy"_s) {
        *written = CopyFileInto(source, folder, error);
        return u"source.dat"_s;
    }
    *written = writeWith(writer, QDir(folder).filePath(u"out.txt"_s), error);
    return u"out.txt"_s;
}

// A file size limit stands in for a full disk: writes past it fail with an
// error (the signal is ignored), as ENOSPC would.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = limit;
        m_ok = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    void (*m_signal)(int) = nullptr;
    bool m_ok = false;
};

} // namespace

class TestOutputFiles : public QObject
{
    Q_OBJECT

private slots:
    void linkAtTheNameIsReplaced_data();
    void linkAtTheNameIsReplaced();
    void linkInPlaceOfTheFolderIsRefused_data();
    void linkInPlaceOfTheFolderIsRefused();
    void trustedLinkIsFollowed_data();
    void trustedLinkIsFollowed();
    void fullDiskLeavesTheOlderFile_data();
    void fullDiskLeavesTheOlderFile();
    void swappedZipPartLeavesItsTargetAlone();
    void controlCharactersNeverReachAUnit_data();
    void controlCharactersNeverReachAUnit();
    void controlCharactersAreShownEscaped_data();
    void controlCharactersAreShownEscaped();
    void quotedNamesAreShownEscaped();
};

void TestOutputFiles::linkAtTheNameIsReplaced_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("shared writer") << u"writer"_s;
    QTest::newRow("Login.cfg") << u"Login.cfg"_s;
    QTest::newRow("grid layout") << u"grid layout"_s;
}

// Another user's link at the name would have the program write into a file
// it points at (one only the program's account may change): the link is
// replaced by the new file, which only its owner can read.
void TestOutputFiles::linkAtTheNameIsReplaced()
{
    QFETCH(QString, writer);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString victim = dir.filePath(u"victim"_s);
    QVERIFY(put(victim, "private, keep", 0600));
    const QString shared = dir.filePath(u"shared"_s);
    QVERIFY(QDir().mkpath(shared));
    const QString name = QDir(shared).filePath(u"out.txt"_s);
    QVERIFY(QFile::link(victim, name));

    QString error;
    QVERIFY2(writeWith(writer, name, &error), qPrintable(error));
    QCOMPARE(contents(victim), QByteArray("private, keep"));
    QCOMPARE(modeOf(victim), mode_t(0600));
    QVERIFY(!QFileInfo(name).isSymLink());
    QVERIFY(QFileInfo(name).isFile());
    QCOMPARE(modeOf(name), mode_t(0600));
    QVERIFY(contents(name).size() > 0);
    QCOMPARE(everything(shared), QStringList{u"out.txt"_s});
}

void TestOutputFiles::linkInPlaceOfTheFolderIsRefused_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("shared writer") << u"writer"_s;
    QTest::newRow("Login.cfg") << u"Login.cfg"_s;
    QTest::newRow("backup") << u"backup"_s;
    QTest::newRow("zip") << u"zip"_s;
    QTest::newRow("copy") << u"copy"_s;
}

// A folder swapped for a link, in a folder that others can write, would put
// the file wherever the link points.
void TestOutputFiles::linkInPlaceOfTheFolderIsRefused()
{
    QFETCH(QString, writer);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString elsewhere = dir.filePath(u"elsewhere"_s);
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(put(QDir(elsewhere).filePath(u"kept"_s), "kept"));
    const QString shared = dir.filePath(u"shared"_s);
    QVERIFY(QDir().mkpath(shared));
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0777) == 0);
    const QString linked = QDir(shared).filePath(u"linked"_s);
    QVERIFY(QFile::link(elsewhere, linked));
    const QString source = dir.filePath(u"source.dat"_s);
    QVERIFY(put(source, QByteArray(4096, 's')));

    QString error;
    bool written = false;
    writeInto(writer, linked, source, &written, &error);
    QVERIFY(!written);
    QVERIFY2(error.contains(linked) && error.contains(u"symbolic link"_s), qPrintable(error));
    QCOMPARE(everything(elsewhere), QStringList{u"kept"_s});
}

void TestOutputFiles::trustedLinkIsFollowed_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("folderMode"); // of the folder that holds the link
    for (const QString &writer : {u"writer"_s, u"backup"_s, u"zip"_s, u"copy"_s}) {
        QTest::addRow("%s, a private folder", qPrintable(writer)) << writer << 0700;
        QTest::addRow("%s, a sticky folder open to all", qPrintable(writer)) << writer << 01777;
    }
}

// A link that only this account could have made or changed, as a folder of
// the system or of the user's own is often reached, is followed.
void TestOutputFiles::trustedLinkIsFollowed()
{
    QFETCH(QString, writer);
    QFETCH(int, folderMode);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(u"target"_s);
    QVERIFY(QDir().mkpath(target));
    const QString holder = dir.filePath(u"holder"_s);
    QVERIFY(QDir().mkpath(holder));
    QVERIFY(::chmod(QFile::encodeName(holder).constData(), mode_t(folderMode)) == 0);
    // Relative, and through a second link: both resolve as the system would.
    QVERIFY(::symlink("../target", QFile::encodeName(QDir(holder).filePath(u"first"_s)).constData()) == 0);
    QVERIFY(::symlink("first", QFile::encodeName(QDir(holder).filePath(u"linked"_s)).constData()) == 0);
    const QString source = dir.filePath(u"source.dat"_s);
    QVERIFY(put(source, QByteArray(4096, 's')));

    QString error;
    bool written = false;
    const QString name = writeInto(writer, QDir(holder).filePath(u"linked"_s), source, &written, &error);
    QVERIFY2(written, qPrintable(error));
    QCOMPARE(everything(target), QStringList{name});
}

void TestOutputFiles::fullDiskLeavesTheOlderFile_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<bool>("older");
    for (const QString &writer : {u"writer"_s, u"Login.cfg"_s, u"grid layout"_s}) {
        QTest::addRow("%s, new file", qPrintable(writer)) << writer << false;
        QTest::addRow("%s, older file", qPrintable(writer)) << writer << true;
    }
}

// On a full disk a small file is not written, and says so: no empty file
// under its name, the older file as it was, no part left.
void TestOutputFiles::fullDiskLeavesTheOlderFile()
{
    QFETCH(QString, writer);
    QFETCH(bool, older);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(u"out.txt"_s);
    if (older)
        QVERIFY(put(name, "older"));

    QString error;
    bool written = false;
    {
        FileSizeLimit full(1);
        QVERIFY(full.ok());
        written = writeWith(writer, name, &error);
    }
    QVERIFY(!written);
    QVERIFY(!error.isEmpty());
    if (older) {
        QCOMPARE(contents(name), QByteArray("older"));
        QCOMPARE(everything(dir.path()), QStringList{u"out.txt"_s});
    } else {
        QVERIFY(!QFileInfo::exists(name));
        QCOMPARE(everything(dir.path()), QStringList());
    }
}

// The zip's part lies in the archive's folder, whose owner may swap it for
// a link to another folder, or to another file, while the archive is
// written: the program never removes or writes anything there, and still
// puts its own archive in place.
void TestOutputFiles::swappedZipPartLeavesItsTargetAlone()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString victim = dir.filePath(u"victim"_s);
    QVERIFY(QDir().mkpath(QDir(victim).filePath(u"sub"_s)));
    QVERIFY(put(QDir(victim).filePath(u"a.txt"_s), "a"));
    QVERIFY(put(QDir(victim).filePath(u"sub/b.txt"_s), "b"));
    QVERIFY(put(QDir(victim).filePath(u"Acc.Zip"_s), "an older archive there"));
    const QString folder = dir.filePath(u"backups"_s);
    QVERIFY(QDir().mkpath(folder));
    // Random bytes: the compression takes long enough to be caught at.
    QByteArray data(64 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    const QString source = QDir(folder).filePath(u"Acc.dat"_s);
    QVERIFY(put(source, data));

    // As soon as libzip has begun writing the part, it is moved aside and a
    // link to the victim takes its name.
    std::atomic<bool> done{false};
    std::atomic<bool> swapped{false};
    std::thread watcher([&] {
        while (!done && !swapped) {
            for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
                const QFileInfo part(QDir(folder).filePath(name));
                if (!name.endsWith(u".part"_s) || part.isSymLink() || part.size() == 0)
                    continue;
                if (::rename(QFile::encodeName(part.filePath()).constData(),
                             QFile::encodeName(dir.filePath(u"moved-aside"_s)).constData())
                        == 0
                    && ::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(part.filePath()).constData())
                           == 0)
                    swapped = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    QString error;
    const bool zipped = Zip::ZipSingleFile(source, QDir(folder).filePath(u"Acc.Zip"_s), u"c"_s, &error);
    done = true;
    watcher.join();
    QVERIFY2(swapped, "the part was not caught while the archive was written");

    QCOMPARE(everything(victim), (QStringList{u"Acc.Zip"_s, u"a.txt"_s, u"sub"_s}));
    QCOMPARE(contents(QDir(victim).filePath(u"a.txt"_s)), QByteArray("a"));
    QCOMPARE(contents(QDir(victim).filePath(u"sub/b.txt"_s)), QByteArray("b"));
    QCOMPARE(contents(QDir(victim).filePath(u"Acc.Zip"_s)), QByteArray("an older archive there"));
    // The archive itself still came through the file the program made.
    QVERIFY2(zipped, qPrintable(error));
    QVERIFY(!QFileInfo(QDir(folder).filePath(u"Acc.Zip"_s)).isSymLink());
    QVERIFY(QFileInfo(QDir(folder).filePath(u"Acc.Zip"_s)).size() > data.size() / 2);
}

void TestOutputFiles::controlCharactersNeverReachAUnit_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain") << u"/opt/zolta 100%/varskad"_s << false;
    QTest::newRow("line break") << u"/opt/a\nExecStartPre=/bin/evil"_s << true;
    QTest::newRow("carriage return") << u"/opt/a\rExecStartPre=/bin/evil"_s << true;
    QTest::newRow("escape") << u"/opt/a\x1b[2Jb"_s << true;
    QTest::newRow("next line (C1)") << u"/opt/a\u0085b"_s << true;
}

// A line break in the program's path would add lines of its own to a unit.
void TestOutputFiles::controlCharactersNeverReachAUnit()
{
    QFETCH(QString, path);
    QFETCH(bool, refused);
    QCOMPARE(ServiceUnit::unitText(path).isEmpty(), refused);
    QCOMPARE(JobAgentUnit::unitText(path).isEmpty(), refused);
    if (!refused)
        QCOMPARE(JobAgentUnit::unitText(path).count(u"\nExecStart"_s), 1);
}

void TestOutputFiles::controlCharactersAreShownEscaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keepLineBreaks");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain Persian") << u"پشتيبان شبانه"_s << false << u"پشتيبان شبانه"_s;
    QTest::newRow("a name's line breaks") << u"Nightly\n[Service]\r\nExecStartPre=x"_s << false
                                          << u"Nightly\\n[Service]\\r\\nExecStartPre=x"_s;
    QTest::newRow("escape and C1") << u"a\x1b[2J\u0085b\tc"_s << false << u"a\\x1b[2J\\x85b\\tc"_s;
    QTest::newRow("a text of many lines") << u"line 1\nline\r 2\x07\n"_s << true << u"line 1\nline\\r 2\\x07\n"_s;
}

void TestOutputFiles::controlCharactersAreShownEscaped()
{
    QFETCH(QString, text);
    QFETCH(bool, keepLineBreaks);
    QFETCH(QString, shown);
    QCOMPARE(ControlText::escaped(text, keepLineBreaks), shown);
}

// A name quoted in a text of many lines keeps to its line.
void TestOutputFiles::quotedNamesAreShownEscaped()
{
    const QString name = u"Mali\nExecStartPre=x"_s;
    QCOMPARE(ControlText::escapedQuoting(u"database \"%1\" does not exist\nsecond line\r"_s.arg(name), {name}),
             u"database \"Mali\\nExecStartPre=x\" does not exist\nsecond line\\r"_s);
}

QTEST_GUILESS_MAIN(TestOutputFiles)
#include "tst_outputfiles.moc"
