// Backup files, archives and copies on disk: what they let others read, what
// a hostile or odd file can cost, and what killed writers leave behind.
#include "platform/backupcrypto.h"
#include "platform/backupfile.h"
#include "platform/filecopy.h"
#include "platform/partfiles.h"
#include "platform/zip.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <QRandomGenerator>
#include <QScopeGuard>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Gives the permission bits, setuid, setgid and sticky included. A path that can't be read gives
// -1, which equals none of the expected modes, so a missing file fails the comparison instead of
// passing unseen.
mode_t modeOf(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

// The mode is set by chmod after the write, because a mode given at creation would pass through
// the umask: under 022, a wanted 0666 would come out as 0644, and the open source file of the mode
// test could not be made.
bool writeFile(const QString &path, const QByteArray &bytes, mode_t mode)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// A custom-format archive header as pg_dump 15 writes it, with intSize 8.
QByteArray dumpHeader(const QList<QPair<bool, quint64>> &tm)
{
    // The fields of tm go in the order of struct tm: second, minute, hour, day, month from 0, year
    // from 1900, daylight flag. With seven of them the header is 117 bytes: 12 fixed, 7 * 9 for
    // the date and 42 for the three strings.
    QByteArray h("PGDMP");
    h += char(1);
    h += char(15);
    h += char(0);
    h += char(8);  // intSize
    h += char(8);  // offSize
    h += char(1);  // custom format
    h += char(0);  // compression algorithm
    // An integer takes nine bytes: a sign byte, then the magnitude with its lowest byte first. 37
    // becomes 00 25 and seven zero bytes. As sign and magnitude are apart, a row can also ask for
    // values that no signed 64-bit integer could hold as a positive number.
    const auto integer = [&](bool negative, quint64 v) {
        h += char(negative ? 1 : 0);
        for (int i = 0; i < 8; ++i)
            h += char((v >> (8 * i)) & 0xff);
    };
    for (const auto &field : tm)
        integer(field.first, field.second);
    // Each string follows its length, so "Acc1403" is the integer 7 and then seven bytes. The
    // first string is the one dumpHeaderOutOfRange expects back as the database name.
    for (const QByteArray &text : {QByteArray("Acc1403"), QByteArray("15.0"), QByteArray("15.0")}) {
        integer(false, quint64(text.size()));
        h += text;
    }
    return h;
}

} // namespace

class TestBackupFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void archivesAndCopiesKeepTheSourceMode_data();
    void archivesAndCopiesKeepTheSourceMode();
    void costlyHeaderIsRefused_data();
    void costlyHeaderIsRefused();
    void onlyRegularFilesAreOpened();
    void dumpHeaderOutOfRange_data();
    void dumpHeaderOutOfRange();
    void leftoversOfKilledWritersGo();
    void recordedFoldersAreSweptAtStart();
    void fullFolderKeepsOlderFiles_data();
    void fullFolderKeepsOlderFiles();

private:
    // One folder serves the whole run, so files made by one row are still there for the next.
    // Tests that list a folder's exact content therefore use a subfolder or a temporary folder of
    // their own.
    QTemporaryDir m_dir;
};

void TestBackupFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The common default: new files readable by everyone.
    ::umask(022);
}

// The expected mode is the source's less the umask of 022 set in initTestCase. 0600 and 0640 have
// no write bit for group or others to lose; 0666 becomes 0644.
void TestBackupFiles::archivesAndCopiesKeepTheSourceMode_data()
{
    QTest::addColumn<int>("sourceMode");
    QTest::addColumn<int>("expected");
    QTest::newRow("private backup") << 0600 << 0600;
    QTest::newRow("group-readable") << 0640 << 0640;
    QTest::newRow("open file, default mode") << 0666 << 0644;
}

void TestBackupFiles::archivesAndCopiesKeepTheSourceMode()
{
    QFETCH(int, sourceMode);
    QFETCH(int, expected);
    const QString source = m_dir.filePath(u"Acc1403_1403-02-15_14-05.dat"_s);
    QVERIFY(writeFile(source, QByteArray(100000, 'x'), mode_t(sourceMode)));
    const QString archive = Zip::ArchiveNameFor(source, u".Zip"_s);
    // The archive name is the same for each row. Without this, the second row would write over the
    // first row's archive, and its mode could come from the older file.
    QFile::remove(archive);
    QString error;
    QVERIFY2(Zip::ZipSingleFile(source, archive, u"ZOLTA DATA BACKUP FOR SERVER"_s, &error), qPrintable(error));
    QCOMPARE(int(modeOf(archive)), expected);

    const QString copies = m_dir.filePath(u"copies"_s);
    QVERIFY(QDir().mkpath(copies));
    // The archive is copied as well as the source. Its own mode is already the expected one, and
    // the umask takes nothing more from it, so one expected value does for both copies.
    for (const QString &file : {source, archive}) {
        QVERIFY2(CopyFileInto(file, copies, &error), qPrintable(error));
        const QString copy = QDir(copies).filePath(QFileInfo(file).fileName());
        QCOMPARE(int(modeOf(copy)), expected);
        // A copy over an older, wider file takes the source's mode too.
        QVERIFY(::chmod(QFile::encodeName(copy).constData(), 0666) == 0);
        QVERIFY2(CopyFileInto(file, copies, &error), qPrintable(error));
        QCOMPARE(int(modeOf(copy)), expected);
    }
    // Part files start with a dot, so without QDir::Hidden this list would be empty whatever was
    // left behind.
    QCOMPARE(QDir(m_dir.path()).entryList({u".*.part"_s}, QDir::AllEntries | QDir::Hidden), QStringList());
}

void TestBackupFiles::costlyHeaderIsRefused_data()
{
    // Read as scrypt parameters, these cost 128 * N * r bytes: 2 GiB in the first row, 128 MiB in
    // the second and 64 MiB in the accepted one. The block size row needs only 36 MiB and the
    // parallelism row 32 MiB, less than the accepted row, so r and p must be refused on limits of
    // their own and not through memory.
    QTest::addColumn<int>("log2N");
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("p");
    QTest::addColumn<bool>("accepted");   // then only the password is wrong
    QTest::newRow("a minute and gigabytes") << 20 << 16 << 4 << false;
    QTest::newRow("memory over the margin") << 17 << 8 << 1 << false;
    QTest::newRow("block size over the margin") << 15 << 9 << 1 << false;
    QTest::newRow("parallelism over the margin") << 15 << 8 << 3 << false;
    QTest::newRow("within the margin") << 16 << 8 << 2 << true;
}

// Makes a real encrypted backup, overwrites the cost parameters in its header and opens it with
// the right password. The status is Unreadable in each row; wrongPassword() tells the cases apart.
// Within the margin a key is derived, but from changed parameters, so it does not fit and the
// password looks wrong. Over the margin the file must be refused without blaming the password.
void TestBackupFiles::costlyHeaderIsRefused()
{
    QFETCH(int, log2N);
    QFETCH(int, r);
    QFETCH(int, p);
    QFETCH(bool, accepted);
    const QString path = m_dir.filePath(u"encrypted.dat"_s);
    {
        // The inner scope ends the writer before the file is patched, so nothing of it can still
        // be writing.
        BackupWriter writer;
        QString error;
        QVERIFY2(writer.create(path, u"رمز"_s, &error), qPrintable(error));
        QVERIFY(writer.write(dumpHeader({{false, 0}, {false, 5}, {false, 14}, {false, 4}, {false, 4}, {false, 124},
                                         {false, 0}}),
                             &error));
        QVERIFY2(writer.commit(&error), qPrintable(error));
    }
    QFile f(path);
    // ReadWrite keeps the content; WriteOnly alone would truncate the file and leave no header to
    // patch.
    QVERIFY(f.open(QIODevice::ReadWrite));
    // The three parameters are single bytes from offset 10, in the order log2N, r, p. A change to
    // the header's layout must move this offset too, or the test patches something else.
    QVERIFY(f.seek(10));
    const char params[3] = {char(log2N), char(r), char(p)};
    QVERIFY(f.write(params, 3) == 3);
    f.close();

    BackupReader reader;
    QString error;
    QCOMPARE(reader.open(path, u"رمز"_s, &error), BackupReader::Status::Unreadable);
    QCOMPARE(reader.wrongPassword(), accepted);
}

void TestBackupFiles::onlyRegularFilesAreOpened()
{
    // A FIFO with a backup's name: nobody ever writes into it, so opening
    // it for reading would wait for ever.
    const QString fifo = m_dir.filePath(u"fifo.dat"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString error;
    BackupReader reader;
    QCOMPARE(reader.open(fifo, QString(), &error), BackupReader::Status::Unreadable);
    QVERIFY(!error.isEmpty());
    QVERIFY(!CopyFileInto(fifo, m_dir.filePath(u"copies"_s), &error));
    QVERIFY(!Zip::ZipSingleFile(fifo, m_dir.filePath(u"fifo.Zip"_s), QString(), &error));
    // A plain open for reading succeeds on a folder and on /dev/null, so the refusal has to come
    // from a check of the file's type and not from a failed open.
    QVERIFY(OpenRegularFile(m_dir.path(), &error) < 0);
    QVERIFY(OpenRegularFile(u"/dev/null"_s, &error) < 0);
}

void TestBackupFiles::dumpHeaderOutOfRange_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<bool>("dated");
    // 2^63 is one more than the largest signed 64-bit integer. Only its negative fits, so a reader
    // that builds the positive value first and then negates it would overflow.
    constexpr quint64 Smallest = quint64(1) << 63;
    // These fields mean 14:05:37 on 4 May 2024: month 4 counts from 0 and year 124 from 1900.
    QTest::newRow("an ordinary date") << dumpHeader({{false, 37}, {false, 5}, {false, 14}, {false, 4}, {false, 4},
                                                      {false, 124}, {false, 0}})
                                       << true << true;
    QTest::newRow("minus the smallest integer") << dumpHeader({{true, Smallest}, {false, 5}, {false, 14}, {false, 4},
                                                               {false, 4}, {false, 124}, {false, 0}})
                                                 << false << false;
    QTest::newRow("a year past any int") << dumpHeader({{false, 0}, {false, 5}, {false, 14}, {false, 4}, {false, 4},
                                                        {false, 0x7fffffffffffffffull}, {false, 0}})
                                          << true << false;
    // 0x7fffff00 is 2147483392, which still fits a 32-bit int with 255 to spare. Adding 1900 goes
    // past the end, so a range check on the raw field alone would not catch it.
    QTest::newRow("a year that overflows adding 1900") << dumpHeader({{false, 0}, {false, 5}, {false, 14}, {false, 4},
                                                                      {false, 4}, {false, 0x7fffff00}, {false, 0}})
                                                        << true << false;
    QTest::newRow("a negative month") << dumpHeader({{false, 0}, {false, 5}, {false, 14}, {false, 4}, {true, 3},
                                                     {false, 124}, {false, 0}})
                                       << true << false;
}

// A header can be parsed and still have no valid date: an impossible year or month costs only the
// date, and the database name must still be read. When the header is refused, info is not looked
// at.
void TestBackupFiles::dumpHeaderOutOfRange()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, parsed);
    QFETCH(bool, dated);
    DumpInfo info;
    QCOMPARE(ParseDumpHeader(head, &info), parsed);
    if (parsed) {
        QCOMPARE(info.databaseName, u"Acc1403"_s);
        QCOMPARE(info.created.isValid(), dated);
    }
}

void TestBackupFiles::leftoversOfKilledWritersGo()
{
    const QString folder = m_dir.filePath(u"leftovers"_s);
    QVERIFY(QDir().mkpath(folder));
    const auto path = [&](const QString &name) { return QDir(folder).filePath(name); };
    // A killed run's file and archive folder: nobody holds them.
    QVERIFY(writeFile(path(u".Acc1403_1403-02-15_14-05.dat.varskad-1x9k2z.part"_s), QByteArray(4096, 'd'), 0600));
    QVERIFY(QDir().mkpath(path(u".Acc1403.Zip.varskad-7yy2.part"_s)));
    QVERIFY(writeFile(path(u".Acc1403.Zip.varskad-7yy2.part/Acc1403.Zip"_s), "zip", 0600));
    // A run still writing, and files that are not the program's.
    QString living;
    QString error;
    // The descriptor stays open until after the comparison below. That is what marks this part as
    // belonging to a living writer; closing it later stands for the writer's end.
    const int fd = PartFiles::create(folder, u"Acc1404.dat"_s, false, &living, &error);
    QVERIFY2(fd >= 0, qPrintable(error));
    // Near misses of a part's name: no leading dot, or a dot and .part but no varskad tag in
    // between. A sweep that went by the suffix alone would delete a user's files.
    const QStringList others = {u"notes.part"_s, u".notes.part"_s, u"Acc1402.dat"_s, u".Acc1402.dat.part"_s};
    for (const QString &name : others)
        QVERIFY(writeFile(path(name), "keep", 0600));

    // The next backup into the folder removes only what killed runs left.
    BackupWriter writer;
    QVERIFY2(writer.create(path(u"Acc1405.dat"_s), QString(), &error), qPrintable(error));
    QVERIFY(writer.write("PGDMP", &error));
    QVERIFY2(writer.commit(&error), qPrintable(error));

    // Six names must remain: the four others, the living part and the new backup. Both lists are
    // sorted the same way, as the order of entryList may differ from that of QStringList::sort.
    QStringList expected = others;
    expected << QFileInfo(living).fileName() << u"Acc1405.dat"_s;
    expected.sort();
    QStringList present = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    present.sort();
    QCOMPARE(present, expected);
    ::close(fd);
    // Once its writer is gone, it goes too.
    QCOMPARE(PartFiles::removeStale(folder), 1);
    QVERIFY(!QFileInfo::exists(living));
}

// A killed writer's part goes at the next start even when nothing is ever
// written into its folder again; a living writer's stays, and its folder
// stays on the list until it is done.
void TestBackupFiles::recordedFoldersAreSweptAtStart()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    // A failed QVERIFY returns from the function at once, so a guard puts the variable back on
    // that path too.
    const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", savedState); });
    // Checked before anything is recorded or swept: if the list were not in the test's own folder,
    // the sweep would work on the folders of the real account.
    QVERIFY(PartFiles::registryPath().startsWith(state.path()));

    // Three recorded folders for three outcomes: one whose part is swept, one whose part is still
    // held, and one that is deleted and must simply drop off the list.
    const QString killed = m_dir.filePath(u"sweep-killed"_s);
    const QString living = m_dir.filePath(u"sweep-living"_s);
    const QString gone = m_dir.filePath(u"sweep-gone"_s);
    for (const QString &folder : {killed, living, gone})
        QVERIFY(QDir().mkpath(folder));
    QString killedPart, livingPart, gonePart, error;
    const int killedFd = PartFiles::create(killed, u"Acc1403.dat"_s, false, &killedPart, &error);
    const int livingFd = PartFiles::create(living, u"Acc1403.Zip"_s, true, &livingPart, &error);
    const int goneFd = PartFiles::create(gone, u"Acc1403.dat"_s, false, &gonePart, &error);
    QVERIFY2(killedFd >= 0 && livingFd >= 0 && goneFd >= 0, qPrintable(error));
    ::close(killedFd);  // as the kernel does for a killed writer
    ::close(goneFd);
    QVERIFY(QDir(gone).removeRecursively());
    const QString keep = QDir(killed).filePath(u".notes.part"_s);
    QVERIFY(writeFile(keep, "keep", 0600));

    // While another process sweeps or records a folder (it holds the
    // list's lock), a start neither waits for it nor touches its parts.
    {
        // flock locks belong to the open file description, so this separate open conflicts with
        // one made by the sweep even inside one process, just as another process would.
        const int other = ::open(QFile::encodeName(PartFiles::registryPath()).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(other >= 0);
        const auto unlock = qScopeGuard([&] { ::close(other); });
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
        QCOMPARE(PartFiles::removeStaleInRecordedFolders(), 0);
        QVERIFY(QFileInfo::exists(killedPart));
    }

    // Only the killed writer's part counts. The deleted folder adds nothing, and the living part
    // is left alone.
    QCOMPARE(PartFiles::removeStaleInRecordedFolders(), 1);
    QVERIFY(!QFileInfo::exists(killedPart));
    QVERIFY(QFileInfo::exists(livingPart));
    QVERIFY(QFileInfo::exists(keep));
    QFile registry(PartFiles::registryPath());
    QVERIFY(registry.open(QIODevice::ReadOnly));
    // The list holds one path to a line, each ended by a newline. The exact comparison shows that
    // the killed and the deleted folders are both off it.
    QCOMPARE(QString::fromUtf8(registry.readAll()), living + u'\n');
    registry.close();

    ::close(livingFd);
    QCOMPARE(PartFiles::removeStaleInRecordedFolders(), 1);
    QVERIFY(!QFileInfo::exists(livingPart));
    QVERIFY(registry.open(QIODevice::ReadOnly));
    QCOMPARE(registry.readAll(), QByteArray());
}

void TestBackupFiles::fullFolderKeepsOlderFiles_data()
{
    QTest::addColumn<QString>("writer");   // zip or copy
    QTest::addColumn<QString>("where");    // where the folder fills
    for (const char *writer : {"zip", "copy"}) {
        for (const char *where : {"start", "middle", "end"})
            QTest::addRow("%s, full at the %s", writer, where) << QString::fromLatin1(writer) << QString::fromLatin1(where);
    }
}

// A full folder (a file-size limit: writes fail with an error, as on a full
// disk) fails the archive or the copy, keeps the older file of that name
// and leaves no part behind.
void TestBackupFiles::fullFolderKeepsOlderFiles()
{
    QFETCH(QString, writer);
    QFETCH(QString, where);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Random bytes hardly compress, so the archive stays about as large as its source. Repeated
    // bytes would shrink to a few kilobytes, and the limits below might never be met.
    QByteArray data(2 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    const QString source = dir.filePath(u"Acc1403.dat"_s);
    QVERIFY(writeFile(source, data, 0600));
    const QString folder = dir.filePath(u"target"_s);
    const QString scratch = dir.filePath(u"scratch"_s);
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(scratch));
    const bool zip = writer == u"zip"_s;
    const QString name = zip ? u"Acc1403.Zip"_s : u"Acc1403.dat"_s;
    const auto write = [&](const QString &into, QString *error) {
        return zip ? Zip::ZipSingleFile(source, QDir(into).filePath(name), u"ZOLTA DATA BACKUP FOR SERVER"_s, error)
                   : CopyFileInto(source, into, error);
    };
    QString error;
    // A trial run without a limit gives the size of the finished file, from which the limits are
    // worked out.
    QVERIFY2(write(scratch, &error), qPrintable(error));
    const qint64 size = QFileInfo(QDir(scratch).filePath(name)).size();
    const QByteArray older = "an older file of the same name";
    QVERIFY(writeFile(QDir(folder).filePath(name), older, 0600));

    // For the copy of 2097152 bytes the limits are 4096, 1048576 and 2097151. The last one lets
    // all but one byte through, so the error comes at the very end of the writing.
    const rlim_t limit = where == u"start"_s ? 4096 : where == u"middle"_s ? rlim_t(size / 2) : rlim_t(size - 1);
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, an error
    // the code under test can handle.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved;
    // Only the soft limit is lowered. A process without privileges could not raise a lowered hard
    // limit again.
    lowered.rlim_cur = limit;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    // The limit holds for the whole process, so it covers this one call and is lifted before the
    // checks, which may return early or write to a log file.
    const bool written = write(folder, &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);

    QVERIFY(!written);
    QVERIFY(!error.isEmpty());
    QFile kept(QDir(folder).filePath(name));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), older);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{name});
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include must stay, as
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestBackupFiles)
#include "tst_backupfiles.moc"
