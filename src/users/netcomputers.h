#pragma once

#include <QString>
#include <QStringList>

class Messenger;
class ProcessRunner;

// A command of the computer picker: program, arguments and time limit, from
// the installation settings (section "Commands").
struct NetCommand
{
    QString program;
    QStringList arguments;
    int timeoutMs = 0;
};

// The computers of the local network and the address of one of them, for the
// user editor's computer picker. Both commands run by argument list through
// the process runner, with a time limit, and their output is read from the
// process. A command that cannot run gives an empty result and a message.
class NetComputers
{
public:
    // appPath: the program's folder, where the installation settings live.
    NetComputers(ProcessRunner &runner, Messenger &messenger, QString appPath);

    // "Commands/NetComputers" (default "smbtree -N -S": the servers only)
    // and "Commands/NetComputersTimeout" in seconds (default 30).
    NetCommand listCommand() const;
    // "Commands/Ping" (default "ping -4 -c 1 -W 2 --"; the computer name is
    // added as one last argument) and "Commands/PingTimeout" (default 10).
    NetCommand pingCommand() const;

    // The names of the listing, in its order.
    QStringList GetNetComputers();
    // The computer's IPv4 address, empty when it does not resolve.
    QString GetComputerIP(const QString &computerName);

    // The computer lines of a listing: a line that begins with two
    // backslashes names a computer; a remark after it leaves the name
    // followed by one blank. Shares ("\\host\share") and other lines are
    // skipped.
    static QStringList ParseNetComputers(const QString &output);
    // The address in the first line of ping's output: between the parentheses
    // of "PING name (address)" (or the brackets of the Windows form); empty
    // when that is not an IPv4 address.
    static QString ParsePingAddress(const QString &output);
    // The name of a list entry as ping gets it: trimmed, up to its first blank.
    static QString EntryName(const QString &entry);

private:
    NetCommand command(const QString &key, const QString &defaultCommand, int defaultTimeoutSeconds) const;

    ProcessRunner &m_runner;
    Messenger &m_messenger;
    QString m_appPath;
};
