/*
 * Finds network computers and their addresses by running external programs and reading what they
 * print. command() turns a setting or its default into program, arguments and time limit; the two
 * Get methods pass these to the process runner and give the output to the static parsers. The
 * parsers use no object state, so they work on any captured text.
 */
#include "users/netcomputers.h"
#include "platform/persiantext.h"
#include "platform/systemlog.h"

#include "platform/hostname.h"
#include "platform/processrunner.h"
#include "base/installsettings.h"
#include "base/messenger.h"

#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// Tabs count as blanks too. Text that begins with a blank gives an empty result, so EntryName
// trims first.
QString firstBlankCut(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isSpace())
            return text.left(i);
    }
    return text;
}

// Takes the first opening character and the first closing one after it; if either is absent the
// result is empty.
QString between(const QString &line, QChar open, QChar close)
{
    const qsizetype from = line.indexOf(open);
    if (from < 0)
        return {};
    const qsizetype to = line.indexOf(close, from + 1);
    return to < 0 ? QString() : line.mid(from + 1, to - from - 1).trimmed();
}

} // namespace

NetComputers::NetComputers(ProcessRunner &runner, Messenger &messenger, QString appPath)
    : m_runner(runner), m_messenger(messenger), m_appPath(std::move(appPath))
{
}

namespace {

// What failed, and the two ways forward: the package that holds the program,
// or another program named in the installation settings.
QString notStartedText(const QString &what, const QString &program, const QString &package, const QString &key)
{
    // All the texts go into one arg() call, so a "%1" inside a configured program name is not
    // replaced again.
    return u"%1: برنامه %2 اجرا نمي شود. بسته %3 را نصب كنيد، يا برنامه ديگري را در فايل %4 "
           "(بخش [Commands]، كليد %5) تعيين كنيد."_s
        .arg(what, LeftToRight(program.isEmpty() ? u"-"_s : program), LeftToRight(package),
             LeftToRight(InstallSettings::fileName()), LeftToRight(key));
}

} // namespace

// The setting replaces the default command as a whole, arguments included. In the plain form a
// program path with blanks needs quotes: "ping -c 1" splits into ping, -c and 1.
NetCommand NetComputers::command(const QString &key, const QString &defaultCommand,
                                 int defaultTimeoutSeconds) const
{
    const InstallSettings settings(m_appPath);
    const QVariant value = settings.value(u"Commands/"_s + key, defaultCommand);
    // An INI value with commas reads as a list: take it as program and arguments.
    QStringList words = value.metaType().id() == QMetaType::QStringList
                            ? value.toStringList()
                            : QProcess::splitCommand(value.toString());
    NetCommand cmd;
    // A setting that yields no words leaves the program empty, and the callers then do not use the
    // runner.
    if (!words.isEmpty())
        cmd.program = words.takeFirst().trimmed();
    cmd.arguments = words;
    bool ok = false;
    const int seconds = settings.value(u"Commands/"_s + key + u"Timeout"_s).toInt(&ok);
    // A missing, non-numeric, zero or negative limit falls back to the default, so 30 becomes
    // 30000 ms.
    cmd.timeoutMs = (ok && seconds > 0 ? seconds : defaultTimeoutSeconds) * 1000;
    return cmd;
}

NetCommand NetComputers::listCommand() const
{
    return command(u"NetComputers"_s, u"smbtree -N -S"_s, 30);
}

NetCommand NetComputers::pingCommand() const
{
    // A command set in its place must bring its own closing "--", because the name is simply
    // appended.
    return command(u"Ping"_s, u"ping -4 -c 1 -W 2 --"_s, 10);
}

QStringList NetComputers::GetNetComputers()
{
    const NetCommand cmd = listCommand();
    ProcessRequest request;
    request.program = cmd.program;
    request.arguments = cmd.arguments;
    request.timeoutMs = cmd.timeoutMs;
    const ProcessResult result = cmd.program.isEmpty() ? ProcessResult{} : m_runner.run(request);
    if (!result.started) {
        SystemLog::warning(u"the computer list: "_s + cmd.program + u": "_s + result.errorText);
        m_messenger.showMsg(u"خطا"_s, notStartedText(u"فهرست كامپيوترهاي شبكه خوانده نشد"_s, cmd.program,
                                                     u"smbclient"_s, u"NetComputers"_s),
                            Msg::Information);
        return {};
    }
    if (result.timedOut) {
        m_messenger.showMsg(u"خطا"_s, u"فهرست كامپيوترهاي شبكه در زمان مقرر خوانده نشد."_s,
                            Msg::Information);
    }
    // What was listed before a time-out still counts.
    return ParseNetComputers(QString::fromLocal8Bit(result.standardOutput));
}

QString NetComputers::GetComputerIP(const QString &computerName)
{
    const QString name = computerName.trimmed();
    // A blank name gives an empty address without a message, and no process is started.
    if (name.isEmpty())
        return {};
    const NetCommand cmd = pingCommand();
    ProcessRequest request;
    request.program = cmd.program;
    // One argument, after the configured ones (which end with "--"), so a
    // name that begins with "-" is never read as an option.
    request.arguments = cmd.arguments;
    request.arguments << name;
    request.timeoutMs = cmd.timeoutMs;
    // A time-out is not reported here, unlike in the listing; whatever ping wrote before it is
    // still parsed.
    const ProcessResult result = cmd.program.isEmpty() ? ProcessResult{} : m_runner.run(request);
    if (!result.started) {
        SystemLog::warning(u"the computer's address: "_s + cmd.program + u": "_s + result.errorText);
        m_messenger.showMsg(u"خطا"_s, notStartedText(u"آدرس كامپيوتر خوانده نشد"_s, cmd.program,
                                                     u"iputils-ping"_s, u"Ping"_s),
                            Msg::Information);
        return {};
    }
    // A computer that does not answer still shows its address; one that does
    // not resolve writes nothing to the output.
    return ParsePingAddress(QString::fromLocal8Bit(result.standardOutput));
}

// Repeated names are kept as listed.
QStringList NetComputers::ParseNetComputers(const QString &output)
{
    QStringList names;
    const QStringList lines = output.split(u'\n');
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(u"\\\\"_s))
            continue;
        // "\\PC1 Office" gives PC1, and "\\PC1\Docs" gives PC1\Docs, whose backslash marks it as a
        // share.
        const QString name = firstBlankCut(trimmed.mid(2));
        if (name.isEmpty() || name.contains(u'\\'))
            continue; // a share of a computer, not a computer
        // The two skipped backslashes count here: "\\PC1" has 5 characters, 3 + 2, so no remark
        // follows and no blank is added. EntryName removes that blank again before the name goes
        // to ping.
        names << (name.size() + 2 < trimmed.size() ? name + u' ' : name);
    }
    return names;
}

QString NetComputers::ParsePingAddress(const QString &output)
{
    // Trimming first drops empty lines ahead of the header line.
    const QString firstLine = output.trimmed().section(u'\n', 0, 0).trimmed();
    QString address = between(firstLine, u'(', u')');
    if (address.isEmpty())
        address = between(firstLine, u'[', u']');
    // Users.Use11 holds an IPv4 address.
    const IpAddress parsed = ParseIpAddress(address);
    if (address.isEmpty() || !parsed.valid || parsed.v6)
        return {};
    return parsed.toString();
}

QString NetComputers::EntryName(const QString &entry)
{
    return firstBlankCut(entry.trimmed());
}
