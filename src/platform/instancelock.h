#pragma once

#include <QString>
#include <memory>

class QLockFile;

// The single-instance lock: a lock file in the user's runtime folder
// ($XDG_RUNTIME_DIR, when it is a private folder of the user; else a private
// folder of the user in the temporary folder, else, when another account
// holds that name, a private folder in the user's state folder). A lock
// whose owner has died (even by SIGKILL) counts as abandoned and is taken
// over; a live owner's lock never goes stale by age.
class InstanceLock
{
public:
    enum class State {
        Owned,        // this process holds the lock until it ends or release()
        HeldByOther,  // a live process holds it
        Unavailable,  // the lock file cannot be made in a private folder; the caller refuses the start
    };

    explicit InstanceLock(const QString &name = defaultName());
    // A lock that every process of this account shares, whatever its
    // session: the file lies in accountFolder(), not in the runtime folder.
    struct AccountWide
    {
    };
    InstanceLock(const QString &name, AccountWide);
    ~InstanceLock();

    // Tries once, without waiting.
    State tryAcquire();
    void release();
    bool isOwned() const;
    // The process that holds the lock as its file names it; 0 when unknown.
    qint64 ownerPid() const;

    QString fileName() const { return m_fileName; }
    QString errorText() const { return m_error; }

    static QString defaultName() { return QStringLiteral("My_Unique_Application_Mutex_Name"); }
    // $XDG_RUNTIME_DIR when it is a private folder of this user, else
    // fallbackFolder() (made 0700 when missing), else stateFolder() when the
    // fallback cannot be made or is a link or not private. Empty and *error
    // when neither is a private folder of this user.
    static QString runtimeFolder(QString *error = nullptr);
    // "varskad-<uid>" in the temporary folder.
    static QString fallbackFolder();
    // "varskad/lock" in $XDG_STATE_HOME (else ~/.local/state); empty
    // without a home folder.
    static QString stateFolder();

    // "varskad/lock" in the state folder of the account's home folder, as
    // the user database names it: the same for a systemd unit, a desktop
    // session and a shell without a session (their XDG variables and
    // $HOME may differ). Made 0700 and checked by descriptor (a real folder
    // of this user, closed to others). Else a private "varskad-<uid>" in
    // /tmp, checked alike. Empty and *error when neither is usable.
    static QString accountFolder(QString *error = nullptr);

private:
    void open(const QString &folder, const QString &name);

    QString m_fileName;
    QString m_error;
    std::unique_ptr<QLockFile> m_lock;
};
