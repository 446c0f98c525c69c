#pragma once

#include <QString>
#include <memory>

class QLockFile;

// The single-instance lock: a lock file in the user's runtime folder
// ($XDG_RUNTIME_DIR). A lock whose owner has died (even by SIGKILL) counts as
// abandoned and is taken over; a live owner's lock never goes stale by age.
class InstanceLock
{
public:
    enum class State {
        Owned,        // this process holds the lock until it ends or release()
        HeldByOther,  // a live process holds it
        Unavailable,  // the lock file cannot be made; the caller goes on
    };

    explicit InstanceLock(const QString &name = defaultName());
    ~InstanceLock();

    // Tries once, without waiting.
    State tryAcquire();
    void release();
    bool isOwned() const;

    QString fileName() const { return m_fileName; }
    QString errorText() const { return m_error; }

    static QString defaultName() { return QStringLiteral("My_Unique_Application_Mutex_Name"); }
    // $XDG_RUNTIME_DIR, else Qt's runtime location.
    static QString runtimeFolder();

private:
    QString m_fileName;
    QString m_error;
    std::unique_ptr<QLockFile> m_lock;
};
