/*
 * Puts together a systemd user unit that runs the program as its job agent, and sets it up for the
 * current user. install drives the rest: unitText gives the text, a comparison with the file at
 * unitPath decides whether to write and reload, and the last step enables and starts the unit. The
 * systemctl calls go through the caller's runner, and the first failing step ends the
 * installation.
 */
#include "platform/jobagentunit.h"

#include "platform/controltext.h"
#include "platform/processrunner.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace JobAgentUnit {

namespace {

// One word of an ExecStart line: double quotes, C escapes, and systemd's own
// "%" and "$" doubled so that nothing in a path is expanded.
QString execWord(const QString &word)
{
    QString quoted;
    for (const QChar c : word) {
        // The branches add only the extra character, the line after them the character itself:
        // /opt/50%/a"b becomes "/opt/50%%/a\"b".
        if (c == u'\\' || c == u'"')
            quoted += u'\\';
        else if (c == u'%' || c == u'$')
            quoted += c;
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

bool systemctl(ProcessRunner &runner, const QStringList &arguments, QString *error)
{
    ProcessRequest request;
    request.program = u"systemctl"_s;
    request.arguments = QStringList{u"--user"_s} + arguments;
    request.timeoutMs = 30000;
    const ProcessResult result = runner.run(request);
    if (result.ok())
        return true;
    if (error) {
        *error = u"systemctl --user "_s + arguments.join(u' ') + u": "_s
                 + (!result.started ? result.errorText
                                    : QString::fromLocal8Bit(result.standardError).trimmed());
    }
    return false;
}

} // namespace

QString unitText(const QString &programPath)
{
    // A line break would start a line of its own in the unit: no control
    // character has a place there.
    if (ControlText::contains(programPath))
        return {};
    // The limits work together: a program that fails at once starts at about 0, 60, 120, 180 and
    // 240 seconds, and the sixth start, still within the 900 seconds, is refused. Both words are
    // quoted, so spaces in the path or in the mode's name do not split them.
    return u"[Unit]\n"
           "Description=Varskad server backup jobs\n"
           "After=network-online.target\n"
           "StartLimitIntervalSec=900\n"
           "StartLimitBurst=5\n"
           "\n"
           "[Service]\n"
           "Type=simple\n"
           "ExecStart="_s
           + execWord(programPath) + u" "_s + execWord(u"ZOLTA JOB AGENT"_s)
           + u"\n"
             "Restart=on-failure\n"
             "RestartSec=60\n"
             "\n"
             "[Install]\n"
             "WantedBy=default.target\n"_s;
}

QString unitPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + u"/.config"_s;
    return config + u"/systemd/user/"_s + unitName();
}

bool install(const QString &programPath, ProcessRunner &runner, QString *error)
{
    const QString path = unitPath();
    const QByteArray text = unitText(programPath).toUtf8();
    if (text.isEmpty()) {
        if (error)
            *error = u"the program's path cannot stand in a unit file: "_s + programPath;
        return false;
    }
    QFile existing(path);
    // A missing or unreadable file counts as different, so a first installation takes the writing
    // path.
    const bool same = existing.open(QIODevice::ReadOnly) && existing.readAll() == text;
    existing.close();
    if (!same) {
        if (!SafeFile::makeFolders(QFileInfo(path).absolutePath(), nullptr)) {
            if (error)
                *error = u"cannot make the folder of "_s + path;
            return false;
        }
        if (!SafeFile::writeFile(path, text, error, 0644))
            return false;
        if (!systemctl(runner, {u"daemon-reload"_s}, error))
            return false;
    }
    // Runs even when the text was unchanged, so a unit that was disabled or stopped meanwhile is
    // enabled and started again.
    return systemctl(runner, {u"enable"_s, u"--now"_s, unitName()}, error);
}

} // namespace JobAgentUnit
