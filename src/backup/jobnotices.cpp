/*
 * Sends a job's notices by starting an external command and feeding it the text on standard input.
 * Both senders check the recipient first, then hand over to one shared routine that looks up the
 * command, appends the recipient as last argument and turns a failed run into an error text. The
 * error pointer may be null and is left untouched on success.
 */
#include "backup/jobnotices.h"

#include "base/installsettings.h"
#include "platform/processrunner.h"
#include "platform/strmakejob.h"

#include <QProcess>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

JobNotices::JobNotices(const QString &appPath, ProcessRunner &runner)
    : m_appPath(appPath), m_runner(runner)
{
}

bool JobNotices::runCommand(const QString &key, const QString &defaultCommand,
                            const QString &lastArgument, const QByteArray &input, QString *error)
{
    const QVariant value = InstallSettings(m_appPath).value(u"Commands/"_s + key, defaultCommand);
    // An INI value with commas reads as a list: take it as program and arguments.
    QStringList words = value.metaType().id() == QMetaType::QStringList
                            ? value.toStringList()
                            : QProcess::splitCommand(value.toString());
    // A blank entry yields no words, and a list can start with an empty one; either way there is
    // no program to start.
    if (words.isEmpty() || words.first().trimmed().isEmpty()) {
        if (error)
            *error = u"no command set for "_s + key;
        return false;
    }
    ProcessRequest request;
    request.program = words.takeFirst().trimmed();
    // The program is already taken off, so "smbclient -N -M" for pc1 gives the arguments -N, -M,
    // pc1.
    request.arguments = words << lastArgument;
    request.standardInput = input;
    request.timeoutMs = 60000;
    const ProcessResult result = m_runner.run(request);
    if (result.ok())
        return true;
    // The runner's own error text is preferred; the exit code and standard error serve only when a
    // started command left none.
    if (error) {
        *error = request.program + u": "_s
                 + (!result.started ? result.errorText
                    : !result.errorText.isEmpty()
                        ? result.errorText
                        : u"exit %1 %2"_s.arg(result.exitCode)
                              .arg(QString::fromLocal8Bit(result.standardError).trimmed()));
    }
    return false;
}

bool JobNotices::sendMail(const QString &address, const QString &subject, const QString &body,
                          QString *error)
{
    // The address goes unencoded into the To header and the argument list, so it is checked before
    // either is built.
    if (!StrMakeJob::isPlainEmail(address)) {
        if (error)
            *error = u"not a plain e-mail address: "_s + address;
        return false;
    }
    // Line breaks in the subject would start new header lines.
    QString oneLine = subject;
    oneLine.replace(QRegularExpression(u"[\\r\\n]+"_s), u" "_s);
    // Base64 keeps the subject header ASCII; the empty line ends the headers, and the body follows
    // as plain UTF-8.
    const QByteArray message = "To: " + address.toUtf8() + "\nSubject: =?UTF-8?B?"
                               + oneLine.toUtf8().toBase64()
                               + "?=\nMIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
                                 "Content-Transfer-Encoding: 8bit\n\n"
                               + body.toUtf8() + '\n';
    return runCommand(u"Sendmail"_s, u"sendmail -oi --"_s, address, message, error);
}

bool JobNotices::netSend(const QString &computer, const QString &text, QString *error)
{
    if (!StrMakeJob::isPlainComputer(computer)) {
        if (error)
            *error = u"not a plain computer name: "_s + computer;
        return false;
    }
    return runCommand(u"NetSend"_s, u"smbclient -N -M"_s, computer, text.toUtf8(), error);
}
