/*
 * Installs and removes a systemd user unit that starts the backup resident, and words the shell
 * command line and the advice shown when that fails. Installing builds the unit's text, writes it
 * under the user's configuration folder and then has systemctl reload and enable it; removing
 * disables first, then deletes the file, then reloads. Commands pass through one helper that turns
 * the runner's outcome into a Result, and the advice is chosen by searching such an error text for
 * known phrases. The unit's path is worked out from the environment at every call, so nothing is
 * remembered between them.
 */
#include "platform/serviceunit.h"

#include "platform/controltext.h"
#include "platform/persiantext.h"
#include "platform/processrunner.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace ServiceUnit {

namespace {

constexpr int kCommandTimeoutMs = 30000;

// One word of ExecStart=, in double quotes.
QString quotedWord(const QString &word)
{
    // For example, a folder named 50% comes out as 50%%, and a quote inside the word as a
    // backslash and a quote.
    QString out = u"\""_s;
    for (const QChar c : word) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        if (c == u'%' || c == u'$')
            out += c;
        out += c;
    }
    return out + u'"';
}

Result run(ProcessRunner &runner, const QString &program, const QStringList &arguments)
{
    ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.timeoutMs = kCommandTimeoutMs;
    const ProcessResult r = runner.run(request);
    Result result;
    result.ok = r.ok();
    // The message joins the command, the runner's own error and the trimmed standard error. The
    // exit code stands in when both are empty, as in "systemctl --user daemon-reload: exit code
    // 1".
    if (!result.ok) {
        QString why = r.errorText;
        const QString err = QString::fromLocal8Bit(r.standardError).trimmed();
        if (!err.isEmpty())
            why = why.isEmpty() ? err : why + u": "_s + err;
        if (why.isEmpty())
            why = u"exit code %1"_s.arg(r.exitCode);
        result.error = program + u' ' + arguments.join(u' ') + u": "_s + why;
    }
    return result;
}

} // namespace

QString unitText(const QString &programPath)
{
    // Quoting has no answer to a line break, which would begin a new line of the unit, so such a
    // path is refused before any text is built.
    if (ControlText::contains(programPath))
        return {};
    return u"[Unit]\n"
           "Description=ZOLTA AUTO BACKUP\n"
           "After=graphical-session.target network-online.target\n"
           // A resident that keeps dying is given up after five starts in ten minutes.
           "StartLimitIntervalSec=600\n"
           "StartLimitBurst=5\n"
           "\n"
           "[Service]\n"
           "Type=forking\n"
           "ExecStart="_s
           + quotedWord(programPath) + u' ' + quotedWord(u"RUN ZOLTA AUTO BACKUP"_s)
           + u"\n"
             // A resident that dies is started again; a second one refused
             // by the first ends with status 4 and stays ended.
             "Restart=on-failure\n"
             "RestartSec=30\n"
             "RestartPreventExitStatus=4\n"
             "\n"
             "[Install]\n"
             "WantedBy=default.target\n"_s;
}

QString unitFolder()
{
    // An unset variable reads as empty; a relative value is ignored as well, since it would depend
    // on the current folder.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::home().filePath(u".config"_s);
    return QDir(config).filePath(u"systemd/user"_s);
}

QString unitFilePath()
{
    return QDir(unitFolder()).filePath(unitName());
}

Result install(ProcessRunner &runner, const QString &programPath, bool startAtBoot)
{
    Result result;
    // A relative path is completed from the current folder here, because the service manager does
    // not share that folder. Symbolic links are kept as they are.
    const QString text = unitText(QFileInfo(programPath).absoluteFilePath());
    if (text.isEmpty()) {
        result.error = u"the program's path cannot stand in a unit file: "_s + programPath;
        return result;
    }
    if (!SafeFile::makeFolders(unitFolder(), &result.error)) {
        result.error = u"cannot create "_s + unitFolder() + u": "_s + result.error;
        return result;
    }
    if (!SafeFile::writeFile(unitFilePath(), text.toUtf8(), &result.error, 0644))
        return result;
    // The reload comes first so that the manager knows the new file when it is enabled. The first
    // failure ends the loop and leaves the written file in place. Enabling does not start the unit
    // now.
    for (const QStringList &arguments : {QStringList{u"--user"_s, u"daemon-reload"_s},
                                         QStringList{u"--user"_s, u"enable"_s, unitName()}}) {
        result = run(runner, u"systemctl"_s, arguments);
        if (!result.ok)
            return result;
    }
    // A failure here is reported although the unit is already enabled. Without startAtBoot,
    // lingering that was switched on earlier is not switched off.
    if (startAtBoot)
        return run(runner, u"loginctl"_s, {u"enable-linger"_s});
    return result;
}

Result remove(ProcessRunner &runner)
{
    Result result;
    if (!QFileInfo::exists(unitFilePath())) {
        result.ok = true;
        return result;
    }
    // Disabling needs the unit file, so it comes before the removal. If it fails the file stays,
    // and a later call can try again.
    result = run(runner, u"systemctl"_s, {u"--user"_s, u"disable"_s, unitName()});
    if (!result.ok)
        return result;
    if (QString why; !SafeFile::removeFile(unitFilePath(), &why)) {
        // ok is still true from the disable command and has to be taken back.
        result.ok = false;
        result.error = u"cannot remove "_s + unitFilePath() + u": "_s + why;
        return result;
    }
    return run(runner, u"systemctl"_s, {u"--user"_s, u"daemon-reload"_s});
}

QString commandLine(const QString &programPath, const QString &argument)
{
    // Words a shell takes as they stand: \ " $ and ` escaped inside the quotes.
    const auto word = [](const QString &w) -> QString {
        QString quoted = u"\""_s;
        for (const QChar c : w) {
            if (c == u'\\' || c == u'"' || c == u'$' || c == u'`')
                quoted += u'\\';
            quoted += c;
        }
        return quoted + u'"';
    };
    return word(programPath) + u' ' + word(argument);
}

QString failureAdvice(const QString &error, const QString &runCommand)
{
    // Without a service manager the work runs while this command runs.
    const QString byHand = runCommand.isEmpty()
                               ? QString()
                               : u"تا آن زمان اين فرمان كار را انجام مي دهد؛ آن را اجرا كنيد و در حال اجرا نگه داريد: %1. "_s
                                     .arg(LeftToRight(runCommand));
    // Tested before the missing program, because a bus error may also say "No such file". Both
    // values go in through one arg call, so a percent sign in the run command is not taken for a
    // placeholder.
    if (error.contains(u"connect to bus"_s, Qt::CaseInsensitive) || error.contains(u"XDG_RUNTIME_DIR"_s)
        || error.contains(u"No medium found"_s))
        return u"مدير سرويسهاي كاربر (systemd) در اين نشست در دسترس نيست. برنامه را در نشست كاربري خود (پس از "
               "ورود به سيستم) اجرا كنيد و تنظيمات را دوباره ذخيره كنيد؛ براي اجرا بدون ورود به سيستم، فرمان %1 "
               "را براي اين حساب اجرا كنيد. %2جزئيات در گزارش سيستم ثبت شد."_s
            .arg(LeftToRight(u"loginctl enable-linger"_s), byHand);
    if (error.contains(u"No such file"_s) || error.contains(u"not found"_s, Qt::CaseInsensitive)
        || error.contains(u"failed to start"_s, Qt::CaseInsensitive))
        return u"برنامه %1 بر روي اين كامپيوتر اجرا نمي شود؛ اجراي خودكار به systemd نياز دارد. %2جزئيات در گزارش "
               "سيستم ثبت شد."_s
            .arg(LeftToRight(u"systemctl"_s), byHand);
    // Neither group of phrases was found, so the run command is left out and the user is asked to
    // save again.
    return u"systemd تنظيمات را نپذيرفت. جزئيات در گزارش سيستم ثبت شد؛ پس از رفع مشكل، تنظيمات را دوباره ذخيره "
           "كنيد."_s;
}

} // namespace ServiceUnit
