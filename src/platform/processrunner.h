#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProcessResult
{
    bool started = false;   // false: the program could not be started (missing, not executable)
    bool timedOut = false;  // killed after the time limit
    bool crashed = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorText;      // why it did not start or finish, for messages

    bool ok() const { return started && !timedOut && !crashed && exitCode == 0; }
};

struct ProcessRequest
{
    QString program;
    QStringList arguments;
    QString workingDirectory;
    // Empty: the caller's environment.
    QProcessEnvironment environment;
    QByteArray standardInput;
    int timeoutMs = 30000;
};

// Every external program is started through a runner with an argument list,
// never through a shell. Tests replace the runner where a program cannot run here.
class ProcessRunner
{
public:
    virtual ~ProcessRunner() = default;
    // Runs to the end (or the time limit) and returns status and output apart.
    // Window events keep being processed while it waits when processEvents is set.
    virtual ProcessResult run(const ProcessRequest &request) = 0;
    // Starts a program that outlives the caller; true when it started.
    virtual bool startDetached(const QString &program, const QStringList &arguments,
                               const QString &workingDirectory, qint64 *pid = nullptr) = 0;
};

class SystemProcessRunner final : public ProcessRunner
{
public:
    explicit SystemProcessRunner(bool processEvents = false) : m_processEvents(processEvents) {}
    ProcessResult run(const ProcessRequest &request) override;
    bool startDetached(const QString &program, const QStringList &arguments,
                       const QString &workingDirectory, qint64 *pid = nullptr) override;
    static SystemProcessRunner &instance();

private:
    bool m_processEvents;
};
