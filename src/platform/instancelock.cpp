#include "platform/instancelock.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

InstanceLock::InstanceLock(const QString &name)
    : m_fileName(QDir(runtimeFolder()).filePath(u"varskad-"_s + name + u".lock"_s))
    , m_lock(std::make_unique<QLockFile>(m_fileName))
{
    // Only a dead owner may lose the lock, never one that has merely run for
    // long: no age limit (the native lock that also guards a live owner is not
    // there on every file system).
    m_lock->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

QString InstanceLock::runtimeFolder()
{
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!dir.isEmpty())
        return dir;
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

InstanceLock::State InstanceLock::tryAcquire()
{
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
    if (m_lock->isLocked())
        m_lock->unlock();
}

bool InstanceLock::isOwned() const
{
    return m_lock->isLocked();
}
