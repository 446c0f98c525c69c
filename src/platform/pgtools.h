#pragma once

#include "platform/pgconnection.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Pg {

// The password as the server stores it (a SCRAM verifier, or what the
// server's password_encryption asks for), computed here so that the clear
// password never travels in a statement. Empty on failure.
QString encryptedPassword(const QSqlDatabase &db, const QString &role, const QString &password);

// True when the server answers on the connection now (a round trip): a
// connection the server has dropped still looks open until it is used.
bool answers(const QSqlDatabase &db);

} // namespace Pg

// The PostgreSQL client tools (pg_dump, pg_restore, psql) as the server
// procedures run them: the newest installed version that is at least the
// server's, the password in a private password file, database names as
// connection-string values, and output streamed rather than held.
namespace PgTools {

// Where the versions live: <root>/<major>/bin.
inline constexpr const char *DefaultClientRoot = "/usr/lib/postgresql";

// The newest installed <name> whose major version is at least serverMajor.
// Empty and *error (a message for the user) when there is none or only older ones.
QString find(const QString &name, int serverMajor, QString *error,
             const QString &root = QString::fromLatin1(DefaultClientRoot));

// The connection options of a tool: -h/-p/-U and -d dbname='…' (the name
// quoted as a connection-string value, so no name is read as options).
QStringList connectionArguments(const ConnectionParams &params, const QString &database);

} // namespace PgTools

// A file without a name (0600) in the temporary folder, open in this
// process: a tool that RunTool starts is handed it as /proc/self/fd/N (see
// ToolRun::passOn). It never has a name on disk, so no crash leaves it behind.
class UnnamedFile
{
public:
    UnnamedFile();
    ~UnnamedFile();
    UnnamedFile(const UnnamedFile &) = delete;
    UnnamedFile &operator=(const UnnamedFile &) = delete;

    // Appends bytes; false and errorText() when they were not all written.
    bool write(const QByteArray &bytes);
    bool isValid() const { return m_fd >= 0; }
    QString errorText() const { return m_error; }
    int descriptor() const { return m_fd; }
    QString path() const;

private:
    int m_fd = -1;
    QString m_error;
};

// A libpq password file holding one password: an unnamed file handed to
// each tool that RunTool starts. The password never reaches a command line
// or PGPASSWORD.
class PgPassFile
{
public:
    explicit PgPassFile(const QString &password);

    bool isValid() const { return !m_path.isEmpty(); }
    QString errorText() const { return m_file.errorText(); }
    QString path() const { return m_path; }
    // The caller's environment without PG* variables, with PGPASSFILE set.
    QProcessEnvironment environment() const;

private:
    UnnamedFile m_file;
    QString m_path;
};

// One run of a tool with its standard input fed and its standard output
// taken chunk by chunk, so a whole dump is never held in memory.
struct ToolRun
{
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
    // Unnamed files the tool gets as /proc/self/fd/N besides the password
    // file of PGPASSFILE (which is handed over by itself).
    QList<int> passOn;

    // Fills *chunk with the next piece of standard input; an empty chunk ends
    // the input. false stops the run (the tool is ended). Null: no input.
    std::function<bool(QByteArray *chunk)> input;
    // Receives standard output; false stops the run. Null: output discarded.
    std::function<bool(const QByteArray &chunk)> output;
    // Called about ten times a second and once right after the start with the
    // tool's process id; false stops the run.
    std::function<bool(qint64 pid)> poll;
    // Runs at a lower processor and disk priority than the program, for work
    // that goes on beside work the user waits for. The tool's server session
    // keeps its priority, but it only runs as fast as the tool takes its output.
    bool lowPriority = false;
};

struct ToolResult
{
    bool started = false;
    bool stopped = false;     // a callback asked to stop; the tool was ended
    bool crashed = false;     // ended by a signal (killed from outside too)
    int exitCode = -1;
    QString standardError;    // the tool's messages (never holds a password)
    QString errorText;        // why it did not start

    bool ok() const { return started && !stopped && !crashed && exitCode == 0; }
    // A short text for messages: the tool's last error lines, or why it failed.
    QString describe() const;
};

ToolResult RunTool(const ToolRun &run);
