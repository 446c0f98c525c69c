/*
 * Checks that while one InstanceLock is held a second is refused, in whichever folder the lock
 * file ends up. The runtime folder is tried first, then a fallback in the temporary folder, then
 * one in the account's state folder; if none can be used, there is no lock. The choice follows
 * environment variables, so init() saves them and points TMPDIR into a fresh folder for each row,
 * the tests set the rest, and cleanup() puts everything back. Two lock objects in one process
 * stand for two starts of the program.
 */
#include "platform/instancelock.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The single-instance rule holds whatever the user's runtime folder is.
class TestInstanceLock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void secondStartIsRefused_data();
    void secondStartIsRefused();
    void unsafeFallbackIsNotUsed_data();
    void unsafeFallbackIsNotUsed();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_xdg;
    QByteArray m_tmp;
    QByteArray m_state;
    // qgetenv gives an empty array both for an unset and for an empty variable, so these flags are
    // needed to restore the unset case exactly.
    bool m_hadState = false;
    bool m_hadXdg = false;
    bool m_hadTmp = false;
};

void TestInstanceLock::init()
{
    m_hadXdg = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    m_xdg = qgetenv("XDG_RUNTIME_DIR");
    m_hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    m_tmp = qgetenv("TMPDIR");
    // Saved here although only unsafeFallbackIsNotUsed changes it, so that cleanup() can restore
    // it even when that test stops early.
    m_hadState = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    m_state = qgetenv("XDG_STATE_HOME");
    // Made before TMPDIR changes: QTemporaryDir goes by that variable, and it would otherwise look
    // for a place inside a folder that does not exist yet.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The fallback goes into the temporary folder: one of this test's own.
    qputenv("TMPDIR", QFile::encodeName(m_dir->filePath(u"tmp"_s)));
    QVERIFY(QDir().mkpath(m_dir->filePath(u"tmp"_s)));
}

void TestInstanceLock::cleanup()
{
    if (m_hadXdg)
        qputenv("XDG_RUNTIME_DIR", m_xdg);
    else
        qunsetenv("XDG_RUNTIME_DIR");
    if (m_hadTmp)
        qputenv("TMPDIR", m_tmp);
    else
        qunsetenv("TMPDIR");
    if (m_hadState)
        qputenv("XDG_STATE_HOME", m_state);
    else
        qunsetenv("XDG_STATE_HOME");
    m_dir.reset();
}

void TestInstanceLock::secondStartIsRefused_data()
{
    QTest::addColumn<QString>("runtime"); // "-": unset; relative to the test's folder
    QTest::addColumn<bool>("fallback");

    QTest::newRow("private runtime folder") << u"run"_s << false;
    QTest::newRow("no runtime folder set") << u"-"_s << true;
    QTest::newRow("runtime folder missing") << u"missing"_s << true;
    QTest::newRow("runtime folder open to others") << u"open"_s << true;
    QTest::newRow("runtime folder relative") << u"relative"_s << true;
}

void TestInstanceLock::secondStartIsRefused()
{
    QFETCH(QString, runtime);
    QFETCH(bool, fallback);

    QVERIFY(QDir().mkpath(m_dir->filePath(u"run"_s)));
    // Owner-only, 0700, is what makes this the one runtime folder that is accepted; "open" differs
    // from it just in its mode of 0777.
    QVERIFY(QFile::setPermissions(m_dir->filePath(u"run"_s),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir().mkpath(m_dir->filePath(u"open"_s)));
    ::chmod(QFile::encodeName(m_dir->filePath(u"open"_s)).constData(), 0777);
    if (runtime == u"-"_s)
        qunsetenv("XDG_RUNTIME_DIR");
    else if (runtime == u"relative"_s)
        qputenv("XDG_RUNTIME_DIR", "run");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->filePath(runtime)));

    InstanceLock first;
    QCOMPARE(first.tryAcquire(), InstanceLock::State::Owned);
    InstanceLock second;
    QCOMPARE(second.tryAcquire(), InstanceLock::State::HeldByOther);

    const QString folder = QFileInfo(first.fileName()).path();
    if (fallback) {
        QCOMPARE(folder, InstanceLock::fallbackFolder());
        QVERIFY(folder.startsWith(m_dir->filePath(u"tmp"_s)));
        struct stat st {};
        // lstat does not follow a link, so a link to a proper folder would fail the S_ISDIR check.
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        QCOMPARE(st.st_uid, ::geteuid());
    } else {
        QCOMPARE(folder, m_dir->filePath(u"run"_s));
    }

    // The rule lasts while the owner lives, and passes on when it is gone.
    first.release();
    // The lock object refused before is used again: a refusal must not keep it from acquiring
    // later.
    QCOMPARE(second.tryAcquire(), InstanceLock::State::Owned);
}

void TestInstanceLock::unsafeFallbackIsNotUsed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("stateFolder"); // a state folder of this account to go to
    QTest::newRow("link to another folder") << u"link"_s << true;
    QTest::newRow("open to others") << u"open"_s << true;
    QTest::newRow("writable by all") << u"writable"_s << true;
    QTest::newRow("a file") << u"file"_s << true;
    QTest::newRow("writable by all, no state folder either") << u"writable"_s << false;
}

// Another user could have put something at the fallback's name: then no
// lock file is written there. The rule still holds, in a private folder of
// this account's state folder; without one there is no lock (and the start
// is refused).
void TestInstanceLock::unsafeFallbackIsNotUsed()
{
    QFETCH(QString, kind);
    QFETCH(bool, stateFolder);
    qunsetenv("XDG_RUNTIME_DIR");
    // The name is asked for before any lock exists, so the test can put its own obstacle there
    // first.
    const QString fallback = InstanceLock::fallbackFolder();
    const QString elsewhere = m_dir->filePath(u"elsewhere"_s);
    QVERIFY(QDir().mkpath(elsewhere));
    // The link's target is a private 0700 folder of the same account, so its mode and owner give
    // no reason for a refusal. Only the link itself does.
    if (kind == u"link"_s) {
        ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
        QVERIFY(QFile::link(elsewhere, fallback));
    } else if (kind == u"open"_s || kind == u"writable"_s) {
        QVERIFY(QDir().mkpath(fallback));
        ::chmod(QFile::encodeName(fallback).constData(), kind == u"open"_s ? 0755 : 0777);
    } else {
        QFile file(fallback);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (stateFolder) {
        // The state folder is not created here, so the lock has to make it, and with mode 0700 as
        // checked below.
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir->filePath(u"state"_s)));
    } else {
        // A file where the state folder would be made.
        QFile blocker(m_dir->filePath(u"blocker"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        // A path below a regular file can't be created by anyone, root included, whereas a folder
        // closed by its mode would not stop root.
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir->filePath(u"blocker/state"_s)));
    }

    InstanceLock lock;
    if (stateFolder) {
        QCOMPARE(lock.tryAcquire(), InstanceLock::State::Owned);
        const QString folder = QFileInfo(lock.fileName()).path();
        QCOMPARE(folder, InstanceLock::stateFolder());
        QVERIFY(folder.startsWith(m_dir->filePath(u"state"_s)));
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        QCOMPARE(st.st_uid, ::geteuid());
        InstanceLock second;
        QCOMPARE(second.tryAcquire(), InstanceLock::State::HeldByOther);
    } else {
        QCOMPARE(lock.tryAcquire(), InstanceLock::State::Unavailable);
        QVERIFY(!lock.errorText().isEmpty());
        QVERIFY(lock.fileName().isEmpty());
    }
    // In the link case this shows that nothing was written through the link into its target.
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    // A plain file has no entries to list, so that kind is left out.
    if (kind != u"file"_s)
        QCOMPARE(QDir(fallback).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_instancelock.moc"
