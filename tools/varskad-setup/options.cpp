// varskad-setup: its options and the secrets it reads.

#include "setup.h"

#include "platform/cp1256.h"
#include "platform/persiantext.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace Setup {

// parseOptions hands this to the parser as the description, so --help prints it. The exit codes at
// its end must stay in step with the codes given to fail and returned by run.
const QString HelpText = uR"(Sets up a PostgreSQL server for varskad and writes the program's
configuration files into its program folder.

On the server named by --server (written as in ServerName.txt: host,
host\port, . for this computer's default socket, or a socket folder
optionally followed by \port) it connects as the superuser login --login,
the program's server login, and
  - creates the database "CentralDB" when it is missing and applies the
    program's catalogue scripts (running the command again changes nothing);
  - creates the role zolta_link (login, no password, no rights of its own)
    through which the links of the period databases read CentralDB, takes
    from an existing one any password or setting, admits it over the
    server's local socket by a peer map from the server's own OS account and
    refuses it on every TCP line: when the server runs on this computer and
    this command may write its pg_hba.conf and pg_ident.conf, it adds the
    lines once and reloads the server; otherwise it prints the lines to add
    and where;
  - checks that the extensions postgres_fdw and dblink are available;
  - creates the program's first administrator with the login id --admin-login,
    unless a user with that login id exists (letter case and trailing blanks
    ignored), which is then left as it is. The program admits the
    administrator to its own system at the first login; with
    --grant-first-admin this command admits him now instead, with the same
    rights (the users and protection tools), when nobody is admitted yet.
Then it writes ServerName.txt, Login.cfg and Config.cfg into --program-folder.

Secrets are never taken from the command line or the environment. The server
password comes from the terminal (not echoed), from one line of standard input
(--password-stdin) or from the first line of a file (--password-file). The
administrator's password likewise (asked twice on the terminal), or
--generate-admin-password makes a strong one and prints it once. When both are
read from standard input, the server password is the first line. The server
password is never printed.

Login.cfg holds the server login and password and is written with mode 0600:
only the OS user who runs this command can read it. Run this command as the
OS user who runs the program, and run every mode of the program (interactive,
scheduled backup, backup jobs) as that same user. Editing the server's
authentication files needs root or the server's OS account; run as another
user, the command prints the lines for the administrator to add.

Exit codes: 0 success; 1 usage error (a missing, conflicting or bad option or
input); 2 server or connection error; 3 file error (program folder, password
file, configuration files, the server's authentication files).)"_s;

// Returns the value unchanged, so it can wrap an expression in an assignment. Both line break
// characters are refused, wherever they stand in the value.
QString requireSingleLine(const QString &value, const QString &what)
{
    if (value.contains(u'\n') || value.contains(u'\r'))
        fail(UsageError, what + u" must be one line."_s);
    return value;
}

// Turns the command line into a SetupOptions without touching the server or reading a secret; for
// passwords it records only where readSecrets shall get them. The order matters: help is answered
// before required options are demanded, and the administrator's login id is set before the names
// that fall back on it. Each bad or conflicting option ends in fail with UsageError.
SetupOptions parseOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(HelpText);
    parser.addHelpOption();
    const QCommandLineOption server(u"server"_s, u"The server, as the first line of ServerName.txt."_s, u"name"_s);
    const QCommandLineOption login(u"login"_s, u"The program's server login (a superuser)."_s, u"login"_s);
    const QCommandLineOption passwordStdin(u"password-stdin"_s, u"Read the server password from standard input."_s);
    const QCommandLineOption passwordFile(u"password-file"_s, u"Read the server password from this file."_s, u"file"_s);
    const QCommandLineOption folder(u"program-folder"_s, u"The program's folder (it must exist)."_s, u"folder"_s);
    const QCommandLineOption outPut(u"output-path"_s,
                                    u"OutPutPath of Config.cfg (default: the value already there, else <program-folder>/OutPut)."_s,
                                    u"folder"_s);
    const QCommandLineOption excel(u"excel-path"_s,
                                   u"ExcelPath of Config.cfg (default: the value already there, else <program-folder>/OutPut)."_s,
                                   u"folder"_s);
    const QCommandLineOption adminLogin(u"admin-login"_s, u"Login id of the first administrator (not \"sa\")."_s, u"id"_s);
    const QCommandLineOption familyName(u"admin-family-name"_s, u"The administrator's family name (default: the login id)."_s, u"text"_s);
    const QCommandLineOption firstName(u"admin-first-name"_s, u"The administrator's first name (default: the login id)."_s, u"text"_s);
    const QCommandLineOption entryName(u"admin-entry-name"_s, u"The administrator's entry name (default: the login id)."_s, u"text"_s);
    const QCommandLineOption adminStdin(u"admin-password-stdin"_s,
                                        u"Read the administrator's password from standard input."_s);
    const QCommandLineOption adminFile(u"admin-password-file"_s,
                                       u"Read the administrator's password from this file."_s, u"file"_s);
    const QCommandLineOption generate(u"generate-admin-password"_s,
                                      u"Make a strong administrator password and print it once."_s);
    const QCommandLineOption grant(u"grant-first-admin"_s,
                                   u"Admit the administrator to the program now with the first administrator's "
                                   "rights, when nobody is admitted yet."_s);
    parser.addOptions({server, login, passwordStdin, passwordFile, folder, outPut, excel, adminLogin,
                       familyName, firstName, entryName, adminStdin, adminFile, generate, grant});

    // parse only reports an error, where process would print it and exit by itself. That way a
    // wrong option takes the same route through fail as the other usage errors.
    if (!parser.parse(app.arguments()))
        fail(UsageError, parser.errorText());
    // showHelp ends the process. Standing before the checks below, it lets --help work without
    // --server, --login and the other required options.
    if (parser.isSet(u"help"_s) || parser.isSet(u"help-all"_s))
        parser.showHelp(Success);
    // A stray word may be a password typed where it does not belong: never repeat it.
    if (!parser.positionalArguments().isEmpty())
        fail(UsageError, u"unexpected argument on the command line (passwords are never given as arguments)."_s);

    // Trimming comes first, so a value of blanks counts as missing, and a line break at either end
    // is dropped while one in the middle is refused.
    auto required = [&](const QCommandLineOption &option) {
        const QString value = parser.value(option).trimmed();
        if (value.isEmpty())
            fail(UsageError, u"--%1 is required."_s.arg(option.names().first()));
        return requireSingleLine(value, u"--"_s + option.names().first());
    };

    SetupOptions o;
    o.serverLine = required(server);
    o.server = ServerAddress::parse(o.serverLine);
    if (!o.server.valid)
        fail(UsageError, u"--server \"%1\" is not host, host\\port, \".\" or a socket folder[\\port]."_s.arg(o.serverLine));
    o.login = required(login);
    o.programFolder = required(folder);
    // Normalized here once, so the comparison with "sa", the width check and the name defaults all
    // work on the same form of the login id.
    o.adminLogin = NormalizePersian(required(adminLogin));

    if (parser.isSet(passwordStdin) && parser.isSet(passwordFile))
        fail(UsageError, u"give the server password by one of --password-stdin and --password-file."_s);
    if (parser.isSet(passwordStdin))
        o.passwordSource = SecretSource::Stdin;
    if (parser.isSet(passwordFile)) {
        o.passwordSource = SecretSource::File;
        o.passwordFile = parser.value(passwordFile);
    }
    // Each option that is set adds 1, so 0 leaves the default source, 1 is a clear choice and 2 or
    // 3 is a conflict. An option repeated on the command line still counts once.
    const int adminSources = int(parser.isSet(adminStdin)) + int(parser.isSet(adminFile)) + int(parser.isSet(generate));
    if (adminSources > 1)
        fail(UsageError, u"give the administrator's password by only one of --admin-password-stdin, "
                         "--admin-password-file and --generate-admin-password."_s);
    if (parser.isSet(adminStdin))
        o.adminPasswordSource = SecretSource::Stdin;
    if (parser.isSet(adminFile)) {
        o.adminPasswordSource = SecretSource::File;
        o.adminPasswordFile = parser.value(adminFile);
    }
    if (parser.isSet(generate))
        o.adminPasswordSource = SecretSource::Generate;
    o.grantFirstAdmin = parser.isSet(grant);

    // Unlike the required options, these two may be empty: an option not given yields an empty
    // string, which passes the line check and leaves the choice of path to writeConfigCfg.
    o.outPutPath = requireSingleLine(parser.value(outPut), u"--output-path"_s);
    o.excelPath = requireSingleLine(parser.value(excel), u"--excel-path"_s);

    // Falls back on o.adminLogin, so it must not be called before that is set. With --admin-login
    // ali and no name options, all three names become "ali".
    auto name = [&](const QCommandLineOption &option) {
        const QString value = parser.value(option).trimmed();
        return NormalizePersian(requireSingleLine(value.isEmpty() ? o.adminLogin : value,
                                                  u"--"_s + option.names().first()));
    };
    o.adminFamilyName = name(familyName);
    o.adminFirstName = name(firstName);
    o.adminEntryName = name(entryName);

    // The program's own rule: "sa" is never a login id of the suite.
    if (o.adminLogin == u"sa"_s)
        fail(UsageError, u"\"sa\" is not allowed as a login id; choose another --admin-login."_s);
    // The entries hold references into o, not copies, so they see the final normalized values.
    // Defaults are checked as well: a login id that fits its own width can still be refused under
    // the option of a narrower name.
    const struct { const QString &value; int width; const char *option; } widths[] = {
        {o.adminLogin, LoginIdWidth, "--admin-login"},
        {o.adminFamilyName, FamilyNameWidth, "--admin-family-name"},
        {o.adminFirstName, FirstNameWidth, "--admin-first-name"},
        {o.adminEntryName, EntryNameWidth, "--admin-entry-name"},
    };
    for (const auto &w : widths) {
        // size counts UTF-16 units after normalizing, and a value of exactly the full width is
        // accepted.
        if (w.value.size() > w.width)
            fail(UsageError, u"%1 is longer than %2 characters."_s.arg(QLatin1StringView(w.option)).arg(w.width));
    }
    return o;
}


// ---------------------------------------------------------------------------
// Secrets

// The terminal's settings while echo is off, so that an interrupt restores them.
int g_ttyFd = -1;
// Written before the handlers are installed, because restoreTerminalOnSignal may read it at any
// moment after that.
termios g_ttySaved{};
// This type is what C++ allows a signal handler and the code it interrupts to share; volatile
// keeps the accesses in place.
volatile sig_atomic_t g_echoOff = 0;

// Puts the echo back, then restores the signal's default action and raises it again, so the
// process ends or stops just as it would have without the handler. TCSAFLUSH also discards input
// not yet read, so a half typed password does not reach the shell.
void restoreTerminalOnSignal(int sig)
{
    if (g_echoOff)
        ::tcsetattr(g_ttyFd, TCSAFLUSH, &g_ttySaved);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Removes one line feed and then one carriage return, so "abc\r\n" and "abc\n" both give "abc".
// Blanks are kept, since they may belong to the password: "abc \n" gives "abc ". The bytes are
// read as UTF-8.
QString stripLineEnd(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    const QString text = QString::fromUtf8(line);
    line.fill('\0');
    return text;
}

// One line from the controlling terminal without echo.
QString readTerminalSecret(const QString &prompt, const QString &what)
{
    // Opening the terminal by name works even when standard input is a pipe, so one password can
    // come from --password-stdin while the other is asked for here. The prompt goes to the same
    // descriptor and stays out of redirected output.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        fail(UsageError, u"no terminal to ask for %1: give it with the options for standard input or a file."_s.arg(what));
    // Without the present settings the echo could not be put back later, so the question is not
    // asked at all when they cannot be read.
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) {
        ::close(fd);
        fail(UsageError, u"cannot switch off the echo of the terminal to ask for %1."_s.arg(what));
    }
    const QByteArray promptBytes = prompt.toUtf8();
    if (::write(fd, promptBytes.constData(), size_t(promptBytes.size())) < 0) {
        ::close(fd);
        fail(UsageError, u"cannot ask for %1 on the terminal."_s.arg(what));
    }

    // Descriptor and settings are stored before the handlers exist, as the handler uses both.
    g_ttyFd = fd;
    g_ttySaved = saved;
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // ECHONL still echoes the Enter key's line feed when ECHO is off, so the next prompt or
    // message starts on a new line.
    quiet.c_lflag |= tcflag_t(ECHONL);
    const int handledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
    for (int sig : handledSignals)
        std::signal(sig, restoreTerminalOnSignal);
    // Set before the echo goes off. A signal between the two steps merely restores settings that
    // have not changed; in the reverse order it could leave the shell without echo.
    g_echoOff = 1;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);

    QByteArray line;
    bool complete = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        // An interrupted read has delivered nothing and is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        // End of input or an error leaves complete false, so text typed without Enter is refused
        // below and never taken for a whole password.
        if (n <= 0)
            break;
        if (c == '\n') {
            complete = true;
            break;
        }
        line.append(c);
    }

    ::tcsetattr(fd, TCSAFLUSH, &saved);
    // The way back runs in the opposite order: echo on, flag cleared, handlers removed, and only
    // then the descriptor closed, so the handler never works on a closed one.
    g_echoOff = 0;
    for (int sig : handledSignals)
        std::signal(sig, SIG_DFL);
    ::close(fd);
    g_ttyFd = -1;
    if (!complete)
        fail(UsageError, u"no answer for %1 on the terminal."_s.arg(what));
    return stripLineEnd(line);
}

// Each call takes the next line, so the order of the calls decides which secret is which. With the
// input "s1\na1\n", readSecrets gets "s1" for the server and "a1" for the administrator.
QString readStdinSecret(const QString &what)
{
    // One buffered reader for both secrets, so the second line is not lost.
    static QFile in;
    if (!in.isOpen() && !in.open(stdin, QIODevice::ReadOnly))
        fail(UsageError, u"cannot read standard input for %1."_s.arg(what));
    QByteArray line = in.readLine();
    // Only the end of input or a read error gives an empty array here. A blank line still holds
    // its line feed, passes, and is refused as an empty password in readSecrets.
    if (line.isEmpty())
        fail(UsageError, u"standard input holds no line for %1."_s.arg(what));
    return stripLineEnd(line);
}

// Only the first line counts, and anything after it is ignored, so a final line feed or a note
// below the password does no harm. An unreadable or empty file is a FileError, unlike the usage
// error for standard input.
QString readFileSecret(const QString &path, const QString &what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(FileError, u"cannot read the file of %1 \"%2\": %3."_s.arg(what, path, file.errorString()));
    QByteArray line = file.readLine();
    if (line.isEmpty())
        fail(FileError, u"the file of %1 \"%2\" is empty."_s.arg(what, path));
    return stripLineEnd(line);
}

QString generatePassword()
{
    // 20 characters of 62 kinds: about 119 bits.
    static const QString alphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"_s;
    QString password;
    // The system generator draws on the operating system's random source, not on a seeded
    // sequence. bounded(62) gives 0 to 61, so every index fits the alphabet, whose plain ASCII
    // letters and digits also pass the code page check in readSecrets.
    auto *random = QRandomGenerator::system();
    for (int i = 0; i < 20; ++i)
        password.append(alphabet.at(int(random->bounded(quint32(alphabet.size())))));
    return password;
}


// Reads the server password first and the administrator's second, the order the help text promises
// for standard input; swapping the two blocks would swap the lines. Whatever the source, both
// results pass the same checks for emptiness, and the administrator's also the code page check.
Secrets readSecrets(const SetupOptions &o)
{
    Secrets s;
    const QString serverWhat = u"the server password"_s;
    switch (o.passwordSource) {
    case SecretSource::Stdin: s.serverPassword = readStdinSecret(serverWhat); break;
    case SecretSource::File: s.serverPassword = readFileSecret(o.passwordFile, serverWhat); break;
    // Any source other than standard input or a file means the terminal. Generate would land here
    // too, but parseOptions sets it only for the administrator.
    default:
        s.serverPassword = readTerminalSecret(u"Server password of %1: "_s.arg(o.login), serverWhat);
        break;
    }
    if (s.serverPassword.isEmpty())
        fail(UsageError, u"the server password is empty."_s);

    const QString adminWhat = u"the administrator's password"_s;
    switch (o.adminPasswordSource) {
    case SecretSource::Stdin: s.adminPassword = readStdinSecret(adminWhat); break;
    case SecretSource::File: s.adminPassword = readFileSecret(o.adminPasswordFile, adminWhat); break;
    case SecretSource::Generate:
        s.adminPassword = generatePassword();
        // Marks a password that the operator has not seen yet; run passes it with the password to
        // ensureFirstUser and reportUser.
        s.adminPasswordGenerated = true;
        break;
    case SecretSource::Terminal: {
        const QString first = readTerminalSecret(u"Password of the administrator %1: "_s.arg(o.adminLogin), adminWhat);
        const QString second = readTerminalSecret(u"The same password again: "_s, adminWhat);
        // Nothing is shown while typing, so the second entry is what catches a slip. A difference
        // ends the run with no further try.
        if (first != second)
            fail(UsageError, u"the two entries of the administrator's password differ."_s);
        s.adminPassword = first;
        break;
    }
    }
    // Needed for the terminal as well: pressing Enter twice gives two equal, empty entries, which
    // pass the comparison above.
    if (s.adminPassword.isEmpty())
        fail(UsageError, u"the administrator's password is empty."_s);
    // The digest works on code page 1256 bytes: other characters would all
    // count as the same "?".
    if (!Cp1256::canEncode(s.adminPassword))
        fail(UsageError, u"the administrator's password has characters outside the program's code page "
                         "(Arabic Windows, 1256); choose another."_s);
    return s;
}

} // namespace Setup
