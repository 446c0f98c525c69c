/*
 * Runs SQL scripts through an external psql process and turns the outcome into a message for the
 * user. prepare() must succeed before runScript(): it fills the program path and the password file
 * that every later run reuses. Each run writes its script to a fresh temporary file, builds the
 * command line and environment, and blocks in RunTool while a poll callback serves the idle hook
 * and the time limit.
 */
#include "platform/psqlrunner.h"
#include "platform/persiantext.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;

PsqlRunner::PsqlRunner(const ConnectionParams &params, const QString &clientRoot)
    : m_params(params), m_clientRoot(clientRoot)
{
}

PsqlRunner::~PsqlRunner() = default;

bool PsqlRunner::prepare(int serverMajor, QString *message)
{
    QString ignored;
    m_program = PgTools::find(u"psql"_s, serverMajor, &ignored, m_clientRoot);
    if (m_program.isEmpty()) {
        // Tell a missing tool from one older than the server.
        const QString any = PgTools::find(u"psql"_s, 0, &ignored, m_clientRoot);
        if (message) {
            if (any.isEmpty())
                *message = u"فايل اجرايي psql پيدا نشد."_s;
            else
                *message = u"نسخه فايل اجرايي psql قديمي تر از نسخه سرور (%1) است، psql نسخه %1 يا جديدتر را نصب كنيد."_s
                               .arg(LeftToRight(QString::number(serverMajor)));
        }
        return false;
    }
    // Made once and kept, so calling prepare() again only repeats the search for psql.
    if (!m_passFile) {
        m_passFile = std::make_unique<PgPassFile>(m_params.password);
        if (!m_passFile->isValid()) {
            if (message)
                *message = u"فايل موقت كلمه عبور ساخته نشد: "_s + m_passFile->errorText();
            // Dropping the invalid file keeps runScript() refusing to run and lets a later
            // prepare() try again.
            m_passFile.reset();
            return false;
        }
    }
    return true;
}

QStringList PsqlRunner::arguments(const QString &database, const QString &scriptFile) const
{
    QStringList args{u"-X"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s};
    args << PgTools::connectionArguments(m_params, database);
    args << u"-f"_s << scriptFile;
    return args;
}

PsqlRunner::Result PsqlRunner::runScript(const QString &database, const QByteArray &script)
{
    Result result;
    if (m_program.isEmpty() || !m_passFile) {
        result.message = u"فايل اجرايي psql پيدا نشد."_s;
        return result;
    }
    // Must outlive RunTool below, which is given both its path and its descriptor.
    UnnamedFile file;
    if (!file.write(script)) {
        result.message = u"فايل موقت اسكريپت نوشته نشد: "_s + file.errorText();
        return result;
    }
    ToolRun run;
    run.program = m_program;
    run.arguments = arguments(database, file.path());
    run.passOn << file.descriptor();
    // Replaces the whole environment, so the two inserts have to follow it.
    run.environment = m_passFile->environment();
    run.environment.insert(u"PGCLIENTENCODING"_s, u"UTF8"_s);
    run.environment.insert(u"PGAPPNAME"_s, m_applicationName);

    QElapsedTimer clock;
    clock.start();
    // Widened before multiplying: 3,000,000 seconds gives 3,000,000,000 ms, which would overflow a
    // 32-bit int.
    const qint64 limitMs = qint64(m_timeLimitSeconds) * 1000;
    bool timedOut = false;
    run.poll = [&](qint64) {
        if (m_idle)
            m_idle();
        if (limitMs > 0 && clock.elapsed() > limitMs) {
            timedOut = true;
            return false;
        }
        return true;
    };
    const ToolResult tool = RunTool(run);
    result.ok = tool.ok();
    result.timedOut = timedOut;
    // Checked before the tool's own error, so a run stopped by the limit reports the limit.
    if (timedOut)
        result.message = u"اجراي psql در زمان مجاز (%1 ثانيه) به پايان نرسيد و متوقف شد."_s.arg(LeftToRight(QString::number(m_timeLimitSeconds)));
    else if (!result.ok)
        result.message = tool.describe();
    return result;
}
