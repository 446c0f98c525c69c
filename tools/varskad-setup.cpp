// varskad-setup: prepares a PostgreSQL server for the program (CentralDB, the
// link role and its peer rule, the first administrator) and writes the
// program folder's ServerName.txt, Login.cfg and Config.cfg.

#include "platform/cp1256.h"
#include "platform/persiantext.h"
#include "platform/pgconnection.h"
#include "base/configfiles.h"
#include "base/persiancalendar.h"
#include "users/firstadmin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringDecoder>

#include <postgresql/libpq-fe.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The process exit status. main returns the code carried by a Failure, and the last paragraph of
// HelpText lists the same four numbers for the user, so a change here needs one there.
enum ExitCode { Success = 0, UsageError = 1, ServerError = 2, FileError = 3 };

// Every step that cannot go on throws one of these; main prints it once.
struct Failure
{
    // Becomes the exit status of the process; for UsageError main also prints the hint about
    // --help.
    int exitCode;
    QString message;
};

// Unwinds the stack up to main. On the way, open Connection objects are closed and the catch block
// of ensureFirstUser rolls its transaction back. Because it never returns, callers may rely on a
// checked condition in the lines after the call.
[[noreturn]] void fail(int exitCode, const QString &message)
{
    throw Failure{exitCode, message};
}

void say(const QString &text)
{
    std::fputs(qUtf8Printable(text + u'\n'), stdout);
    // Flushed at each message so that progress lines keep their order relative to stderr when
    // stdout is a pipe or a file, where it would otherwise be buffered until later.
    std::fflush(stdout);
}

// For conditions the setup can live with: the command goes on, and the exit code stays what it
// would have been.
void warn(const QString &text)
{
    std::fputs(qUtf8Printable(u"varskad-setup: warning: "_s + text + u'\n'), stderr);
    std::fflush(stderr);
}

const QString CentralDbName = u"CentralDB"_s;
const QString LinkRole = u"zolta_link"_s;
// Ties the two server files together: the pg_hba.conf rule ends in map=varskad_link, and the
// pg_ident.conf line starts with the same word. If the two differed, the peer rule would find no
// mapping for the server's account.
const QString LinkMap = u"varskad_link"_s;
const QString ServerNameFile = u"ServerName.txt"_s;
const QString LoginCfgFile = u"Login.cfg"_s;
const QString ConfigCfgFile = u"Config.cfg"_s;

// Column widths of Users: longer texts would be refused by the server.
constexpr int LoginIdWidth = 30;     // Use09
constexpr int FamilyNameWidth = 50;  // Use02
constexpr int FirstNameWidth = 30;   // Use03
constexpr int EntryNameWidth = 40;   // Use05

// ---------------------------------------------------------------------------
// Options

enum class SecretSource { Terminal, Stdin, File, Generate };

// The command line after parseOptions has checked it. Secrets are not held here, only where each
// one comes from; readSecrets fetches them later.
struct SetupOptions
{
    QString serverLine;
    ServerAddress server;
    QString login;
    SecretSource passwordSource = SecretSource::Terminal;
    // Meaningful only while passwordSource is File. adminPasswordFile below stands in the same
    // relation to adminPasswordSource.
    QString passwordFile;

    QString programFolder;
    QString outPutPath;   // empty: keep the file's value, else the default
    QString excelPath;

    // Already passed through NormalizePersian, so the lookup, the inserted row and the messages
    // all use one spelling.
    QString adminLogin;
    QString adminFamilyName;
    QString adminFirstName;
    QString adminEntryName;
    SecretSource adminPasswordSource = SecretSource::Terminal;
    QString adminPasswordFile;
    bool grantFirstAdmin = false;
};

// Handed to the option parser as its description, so --help prints it together with the option
// list. It promises behaviour in detail (what is created, what is left alone, file modes, exit
// codes), so it has to follow changes in the functions below.
const QString HelpText = uR"(Sets up a PostgreSQL server for varskad and writes the program's
configuration files into its program folder.

On the server named by --server (written as in ServerName.txt: host,
host\port, . for this computer's default socket, or a socket folder
optionally followed by \port) it connects as the superuser login --login,
the program's server login, and
  - creates the database "CentralDB" when it is missing and applies the
    program's catalogue scripts (running the command again changes nothing);
  - creates the role zolta_link (login, no password, no rights of its own)
    through which the links between the program's databases read, and admits
    it over the server's local socket by a peer map from the server's own OS
    account: when the server runs on this computer and this command may write
    its pg_hba.conf and pg_ident.conf, it adds the two lines once and reloads
    the server; otherwise it prints the lines to add and where;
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

// A line break inside a value would spill into a second line of ServerName.txt or Config.cfg and
// be read there as something else. An empty value passes; callers that need a value check for that
// themselves.
QString requireSingleLine(const QString &value, const QString &what)
{
    if (value.contains(u'\n') || value.contains(u'\r'))
        fail(UsageError, what + u" must be one line."_s);
    return value;
}

// Turns the arguments into SetupOptions or ends with a UsageError. Nothing is read from files, the
// terminal or the server at this stage, so a wrong command line costs the user nothing. Later code
// relies on what is checked here: a valid server address, at most one source per password, and
// names that fit their columns.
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

    // parse() only reports a bad option, whereas process() would print and exit by itself; this
    // way the error takes the same route through fail and main as the others.
    if (!parser.parse(app.arguments()))
        fail(UsageError, parser.errorText());
    // addHelpOption defines both names. showHelp prints the text and ends the process, and it has
    // to come before the checks for required options so that --help works alone.
    if (parser.isSet(u"help"_s) || parser.isSet(u"help-all"_s))
        parser.showHelp(Success);
    // A stray word may be a password typed where it does not belong: never repeat it.
    if (!parser.positionalArguments().isEmpty())
        fail(UsageError, u"unexpected argument on the command line (passwords are never given as arguments)."_s);

    // Fetches an option that must be given. Blanks around the value are dropped first, so a value
    // of blanks alone counts as missing, and a line break at the end, as a shell substitution may
    // leave, does no harm; one in the middle is refused.
    auto required = [&](const QCommandLineOption &option) {
        const QString value = parser.value(option).trimmed();
        if (value.isEmpty())
            fail(UsageError, u"--%1 is required."_s.arg(option.names().first()));
        return requireSingleLine(value, u"--"_s + option.names().first());
    };

    SetupOptions o;
    o.serverLine = required(server);
    // The text and the parsed address are both kept: connections use the address, while
    // ServerName.txt and the messages get the text as the user wrote it.
    o.server = ServerAddress::parse(o.serverLine);
    if (!o.server.valid)
        fail(UsageError, u"--server \"%1\" is not host, host\\port, \".\" or a socket folder[\\port]."_s.arg(o.serverLine));
    o.login = required(login);
    o.programFolder = required(folder);
    o.adminLogin = NormalizePersian(required(adminLogin));

    if (parser.isSet(passwordStdin) && parser.isSet(passwordFile))
        fail(UsageError, u"give the server password by one of --password-stdin and --password-file."_s);
    if (parser.isSet(passwordStdin))
        o.passwordSource = SecretSource::Stdin;
    if (parser.isSet(passwordFile)) {
        o.passwordSource = SecretSource::File;
        o.passwordFile = parser.value(passwordFile);
    }
    // Each flag adds 1, so a sum of 2 or 3 means conflicting sources. A sum of 0 leaves the
    // default, the terminal.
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

    // These paths are not trimmed, unlike the required options: blanks at the ends are kept, and
    // iniValue later quotes such a value. An empty result means the option was not given, which
    // writeConfigCfg settles.
    o.outPutPath = requireSingleLine(parser.value(outPut), u"--output-path"_s);
    o.excelPath = requireSingleLine(parser.value(excel), u"--excel-path"_s);

    // A name that is missing or blank falls back to the login id, so o.adminLogin must be set
    // before this runs.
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
    // Pairs each text with its column width and the option to blame. The members called value
    // refer to the fields of o, so the defaults filled in above are checked too. A login id used
    // as default cannot fail for a name: it has at most 30 characters and the narrowest name
    // column also takes 30. An id of 31 is refused on the first row.
    const struct { const QString &value; int width; const char *option; } widths[] = {
        {o.adminLogin, LoginIdWidth, "--admin-login"},
        {o.adminFamilyName, FamilyNameWidth, "--admin-family-name"},
        {o.adminFirstName, FirstNameWidth, "--admin-first-name"},
        {o.adminEntryName, EntryNameWidth, "--admin-entry-name"},
    };
    for (const auto &w : widths) {
        if (w.value.size() > w.width)
            fail(UsageError, u"%1 is longer than %2 characters."_s.arg(QLatin1StringView(w.option)).arg(w.width));
    }
    return o;
}

// ---------------------------------------------------------------------------
// Secrets

// The terminal's settings while echo is off, so that an interrupt restores them.
int g_ttyFd = -1;
termios g_ttySaved{};
// Tells the signal handler that the two variables above hold usable values. The type is the one
// the language lets a handler read while the main flow writes it.
volatile sig_atomic_t g_echoOff = 0;

// Puts the echo back before the process gives way to the signal; without it the user's shell would
// stay silent after an interrupt at a password prompt.
void restoreTerminalOnSignal(int sig)
{
    if (g_echoOff)
        ::tcsetattr(g_ttyFd, TCSAFLUSH, &g_ttySaved);
    // With the default action restored, raising the signal again has its ordinary effect, so the
    // calling shell sees a command ended by that signal and not a normal exit.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Removes one line end, "\n" or "\r\n", and nothing else: "abc \r\n" becomes "abc " with its
// blank, since a blank may belong to the password. A line without an end, as the last one of a
// file may be, is taken as it is. The bytes are read as UTF-8.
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
    // Opening the terminal device itself, not standard input, lets the prompt work while standard
    // input is redirected, for example when only the other password comes from there. Without a
    // controlling terminal, as in a scheduled job, the open fails and the user is pointed to the
    // other sources.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        fail(UsageError, u"no terminal to ask for %1: give it with the options for standard input or a file."_s.arg(what));
    // The settings are read before anything is changed. They are what gets restored at the end,
    // and without them the echo could not be put back.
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

    // The descriptor and the saved settings are stored first, then the handlers are installed,
    // then the flag is raised, and only then does the echo go off. A signal at any point in
    // between thus finds complete values or a lowered flag.
    g_ttyFd = fd;
    g_ttySaved = saved;
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // With ECHO off the Enter key would not show either; ECHONL still echoes the line break, so
    // the next output starts on a fresh line. Line editing is left on, so the terminal itself
    // handles the erase key.
    quiet.c_lflag |= tcflag_t(ECHONL);
    const int handledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
    for (int sig : handledSignals)
        std::signal(sig, restoreTerminalOnSignal);
    g_echoOff = 1;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);

    QByteArray line;
    bool complete = false;
    // Reads byte by byte up to the line break. An interrupted read is repeated; end of input or an
    // error leaves complete false, so a half-typed password is never taken for an answer.
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (c == '\n') {
            complete = true;
            break;
        }
        line.append(c);
    }

    ::tcsetattr(fd, TCSAFLUSH, &saved);
    // Lowered only after the echo is back, so a signal arriving between the two steps restores the
    // terminal once more, which does no harm.
    g_echoOff = 0;
    for (int sig : handledSignals)
        std::signal(sig, SIG_DFL);
    ::close(fd);
    g_ttyFd = -1;
    // Checked last, when the terminal has been restored and closed, so that the throw cannot leave
    // the echo off. An empty line counts as complete here; readSecrets refuses the empty password.
    if (!complete)
        fail(UsageError, u"no answer for %1 on the terminal."_s.arg(what));
    return stripLineEnd(line);
}

// Takes the next unread line, so the order of calls decides which secret it is: readSecrets asks
// for the server password first, as HelpText promises.
QString readStdinSecret(const QString &what)
{
    // One buffered reader for both secrets, so the second line is not lost.
    static QFile in;
    if (!in.isOpen() && !in.open(stdin, QIODevice::ReadOnly))
        fail(UsageError, u"cannot read standard input for %1."_s.arg(what));
    QByteArray line = in.readLine();
    // readLine keeps the line break, so an empty result means that the input has ended. A blank
    // line arrives as "\n", passes here and is refused later as an empty password.
    if (line.isEmpty())
        fail(UsageError, u"standard input holds no line for %1."_s.arg(what));
    return stripLineEnd(line);
}

// Uses the first line only; whatever follows in the file is ignored. A file that cannot be read or
// is empty gives FileError, while a blank first line is left to readSecrets, which reports a
// UsageError.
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
    // The operating system's generator, not a seeded one. bounded(62) gives 0 to 61, which are
    // exactly the valid positions in the alphabet. Letters and digits also all exist in code page
    // 1256, so the result passes the check in readSecrets.
    auto *random = QRandomGenerator::system();
    for (int i = 0; i < 20; ++i)
        password.append(alphabet.at(int(random->bounded(quint32(alphabet.size())))));
    return password;
}

// Both passwords in clear text, kept in memory for the length of run. Only a generated
// administrator password is ever printed.
struct Secrets
{
    QString serverPassword;
    QString adminPassword;
    // Decides whether reportUser shows the password: one typed or supplied by the user is not
    // repeated.
    bool adminPasswordGenerated = false;
};

// Collects both passwords before the first connection, so the user answers all prompts at the
// start and a bad entry changes nothing on the server. The server password comes first, which
// matters when both are lines of standard input.
Secrets readSecrets(const SetupOptions &o)
{
    Secrets s;
    const QString serverWhat = u"the server password"_s;
    switch (o.passwordSource) {
    case SecretSource::Stdin: s.serverPassword = readStdinSecret(serverWhat); break;
    case SecretSource::File: s.serverPassword = readFileSecret(o.passwordFile, serverWhat); break;
    // Terminal is the only source left here: parseOptions sets Generate for the administrator's
    // password alone.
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
        s.adminPasswordGenerated = true;
        break;
    case SecretSource::Terminal: {
        // Asked twice because the typing is not visible and a slip would create an account nobody
        // can open. The server password needs no second entry, since a wrong one shows at the
        // first connection.
        const QString first = readTerminalSecret(u"Password of the administrator %1: "_s.arg(o.adminLogin), adminWhat);
        const QString second = readTerminalSecret(u"The same password again: "_s, adminWhat);
        if (first != second)
            fail(UsageError, u"the two entries of the administrator's password differ."_s);
        s.adminPassword = first;
        break;
    }
    }
    // Also catches blank lines from standard input, a file or the terminal, which the reading
    // functions let through.
    if (s.adminPassword.isEmpty())
        fail(UsageError, u"the administrator's password is empty."_s);
    // The digest works on code page 1256 bytes: other characters would all
    // count as the same "?".
    if (!Cp1256::canEncode(s.adminPassword))
        fail(UsageError, u"the administrator's password has characters outside the program's code page "
                         "(Arabic Windows, 1256); choose another."_s);
    return s;
}

// ---------------------------------------------------------------------------
// Files of the program folder

// ServerName.txt is read in any letter case of its name, "ServerName.Txt"
// first: replace the file the program would read.
QString serverNameTarget(const QDir &folder)
{
    // Falls back to the plain name when neither spelling exists. On an existing file the spelling
    // found is kept, so no second file appears beside it.
    for (const QString &name : {u"ServerName.Txt"_s, ServerNameFile}) {
        if (QFileInfo(folder.filePath(name)).isFile())
            return folder.filePath(name);
    }
    return folder.filePath(ServerNameFile);
}

// Decodes a configuration file of unknown encoding. The choice is made for the whole file: a
// single byte sequence that is not valid UTF-8 makes all of it be read as code page 1256.
// writeConfigCfg writes UTF-8, so such a file is converted by the first run.
QString decodeConfigText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = Cp1256::decode(bytes);
    // A leading byte order mark would stick to the first line, and a first line "[OutPut]" would
    // then not start with a bracket and be missed as a section.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// The program trims a value and removes one pair of enclosing quotes; quote
// a value that would otherwise lose something.
QString iniValue(const QString &value)
{
    // Example: /data/out is written as it is, while a value that begins with a quote, such as
    // 'a'b, becomes "'a'b" in double quotes. The reader strips the outer pair and gets the
    // original back.
    const bool quote = value != value.trimmed() || value.startsWith(u'"') || value.startsWith(u'\'');
    return quote ? u'"' + value + u'"' : value;
}

// The reverse of iniValue. It needs at least two characters, so a lone quote is not taken for a
// pair, and the first and last must be the same kind of quote. Only one pair goes: ""x"" becomes
// "x" with its inner quotes.
QString unquoteIniValue(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

// The two paths in effect after the file was written, without quoting, for the closing message of
// run.
struct ConfigCfg
{
    QString outPutPath;
    QString excelPath;
};

// Sets the two keys of section OutPut and keeps every other line of an
// existing file.
ConfigCfg writeConfigCfg(const QString &path, const SetupOptions &o, const QString &defaultFolder)
{
    // Stays empty when the file does not exist; the steps below then produce a new file with just
    // the section and its two keys.
    QStringList lines;
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            fail(FileError, u"cannot read \"%1\": %2."_s.arg(path, file.errorString()));
        lines = decodeConfigText(file.readAll()).split(u'\n');
        // Text ending in a line break leaves an empty piece after the split; dropping it here,
        // with one break added on writing, keeps the file from growing by a line at each run.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QString &line : lines) {
            if (line.endsWith(u'\r'))
                line.chop(1);
        }
    }

    const QStringList keys = {u"OutPutPath"_s, u"ExcelPath"_s};
    QString existing[2];
    qsizetype sectionStart = -1;
    // A key that is missing is inserted here, behind the last key line and ahead of blank lines or
    // comments that trail the section. For [OutPut], OutPutPath=a, a blank line and [Other], it is
    // 2, so ExcelPath lands directly below OutPutPath.
    qsizetype sectionEnd = -1;   // index after the section's last key line
    qsizetype keyLine[2] = {-1, -1};
    // Positions of repeated keys in rising order. The first occurrence counts as the value, and
    // its line is the one rewritten.
    QList<qsizetype> duplicates;
    QString section;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // Tolerates a header without its closing bracket by taking the rest of the line.
            // Blanks inside the brackets and letter case do not matter, so "[ OUTPUT ]" is the
            // same section.
            section = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed().toLower();
            if (section == u"output"_s && sectionStart < 0) {
                sectionStart = i;
                sectionEnd = i + 1;
            }
            continue;
        }
        if (section != u"output"_s || line.isEmpty() || line.startsWith(u';'))
            continue;
        // Any line with content extends the section, even one without an equals sign, so an
        // inserted key never splits the existing lines. If [OutPut] occurs a second time, its
        // lines count as well and the position moves into the later block.
        if (sectionStart >= 0 && i >= sectionEnd)
            sectionEnd = i + 1;
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines with no equals sign (-1) and those with nothing before it (0); neither can
        // be one of the two keys.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        for (int k = 0; k < 2; ++k) {
            if (key.compare(keys[k], Qt::CaseInsensitive) != 0)
                continue;
            if (keyLine[k] < 0) {
                keyLine[k] = i;
                existing[k] = unquoteIniValue(line.mid(equals + 1));
            } else {
                duplicates.append(i);
            }
        }
    }

    // The option wins, then the value in the file, then the default folder. A key that is present
    // but empty counts as not set, so it too receives the default.
    auto choose = [&](const QString &given, const QString &current) {
        if (!given.isEmpty())
            return given;
        return current.isEmpty() ? defaultFolder : current;
    };
    ConfigCfg result{choose(o.outPutPath, existing[0]), choose(o.excelPath, existing[1])};
    const QString values[2] = {result.outPutPath, result.excelPath};

    // Must run before the duplicates are removed: keyLine holds positions in the untouched list,
    // and removing a line above one of them would make it point at the wrong line.
    for (int k = 0; k < 2; ++k) {
        if (keyLine[k] >= 0)
            lines[keyLine[k]] = keys[k] + u'=' + iniValue(values[k]);
    }
    // Later copies of a key would never be read; dropping them keeps the file honest.
    std::sort(duplicates.begin(), duplicates.end(), std::greater<>());
    // Goes from the highest position down, so the remaining positions stay valid. With duplicates
    // at 3 and 5, removing 5 first leaves 3 where it was. Each removal above sectionEnd moves the
    // insertion point up by one.
    for (qsizetype i : duplicates) {
        lines.removeAt(i);
        if (i < sectionEnd)
            --sectionEnd;
    }
    // No such section yet: it is added at the end, set off by a blank line unless the file is
    // empty or already ends in one, and the insertion point becomes the line behind its header.
    if (sectionStart < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(u"[OutPut]"_s);
        sectionEnd = lines.size();
    }
    // Counts down because both keys go in at the same position: ExcelPath is inserted first and
    // OutPutPath then pushes it down, which leaves the order of the keys list.
    for (int k = 1; k >= 0; --k) {
        if (keyLine[k] < 0)
            lines.insert(sectionEnd, keys[k] + u'=' + iniValue(values[k]));
    }

    // QSaveFile writes to a temporary file and puts it in place at commit, so a failure on the way
    // leaves the previous Config.cfg intact. A failed write also makes commit return false, so
    // that one check covers both.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(FileError, u"cannot write \"%1\": %2."_s.arg(path, file.errorString()));
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    if (!file.commit())
        fail(FileError, u"cannot write \"%1\": %2."_s.arg(path, file.errorString()));
    return result;
}

void writeServerName(const QString &path, const QString &serverLine)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(FileError, u"cannot write \"%1\": %2."_s.arg(path, file.errorString()));
    file.write((serverLine + u'\n').toUtf8());
    if (!file.commit())
        fail(FileError, u"cannot write \"%1\": %2."_s.arg(path, file.errorString()));
}

// Checks the folder before any password is asked for or the server is touched. Write and search
// permission on the folder itself are what count, since new files are created in it.
QDir checkProgramFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        fail(FileError, u"the program folder \"%1\" does not exist."_s.arg(folder));
    if (!info.isDir())
        fail(FileError, u"\"%1\" is not a folder."_s.arg(folder));
    if (::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK | X_OK) != 0)
        fail(FileError, u"the program folder \"%1\" is not writable by this user."_s.arg(folder));
    // The absolute path matters beyond this run: the default OutPut folder is built from it and
    // stored in Config.cfg. Called from /srv with --program-folder prog, the file gets
    // /srv/prog/OutPut, which does not depend on the current folder.
    return QDir(info.absoluteFilePath());
}

// ---------------------------------------------------------------------------
// Server

class Connection
{
public:
    // Does not fail by itself when the server refuses. The reason is kept in m_error, so that run
    // can try another database before requireConnection ends the command.
    Connection(const QString &name, const SetupOptions &o, const Secrets &s, const QString &database)
        : m_name(name)
    {
        ConnectionParams params;
        params.server = o.server;
        params.login = o.login;
        params.password = s.serverPassword;
        params.database = database;
        params.applicationName = u"varskad-setup"_s;
        QSqlError error;
        m_db = Pg::open(name, params, &error);
        if (!m_db.isValid())
            m_error = error.text().trimmed();
    }
    ~Connection()
    {
        // Qt wants no QSqlDatabase object left in use when a named connection is removed, so the
        // member lets go of it before the close by name. For the same reason, copies from db() and
        // queries must not outlive this object.
        m_db = QSqlDatabase();
        Pg::close(m_name);
    }
    // The destructor closes the connection by its name; a copy would close it a second time or
    // under the feet of the other object.
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool isOpen() const { return m_db.isValid() && m_db.isOpen(); }
    QString error() const { return m_error; }
    QSqlDatabase db() const { return m_db; }

    // Runs a statement with bound values; a refusal ends the command.
    QSqlQuery exec(const QString &sql, const QVariantList &values = {}, const QString &doing = {}) const
    {
        QSqlQuery q(m_db);
        // Results are read once from front to back. With the PostgreSQL driver such a query must
        // be finished or gone before the connection runs another statement, which is why
        // ensureLinkRole calls finish() before it goes on.
        q.setForwardOnly(true);
        bool ok = false;
        // Statements without values are sent directly, which also suits commands that take no
        // parameters, such as SHOW or CREATE ROLE. With values they are prepared, and each ? takes
        // the next one in order, so a value used twice must be listed twice.
        if (values.isEmpty()) {
            ok = q.exec(sql);
        } else {
            ok = q.prepare(sql);
            for (const QVariant &v : values)
                q.addBindValue(v);
            ok = ok && q.exec();
        }
        if (!ok)
            fail(ServerError, u"the server refused %1: %2"_s.arg(doing.isEmpty() ? u"a statement"_s : doing,
                                                                  q.lastError().text().trimmed()));
        return q;
    }

    // First column of the first row, or an invalid QVariant when there is no row. Callers use
    // isValid() to ask whether a row exists; converting the result instead turns a missing row
    // into false, 0 or an empty text.
    QVariant value(const QString &sql, const QVariantList &values = {}, const QString &doing = {}) const
    {
        QSqlQuery q = exec(sql, values, doing);
        return q.next() ? q.value(0) : QVariant();
    }

    // A whole script in one transaction. Through libpq itself: the driver
    // reports only the first statement's result of a multi-statement text.
    void runScript(const QByteArray &script, const QString &name) const
    {
        PGconn *conn = handle();
        if (!conn)
            fail(ServerError, u"no connection to run %1."_s.arg(name));
        // Runs one text and returns an empty string on success, else the server's message. The
        // message is copied before PQclear, because it belongs to the result. An empty query
        // counts as success, so a script with only comments is accepted.
        auto run = [&](const char *sql) {
            PGresult *result = PQexec(conn, sql);
            const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
            const QString message = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(conn)).trimmed();
            PQclear(result);
            const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
            return ok ? QString() : message;
        };
        QString error = run("BEGIN");
        if (error.isEmpty())
            error = run(script.constData());
        // A COMMIT or ROLLBACK inside the script would leave the session outside a transaction,
        // and the COMMIT below would then have nothing to confirm. Scripts must therefore contain
        // no transaction commands of their own.
        if (error.isEmpty() && PQtransactionStatus(conn) != PQTRANS_INTRANS)
            error = u"the script ended the transaction itself"_s;
        if (error.isEmpty())
            error = run("COMMIT");
        if (!error.isEmpty()) {
            // Rolls back only when a transaction is still open, including one the server has
            // marked as failed.
            if (PQtransactionStatus(conn) != PQTRANS_IDLE)
                run("ROLLBACK");
            fail(ServerError, u"the server refused the script %1 (nothing of it was kept): %2"_s.arg(name, error));
        }
    }

private:
    // Borrows the libpq connection from Qt's driver; the driver keeps ownership, so it must not be
    // finished here. It gives null when the connection is closed or the driver hands out another
    // type.
    PGconn *handle() const
    {
        if (!isOpen() || !m_db.driver())
            return nullptr;
        const QVariant v = m_db.driver()->handle();
        // Qt names the type by the struct behind libpq's typedef.
        if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
            return nullptr;
        // The variant holds the pointer itself, so its data address is a pointer to that pointer.
        return *static_cast<PGconn *const *>(v.data());
    }

    // The name under which the connection is registered; the destructor needs it after m_db has
    // been emptied.
    QString m_name;
    QSqlDatabase m_db;
    QString m_error;
};

void requireConnection(const Connection &c, const SetupOptions &o, const QString &database)
{
    if (!c.isOpen())
        fail(ServerError, u"cannot connect to the server \"%1\" as %2 (database %3): %4"_s.arg(
                              o.serverLine, o.login, database, c.error()));
}

// Runs right after connecting, because later steps depend on these rights: ensureLinkRole reads
// pg_authid, which is closed to ordinary logins, and creates or alters a role.
void checkSuperuser(const Connection &c, const SetupOptions &o)
{
    const bool super = c.value(u"SELECT rolsuper FROM pg_roles WHERE rolname = current_user"_s, {},
                               u"reading the login's rights"_s).toBool();
    if (!super)
        fail(ServerError, u"the login %1 is not a superuser of the server; the program's server login must be one "
                          "(it creates databases and ends other sessions)."_s.arg(o.login));
}

// The role the links connect as: it logs in only through the peer rule and
// holds no rights of its own.
void ensureLinkRole(const Connection &c)
{
    QSqlQuery q = c.exec(u"SELECT rolsuper, rolcreatedb, rolcreaterole, rolcanlogin, rolreplication, rolbypassrls, "
                         "rolpassword IS NOT NULL FROM pg_authid WHERE rolname = ?"_s,
                         {LinkRole}, u"reading the role "_s + LinkRole);
    if (!q.next()) {
        // Ends the reading query so that the connection is free for CREATE ROLE. Names cannot be
        // bound as values, hence quoteIdent in the statement text.
        q.finish();
        c.exec(u"CREATE ROLE "_s + Pg::quoteIdent(LinkRole) + u" LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE"_s, {},
               u"creating the role "_s + LinkRole);
        say(u"role %1: created."_s.arg(LinkRole));
        return;
    }
    // The columns follow the SELECT: only number 3, rolcanlogin, must be true. The five other
    // rights must be absent, and number 6 must be false because a password would open a second way
    // in beside the peer rule.
    const bool sound = !q.value(0).toBool() && !q.value(1).toBool() && !q.value(2).toBool() && q.value(3).toBool()
                       && !q.value(4).toBool() && !q.value(5).toBool() && !q.value(6).toBool();
    q.finish();
    if (sound) {
        say(u"role %1: exists."_s.arg(LinkRole));
        return;
    }
    // Every attribute is spelled out, since ALTER ROLE leaves those not named as they are. CREATE
    // ROLE above can be shorter because replication, bypassing row security and a password are off
    // by default.
    c.exec(u"ALTER ROLE "_s + Pg::quoteIdent(LinkRole)
               + u" LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS PASSWORD NULL"_s,
           {}, u"resetting the role "_s + LinkRole);
    say(u"role %1: existed with more rights or a password; reset to a plain login without password."_s.arg(LinkRole));
}

bool ensureCentralDb(const Connection &c)
{
    // Compares the name exactly, in the mixed case that quoteIdent preserves when the database is
    // created; unquoted, the server would fold it to lower case.
    const bool exists = c.value(u"SELECT 1 FROM pg_database WHERE datname = ?"_s, {CentralDbName},
                                u"looking for CentralDB"_s).isValid();
    if (exists) {
        say(u"database %1: exists."_s.arg(CentralDbName));
        return false;
    }
    // Outside a transaction: CREATE DATABASE cannot run in one.
    QSqlQuery q(c.db());
    // template0 is used because the server allows an encoding that differs from the template's
    // only with it. The query bypasses exec() so that the SQL state can be examined: a database
    // that has appeared since the check above is accepted.
    if (!q.exec(u"CREATE DATABASE "_s + Pg::quoteIdent(CentralDbName) + u" ENCODING 'UTF8' TEMPLATE template0"_s)) {
        if (Pg::sqlState(q.lastError()) != u"42P04"_s) // made meanwhile by someone else
            fail(ServerError, u"the server refused to create the database %1: %2"_s.arg(
                                  CentralDbName, q.lastError().text().trimmed()));
    }
    say(u"database %1: created."_s.arg(CentralDbName));
    return true;
}

// Runs all built-in scripts at each call, each in its own transaction. If one fails, the earlier
// ones stay applied and the next run starts again from the first, so every script must bear
// repetition.
void applyCentralScripts(const Connection &central)
{
    const QDir dir(u":/sql/central"_s);
    // The names set the order, compared as text: a script 10-x.sql would run before 9-x.sql, so
    // numbers in names need leading zeros.
    const QStringList scripts = dir.entryList({u"*.sql"_s}, QDir::Files, QDir::Name);
    if (scripts.isEmpty())
        fail(ServerError, u"this build holds no catalogue scripts."_s);
    // "relation already exists, skipping" is expected on every later run.
    central.exec(u"SET client_min_messages = warning"_s);
    for (const QString &name : scripts) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            fail(ServerError, u"cannot read the built-in script %1."_s.arg(name));
        central.runScript(file.readAll(), name);
    }
    say(u"database %1: scripts applied (%2)."_s.arg(CentralDbName, scripts.join(u", "_s)));
}

// A missing extension is only a warning: the databases and files can be set up without it, and it
// can be installed afterwards.
void checkExtensions(const Connection &c)
{
    QSqlQuery q = c.exec(u"SELECT name FROM pg_available_extensions WHERE name IN ('postgres_fdw', 'dblink')"_s, {},
                         u"listing the available extensions"_s);
    // Starts with both names and strikes out those the server lists. If only dblink comes back,
    // postgres_fdw remains and is named in the warning.
    QStringList missing = {u"postgres_fdw"_s, u"dblink"_s};
    while (q.next())
        missing.removeAll(q.value(0).toString());
    if (missing.isEmpty()) {
        say(u"extensions postgres_fdw and dblink: available."_s);
        return;
    }
    warn(u"the server lacks the extension(s) %1, which the links between the program's databases need: install "
         "the server's contrib modules on the server's machine (on Debian they come with the postgresql-NN "
         "package, elsewhere postgresql-contrib)."_s.arg(missing.join(u" and "_s)));
}

// ---------------------------------------------------------------------------
// The peer rule of the link role

QStringList tokens(const QString &line)
{
    // Any run of blanks or tabs separates two words, so a rule that an administrator has lined up
    // in columns still equals the single-spaced text built here.
    static const QRegularExpression blanks(u"\\s+"_s);
    return line.trimmed().split(blanks, Qt::SkipEmptyParts);
}

// True when a line that is not commented out has the same words in the same order. This check is
// what keeps a second run from adding the lines again.
bool hasLine(const QStringList &lines, const QString &wanted)
{
    const QStringList want = tokens(wanted);
    for (const QString &line : lines) {
        if (!line.trimmed().startsWith(u'#') && tokens(line) == want)
            return true;
    }
    return false;
}

// Replaces a server configuration file keeping its owner and mode: written
// beside it and renamed when complete, or in place when the folder is closed
// to this user.
void replaceServerFile(const QString &path, const QByteArray &content)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat st{};
    // stat follows a symbolic link, so owner and mode are those of the real file. They are needed
    // before the new file is made.
    if (::stat(target.constData(), &st) != 0)
        fail(FileError, u"cannot read \"%1\": %2."_s.arg(path, QString::fromLocal8Bit(std::strerror(errno))));

    // write may take only part of the data, so the loop goes on from the bytes already done. The
    // fsync makes sure the content is on disk before the rename gives it the file's name.
    auto writeAll = [&](int fd) {
        qsizetype done = 0;
        while (done < content.size()) {
            const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return ::fsync(fd) == 0;
    };

    // A renamed file would replace a symbolic link (Debian keeps them in /etc) by a copy.
    struct stat link{};
    const bool symlink = ::lstat(target.constData(), &link) == 0 && S_ISLNK(link.st_mode);
    const QByteArray temp = target + ".varskad-setup.tmp";
    // O_EXCL refuses a temporary file that already exists, and the in-place way is taken then.
    // Mode 0600 keeps the content private until the original owner and mode are set.
    const int fd = symlink ? -1 : ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // An ordinary user may fail to set the group but still own the file, which is accepted.
        // The mask keeps the permission bits and drops the file type: 0100640 becomes 0640. If
        // owner or mode cannot be carried over, the temporary file is discarded; a server that
        // cannot read its pg_hba.conf would admit no one.
        const bool owned = (::fchown(fd, st.st_uid, st.st_gid) == 0 || st.st_uid == ::geteuid())
                           && ::fchmod(fd, st.st_mode & 07777) == 0;
        const bool written = owned && writeAll(fd);
        ::close(fd);
        if (written && ::rename(temp.constData(), target.constData()) == 0)
            return;
        ::unlink(temp.constData());
    }
    // Writes into the existing file, which keeps its owner, its mode and a symbolic link pointing
    // to it.
    const int in = ::open(target.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (in < 0 || !writeAll(in)) {
        // Taken before close, which may overwrite errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (in >= 0)
            ::close(in);
        fail(FileError, u"cannot write \"%1\": %2."_s.arg(path, reason));
    }
    ::close(in);
}

// Gives the lines without an empty last one, the counterpart of joinLines: reading "a\nb\n" and
// joining again gives the same text, and a file without a final line break gains one.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(FileError, u"cannot read \"%1\": %2."_s.arg(path, file.errorString()));
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray joinLines(const QStringList &lines)
{
    return (lines.join(u'\n') + u'\n').toUtf8();
}

// What the server itself reads from its files, for a server whose files this
// user cannot see. An unknown account matches any.
bool serverHasLinkRules(const Connection &c, const QString &account)
{
    if (Pg::serverMajorVersion(c.db()) < 15) // no pg_ident_file_mappings before
        return false;
    const bool rule = c.value(u"SELECT 1 FROM pg_hba_file_rules WHERE error IS NULL AND type = 'local' "
                              "AND database = ARRAY['all'] AND user_name = ARRAY[CAST(? AS text)] "
                              "AND auth_method = 'peer' AND options = ARRAY[CAST(? AS text)]"_s,
                              {LinkRole, QString(u"map="_s + LinkMap)}, u"reading its rules"_s)
                          .isValid();
    // The account is bound twice because each ? takes one value. When it is empty the last
    // condition holds for any system user, so a map made for another account name is recognised as
    // well.
    const bool map = c.value(u"SELECT 1 FROM pg_ident_file_mappings WHERE error IS NULL AND map_name = ? "
                             "AND pg_username = ? AND (sys_name = ? OR CAST(? AS text) = '')"_s,
                             {LinkMap, LinkRole, account, account}, u"reading its user name maps"_s)
                         .isValid();
    return rule && map;
}

// Admits the link role over the local socket by the server's own account:
// edits the server's files when this user may, else tells what to add.
void configureLinkAuthentication(const Connection &c, const SetupOptions &o)
{
    // The server itself is asked for the paths, since they differ between installations and may
    // lie outside the data folder.
    const QString hbaFile = c.value(u"SHOW hba_file"_s, {}, u"SHOW hba_file"_s).toString();
    const QString identFile = c.value(u"SHOW ident_file"_s, {}, u"SHOW ident_file"_s).toString();
    const QString dataDir = c.value(u"SHOW data_directory"_s, {}, u"SHOW data_directory"_s).toString();
    const QString hbaRule = u"local all %1 peer map=%2"_s.arg(LinkRole, LinkMap);

    const QFileInfo dataInfo(dataDir);
    const bool thisComputer = o.server.isThisComputer(QHostInfo::localHostName());
    // The host alone does not prove that the paths mean the same here, so the data folder must be
    // visible as well. Its owner is taken as the server's account, because PostgreSQL runs only as
    // the owner of its data folder.
    const bool local = thisComputer && dataInfo.isDir();
    const QString account = local ? dataInfo.owner() : QString();
    const auto writable = [](const QString &path) {
        const QByteArray name = QFile::encodeName(path);
        return ::access(name.constData(), R_OK | W_OK) == 0;
    };

    // Both files must be open to this user before either is changed; otherwise the user gets the
    // instructions for both and not a half-done edit.
    if (local && !account.isEmpty() && writable(hbaFile) && writable(identFile)) {
        const QString identLine = u"%1 %2 %3"_s.arg(LinkMap, account, LinkRole);
        QStringList hba = readLines(hbaFile);
        QStringList ident = readLines(identFile);
        bool changed = false;
        if (!hasLine(hba, hbaRule)) {
            // Rules are matched in order: ahead of any broader local rule.
            qsizetype at = 0;
            // Skips the leading comments and blank lines. With three of them at is 3: the rule
            // goes to index 3, then its comment is inserted there too and moves the rule to 4,
            // still ahead of the first existing rule.
            while (at < hba.size() && (hba.at(at).trimmed().isEmpty() || hba.at(at).trimmed().startsWith(u'#')))
                ++at;
            hba.insert(at, hbaRule);
            hba.insert(at, u"# varskad: the links between databases connect as %1 by the server's own account."_s.arg(LinkRole));
            replaceServerFile(hbaFile, joinLines(hba));
            say(u"server authentication: rule added at the top of the rules of %1."_s.arg(hbaFile));
            changed = true;
        }
        if (!hasLine(ident, identLine)) {
            // Appended at the end, since the order of the lines does not matter in this file: the
            // server accepts a login if any line of the map fits.
            ident.append(u"# varskad: the server's own account may connect as %1."_s.arg(LinkRole));
            ident.append(identLine);
            replaceServerFile(identFile, joinLines(ident));
            say(u"server authentication: map line added to %1."_s.arg(identFile));
            changed = true;
        }
        // Nothing was written, so no reload is needed. This is the usual outcome of a repeated
        // run.
        if (!changed) {
            say(u"server authentication: the link rule and map are in place."_s);
            return;
        }
        // The files take effect only when the server reads them again. The function returns false
        // if the signal to the server could not be sent.
        if (!c.value(u"SELECT pg_reload_conf()"_s, {}, u"reloading its configuration"_s).toBool())
            fail(ServerError, u"the server did not reload its configuration; reload it by hand."_s);
        // The server keeps its previous rules when a file has an error.
        QSqlQuery q = c.exec(u"SELECT line_number, error FROM pg_hba_file_rules WHERE error IS NOT NULL"_s, {},
                             u"checking its rules"_s);
        // Errors are warnings here because they may come from lines that were in the file before;
        // the line number leads the administrator to them.
        while (q.next())
            warn(u"%1 line %2: %3"_s.arg(hbaFile, q.value(0).toString(), q.value(1).toString()));
        say(u"server authentication: configuration reloaded."_s);
        return;
    }

    // Reached when the files cannot be edited from here. If an administrator has already added the
    // lines, the instructions are not printed again.
    if (serverHasLinkRules(c, account)) {
        say(u"server authentication: the server's files hold the link rule and map."_s);
        return;
    }
    // The account is unknown on a remote server or without sight of the data folder. The name
    // postgres then stands in, and the message says so through its sixth argument, which is empty
    // otherwise.
    const QString identLine = u"%1 %2 %3"_s.arg(LinkMap, account.isEmpty() ? u"postgres"_s : account, LinkRole);
    say(u"server authentication: this command cannot edit the server's files (%1).\n"
        "  Add on the server's machine, at the top of the rules of %2:\n"
        "    %3\n"
        "  and to %4:\n"
        "    %5\n"
        "  %6then reload the server: SELECT pg_reload_conf();"_s
            .arg(!thisComputer ? u"the server runs on another machine"_s
                 : !local          ? u"this user cannot see the server's data folder"_s
                                   : u"they are not writable by this user"_s,
                 hbaFile, hbaRule, identFile, identLine,
                 account.isEmpty() ? u"where postgres stands for the OS account the server runs as; "_s : QString()));
}

// ---------------------------------------------------------------------------
// The first administrator

struct UserResult
{
    // Use01 of the user, whether found or new; admitFirstAdministrator grants the rights to this
    // code.
    int code = 0;
    bool created = false;
};

// Finds the user with the wanted login id or creates one, in a single transaction. An existing
// user is returned untouched, so the password given for this run is not applied to that account.
UserResult ensureFirstUser(const Connection &central, const SetupOptions &o, const Secrets &s)
{
    QSqlDatabase db = central.db();
    if (!db.transaction())
        fail(ServerError, u"cannot start a transaction: "_s + db.lastError().text().trimmed());
    try {
        // One writer at a time, so that the next free code stays free.
        central.exec(u"LOCK TABLE Users IN SHARE ROW EXCLUSIVE MODE"_s, {}, u"locking Users"_s);
        const QVariant existing = central.value(u"SELECT Use01 FROM Users WHERE lower(rtrim(Use09)) = lower(rtrim(?))"_s,
                                                {o.adminLogin}, u"looking for the login id"_s);
        if (existing.isValid()) {
            // Nothing was changed; the rollback only ends the transaction and so releases the
            // lock.
            db.rollback();
            return {existing.toInt(), false};
        }
        // COALESCE covers the empty table: MAX gives NULL there, so the first code is 0 + 1 = 1.
        // With a highest code of 41 the new one is 42. Gaps are not filled, so if 32767 is taken
        // the step is refused even when lower codes are free.
        const int code = central.value(u"SELECT COALESCE(MAX(Use01), 0) + 1 FROM Users"_s, {}, u"reading Users"_s).toInt();
        if (code > 32767)
            fail(ServerError, u"Users has no free code after its highest one."_s);
        // The password itself is not stored; the row gets what PasswordCode makes of it.
        central.exec(u"INSERT INTO Users (Use01, Use02, Use03, Use04, Use05, Use06, Use09) VALUES (?, ?, ?, ?, ?, 1, ?)"_s,
                     {code, o.adminFamilyName, o.adminFirstName, PasswordCode(s.adminPassword), o.adminEntryName,
                      o.adminLogin},
                     u"the new user"_s);
        if (!db.commit())
            fail(ServerError, u"the server refused the new user: "_s + db.lastError().text().trimmed());
        return {code, true};
    } catch (...) {
        // Reached by failures from exec(), value() and commit alike. The transaction is ended
        // before the Failure travels on, as the connection is still open here.
        db.rollback();
        throw;
    }
}

// Said at once: a generated password must not be lost to a later failure.
void reportUser(const UserResult &user, const SetupOptions &o, const Secrets &s)
{
    // readSecrets has generated the password before it could know that the user exists. It was not
    // stored anywhere, so it is not shown and the message speaks as if there were none.
    if (!user.created) {
        say(u"administrator %1: a user with this login id exists (user code %2); left as it is%3."_s.arg(
            o.adminLogin).arg(user.code).arg(s.adminPasswordGenerated ? u", and no password was generated"_s : QString()));
        return;
    }
    say(u"administrator %1: created with user code %2."_s.arg(o.adminLogin).arg(user.code));
    if (s.adminPasswordGenerated)
        say(u"administrator login id: %1\nadministrator password: %2\n(shown only this once; keep it safe)"_s.arg(
            o.adminLogin, s.adminPassword));
}

// The same grant as the first login's, so both write the same rows.
void admitFirstAdministrator(const Connection &central, const UserResult &user, const SetupOptions &o)
{
    // Filled for the Failed case only and used in the message at the end.
    QString error;
    switch (GrantFirstAdmin(central.db(), user.code, 0, PersianToday(), &error)) {
    case FirstAdminResult::Granted:
        say(u"administrator %1: admitted to the program with the rights of the users and protection tools."_s.arg(
            o.adminLogin));
        return;
    // Not an error: the option asks for a grant only while nobody is admitted, so a repeated run
    // ends here with success.
    case FirstAdminResult::AlreadyAdmitted:
        say(u"administrator %1: not admitted by this command, users are admitted to the program already."_s.arg(
            o.adminLogin));
        return;
    case FirstAdminResult::Failed:
        break;
    }
    fail(ServerError, u"the first administrator's rights could not be written: "_s + error);
}

// ---------------------------------------------------------------------------

int run(const QCoreApplication &app)
{
    // The order goes from cheap to lasting: options, folder and passwords are checked first, then
    // the server is changed, and the program's files are written last. A failure on the server
    // thus leaves the program folder as it was, and the command can be run again.
    const SetupOptions o = parseOptions(app);
    const QDir folder = checkProgramFolder(o.programFolder);
    const Secrets s = readSecrets(o);
    const LoginScramble scramble = LoginScramble::fromSettings(folder.path());
    {
        QString error;
        // A trial encoding whose result is thrown away. It finds a login or password that
        // Login.cfg cannot hold before the server is changed, and uses the same scramble as the
        // real write below.
        if (EncodeLoginCfg(o.login, s.serverPassword, scramble, &error).isEmpty())
            fail(UsageError, u"the server login or password cannot be kept in Login.cfg: "_s + error);
    }

    {
        QString maintenance = u"postgres"_s;
        std::optional<Connection> server;
        // A connection always needs some database. postgres is tried first, and template1 takes
        // its place when postgres has been removed.
        server.emplace(u"varskad-setup-server"_s, o, s, maintenance);
        if (!server->isOpen() && server->error().contains(u"does not exist"_s)) {
            maintenance = u"template1"_s;
            // emplace destroys the old object before it builds the new one, so the connection name
            // is free again when it is reused.
            server.emplace(u"varskad-setup-server"_s, o, s, maintenance);
        }
        requireConnection(*server, o, maintenance);
        checkSuperuser(*server, o);
        say(u"connected to the server \"%1\" as %2 (PostgreSQL %3)."_s.arg(
            o.serverLine, o.login, server->value(u"SHOW server_version"_s).toString()));

        // First the role: catalogue scripts may grant it reading rights.
        ensureLinkRole(*server);
        ensureCentralDb(*server);
        {
            // A second connection, because a PostgreSQL session cannot switch databases. It is
            // closed at the end of the block, while the first one stays open for the server-wide
            // steps after it.
            Connection central(u"varskad-setup-central"_s, o, s, CentralDbName);
            requireConnection(central, o, CentralDbName);
            applyCentralScripts(central);
            const UserResult user = ensureFirstUser(central, o, s);
            reportUser(user, o, s);
            // Applies to an existing user as well as to a new one, since ensureFirstUser returns
            // the code in both cases.
            if (o.grantFirstAdmin)
                admitFirstAdministrator(central, user, o);
        }
        checkExtensions(*server);
        configureLinkAuthentication(*server, o);
    }

    const QString serverNamePath = serverNameTarget(folder);
    writeServerName(serverNamePath, o.serverLine);
    const QString loginPath = folder.filePath(LoginCfgFile);
    QString error;
    if (!WriteLoginCfg(loginPath, o.login, s.serverPassword, scramble, &error))
        fail(FileError, error);
    // The default folder is only a path written into the file; it is not created here.
    const ConfigCfg config = writeConfigCfg(folder.filePath(ConfigCfgFile), o, folder.filePath(u"OutPut"_s));
    say(u"program folder %1: wrote %2, %3 (mode 0600) and %4 (OutPutPath=%5, ExcelPath=%6)."_s.arg(
        folder.path(), QFileInfo(serverNamePath).fileName(), LoginCfgFile, ConfigCfgFile, config.outPutPath,
        config.excelPath));

    // Typical when the command runs as root for a folder of another user: the setup is complete,
    // but Login.cfg with mode 0600 is closed to the account that owns the folder. It is a warning
    // because the program may well be run as the present user.
    const QFileInfo folderInfo(folder.path());
    if (folderInfo.ownerId() != ::geteuid())
        warn(u"the program folder belongs to %1, but the files were written as this user: Login.cfg can be read "
             "only by this user. Run the program as this user, or run this command again as %1."_s.arg(
                 folderInfo.owner()));
    return Success;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"varskad-setup"_s);
    try {
        // Failure is the one exception type used for expected errors, so it is the only one caught
        // here.
        return run(app);
    } catch (const Failure &failure) {
        std::fputs(qUtf8Printable(u"varskad-setup: error: "_s + failure.message + u'\n'), stderr);
        if (failure.exitCode == UsageError)
            std::fputs("Try 'varskad-setup --help'.\n", stderr);
        return failure.exitCode;
    }
}
