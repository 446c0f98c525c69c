#pragma once

#include "platform/pgconnection.h"
#include "platform/pgtools.h"

#include <QString>

#include <functional>
#include <memory>

// Runs scripts with psql in a database, one run at a time, in place of the
// SQL Server command-line tool: no start-up file (-X), the first error ends
// the run (ON_ERROR_STOP) and fails it, the password in a private 0600
// password file, the script in an unnamed file handed to psql alone (no
// name in a folder that someone could swap before psql reads it), the
// database as a connection-string value, UTF-8 on the wire; psql's query
// output is not kept. Waiting keeps the caller's windows painting through the idle hook
// and ends psql when the time limit passes.
class PsqlRunner
{
public:
    struct Result
    {
        bool ok = false;
        bool timedOut = false;
        QString message; // for the user: why the run failed (never a secret)
    };

    // params: the server and login; the database is given per run.
    explicit PsqlRunner(const ConnectionParams &params,
                        const QString &clientRoot = QString::fromLatin1(PgTools::DefaultClientRoot));
    ~PsqlRunner();
    PsqlRunner(const PsqlRunner &) = delete;
    PsqlRunner &operator=(const PsqlRunner &) = delete;

    // Finds psql of at least the server's major version and prepares the
    // password file. false and *message (naming psql) when it cannot run.
    bool prepare(int serverMajor, QString *message);
    QString program() const { return m_program; }

    // 0: no limit.
    void setTimeLimitSeconds(int seconds) { m_timeLimitSeconds = seconds; }
    int timeLimitSeconds() const { return m_timeLimitSeconds; }
    // Called about ten times a second while psql runs.
    void setIdle(std::function<void()> idle) { m_idle = std::move(idle); }
    // The application name of psql's sessions, to find them on the server.
    void setApplicationName(const QString &name) { m_applicationName = name; }

    // Runs the script's bytes in database.
    Result runScript(const QString &database, const QByteArray &script);

    // The argument list of a run that reads scriptFile (for tests: never
    // holds the password).
    QStringList arguments(const QString &database, const QString &scriptFile) const;

private:
    ConnectionParams m_params;
    QString m_clientRoot;
    QString m_program;
    QString m_applicationName = QStringLiteral("varskad");
    int m_timeLimitSeconds = 0;
    std::function<void()> m_idle;
    std::unique_ptr<PgPassFile> m_passFile;
};
