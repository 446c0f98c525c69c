/*
 * Runs external programs through QProcess, either waiting for the end and collecting the output,
 * or leaving them to run on their own. A waited run feeds the input, waits in slices until the
 * process ends or its time is up, and reports failures in the result's fields. Calls share no
 * process state; the flag given at construction decides whether window events are handled during
 * the wait.
 */
#include "platform/processrunner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

ProcessResult SystemProcessRunner::run(const ProcessRequest &request)
{
    ProcessResult result;
    QProcess process;
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    if (!request.workingDirectory.isEmpty())
        process.setWorkingDirectory(request.workingDirectory);
    if (!request.environment.isEmpty())
        process.setProcessEnvironment(request.environment);
    process.start();
    if (!process.waitForStarted(10000)) {
        result.errorText = process.errorString();
        return result;
    }
    result.started = true;
    if (!request.standardInput.isEmpty())
        process.write(request.standardInput);
    // A program that reads its input to the end would otherwise wait for more; data already
    // written is still sent first.
    process.closeWriteChannel();

    QDeadlineTimer deadline(request.timeoutMs < 0 ? QDeadlineTimer::Forever
                                                  : QDeadlineTimer(request.timeoutMs));
    bool finished = false;
    while (!finished) {
        // With events on and 120 ms allowed, the waits are about 50, 50 and 20 ms. The lower bound
        // of 0 matters because waitForFinished takes -1 as no limit.
        const int slice = m_processEvents ? 50 : 1000;
        int wait = deadline.isForever() ? slice : int(qMin<qint64>(slice, deadline.remainingTime()));
        finished = process.waitForFinished(qMax(wait, 0));
        // waitForFinished also returns false for a process that has already ended, so the state is
        // checked too.
        if (finished || process.state() == QProcess::NotRunning)
            break;
        if (m_processEvents)
            QCoreApplication::processEvents();
        if (deadline.hasExpired()) {
            result.timedOut = true;
            process.kill();
            process.waitForFinished(5000);
            break;
        }
    }
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    // A killed process can also report CrashExit, so a timeout is not counted as a crash.
    result.crashed = !result.timedOut && process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    if (result.timedOut)
        result.errorText = QCoreApplication::translate("ProcessRunner", "time limit reached");
    else if (result.crashed)
        result.errorText = process.errorString();
    return result;
}

bool SystemProcessRunner::startDetached(const QString &program, const QStringList &arguments,
                                        const QString &workingDirectory, qint64 *pid)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached(pid);
}

SystemProcessRunner &SystemProcessRunner::instance()
{
    static SystemProcessRunner runner;
    return runner;
}
