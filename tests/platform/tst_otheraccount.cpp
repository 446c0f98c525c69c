// Another local account at work in folders it may write: it swaps a parent
// folder of an export for a link to a folder only this account may enter,
// or a backup file for a link to a file only this account may read, while
// the program writes, zips and copies there. Nothing outside the folders
// the program was given is written or read. The other account is a real
// one (a process switched to another uid), so this needs root.
#include "platform/backupfile.h"
#include "platform/filecopy.h"
#include "platform/safefile.h"
#include "platform/zip.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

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

private:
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

QTEST_GUILESS_MAIN(TestOtherAccount)
#include "tst_otheraccount.moc"
