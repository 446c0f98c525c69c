#include "platform/instancelock.h"

#include "platform/safefile.h"

#include <QDir>
#include <QLockFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A folder only this user can enter: a real folder (not a link), owned by
// the user, closed to group and others.
bool isPrivateFolder(const QString &folder, QString *why = nullptr)
{
    struct stat st {};
    const QByteArray path = QFile::encodeName(folder);
    if (::lstat(path.constData(), &st) != 0) {
        if (why)
            *why = folder + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        if (why)
            *why = folder + u" is not a private folder of this user"_s;
        return false;
    }
    return true;
}

// The folder opened without following a link at its last component and
// checked on the open descriptor: a folder of this user; a mode wider than
// 0700 is narrowed on the descriptor.
bool isPrivateByDescriptor(const QString &folder, QString *why)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *why = folder + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 077) != 0)
        ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!ok)
        *why = folder + u" is not a private folder of this user"_s;
    return ok;
}

QString accountHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? size : 16384, '\0');
    struct passwd entry {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found
        && found->pw_dir && found->pw_dir[0] == '/')
        return QFile::decodeName(found->pw_dir);
    return QString();
}

} // namespace

QString InstanceLock::accountFolder(QString *error)
{
    QStringList whys;
    const QString home = accountHome();
    if (!home.isEmpty() && home != QDir::rootPath()) {
        const QString folder = home + u"/.local/state/varskad/lock"_s;
        QString why;
        if (SafeFile::makeFolders(folder, &why) && isPrivateByDescriptor(folder, &why))
            return folder;
        whys << why;
    } else {
        whys << u"no home folder"_s;
    }
    const QString fallback = u"/tmp/varskad-%1"_s.arg(::geteuid());
    QString why;
    if (::mkdir(QFile::encodeName(fallback).constData(), 0700) != 0 && errno != EEXIST)
        why = u"cannot create "_s + fallback + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
    else if (isPrivateByDescriptor(fallback, &why))
        return fallback;
    whys << why;
    if (error)
        *error = whys.join(u"; "_s);
    return QString();
}

InstanceLock::InstanceLock(const QString &name, AccountWide)
{
    QString why;
    const QString folder = accountFolder(&why);
    if (folder.isEmpty()) {
        m_error = why;
        return;
    }
    open(folder, name);
}

InstanceLock::InstanceLock(const QString &name)
{
    QString why;
    const QString folder = runtimeFolder(&why);
    if (folder.isEmpty()) {
        m_error = why;
        return;
    }
    open(folder, name);
}

void InstanceLock::open(const QString &folder, const QString &name)
{
    m_fileName = QDir(folder).filePath(u"varskad-"_s + name + u".lock"_s);
    m_lock = std::make_unique<QLockFile>(m_fileName);
    // Only a dead owner may lose the lock, never one that has merely run for
    // long: no age limit (the native lock that also guards a live owner is not
    // there on every file system).
    m_lock->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

QString InstanceLock::fallbackFolder()
{
    return QDir(QDir::tempPath()).filePath(u"varskad-%1"_s.arg(::geteuid()));
}

QString InstanceLock::stateFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) {
        const QString home = QDir::homePath();
        if (home.isEmpty() || home == QDir::rootPath())
            return QString();
        state = home + u"/.local/state"_s;
    }
    return state + u"/varskad/lock"_s;
}

QString InstanceLock::runtimeFolder(QString *error)
{
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!dir.isEmpty() && QDir::isAbsolutePath(dir) && isPrivateFolder(dir))
        return dir;
    // Without a usable runtime folder every start of this user meets in the
    // same private folder of the temporary folder, so the rule still holds.
    const QString fallback = fallbackFolder();
    const QByteArray path = QFile::encodeName(fallback);
    QString why;
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        why = u"cannot create "_s + fallback + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
    else if (isPrivateFolder(fallback, &why))
        return fallback;
    // Someone else's folder or a link there is never used: another account
    // that made it first would switch the rule off. Every start of this user
    // then meets in a private folder of its own state folder instead.
    const QString state = stateFolder();
    QString stateWhy;
    if (!state.isEmpty() && SafeFile::makeFolders(state, &stateWhy)) {
        ::chmod(QFile::encodeName(state).constData(), 0700);
        if (isPrivateFolder(state, &stateWhy))
            return state;
    }
    if (error)
        *error = why + u"; "_s + (state.isEmpty() ? u"no home folder"_s : stateWhy);
    return QString();
}

InstanceLock::State InstanceLock::tryAcquire()
{
    if (!m_lock)
        return State::Unavailable;
    if (m_lock->isLocked())
        return State::Owned;
    if (m_lock->tryLock(0))
        return State::Owned;
    switch (m_lock->error()) {
    case QLockFile::LockFailedError:
        return State::HeldByOther;
    case QLockFile::PermissionError:
        m_error = u"no permission to create "_s + m_fileName;
        break;
    default:
        m_error = u"cannot create "_s + m_fileName;
        break;
    }
    return State::Unavailable;
}

void InstanceLock::release()
{
    if (m_lock && m_lock->isLocked())
        m_lock->unlock();
}

bool InstanceLock::isOwned() const
{
    return m_lock && m_lock->isLocked();
}

qint64 InstanceLock::ownerPid() const
{
    qint64 pid = 0;
    if (!m_lock || !m_lock->getLockInfo(&pid, nullptr, nullptr))
        return 0;
    return pid;
}
