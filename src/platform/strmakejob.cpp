/*
 * Saves a scheduled backup job as rows of the central database, and deletes such a job by name.
 * Parameters and schedule are checked before a connection is opened. Then one transaction reads
 * the stored backup settings, deletes a job of the same name and inserts the job, its two steps
 * and its schedule, tied together by the new job's id. A refusal or SQL error on the way rolls
 * back, so a failed save leaves the former job as it was. Each call works on a connection of its
 * own, closed when the call ends.
 */
#include "platform/strmakejob.h"
#include "platform/persiantext.h"

#include "platform/clock.h"

#include <QAtomicInt>
#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

const QString kLogRefused =
    u"پشتيبان فايل تغييرات براي يك بانك اطلاعاتي به تنهايي در PostgreSQL وجود ندارد؛ پشتيبان كامل را انتخاب كنيد."_s;

QString nextConnectionName()
{
    // Qt keeps connections by name for the whole process, and adding a name again replaces the
    // earlier connection. The counter is atomic so that calls on different threads get different
    // names; the first is strmakejob-1.
    static QAtomicInt serial;
    return u"strmakejob-%1"_s.arg(serial.fetchAndAddRelaxed(1) + 1);
}

// Closes the connection when the call ends, whatever path it takes.
class OwnConnection
{
public:
    explicit OwnConnection(const ConnectionParams &params) : m_name(nextConnectionName())
    {
        // Works on a copy, so the caller's parameters keep their own database.
        ConnectionParams p = params;
        p.database = u"CentralDB"_s;
        m_db = Pg::open(m_name, p, &m_error);
    }
    ~OwnConnection()
    {
        // Qt counts a connection as in use while a QSqlDatabase still refers to it, so the member
        // lets go before the name is closed.
        m_db = QSqlDatabase();
        Pg::close(m_name);
    }
    QSqlDatabase &db() { return m_db; }
    QString errorText() const { return m_error.text(); }

private:
    QString m_name;
    QSqlDatabase m_db;
    QSqlError m_error;
};

// Values are bound by position and must stand in the order of the question marks. error is written
// without a check, so it must not be null.
bool exec(QSqlQuery &q, const QString &sql, const QVariantList &values, QString *error)
{
    if (!q.prepare(sql)) {
        *error = q.lastError().text();
        return false;
    }
    for (qsizetype i = 0; i < values.size(); ++i)
        q.bindValue(int(i), values.at(i));
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}

QString tooLong(const QString &name, int limit)
{
    return u"طول %1 بيش از %2 حرف است."_s.arg(LeftToRight(name), LeftToRight(QString::number(limit)));
}

bool validDateNumber(int value)
{
    // The number is read as yyyymmdd: 20240315 gives 2024, 3 and 15. QDate then refuses days that
    // do not exist, such as 20240230.
    return QDate(value / 10000, value / 100 % 100, value % 100).isValid();
}

bool validTimeNumber(int value)
{
    // The number is read as hhmmss without leading zeros: 93005 gives 9, 30 and 5. 240000 is
    // refused, since the last hour is 23.
    return value >= 0 && QTime(value / 10000, value / 100 % 100, value % 100).isValid();
}

// The backup files' extension becomes part of a file name: letters and digits only.
bool validExtension(const QString &ext)
{
    // At least one character is required, so an empty extension is refused too.
    static const QRegularExpression re(u"^[A-Za-z0-9]{1,10}$"_s);
    return re.match(ext).hasMatch();
}

// The address fields carry "''" when their level is 0.
QString addressValue(const QString &text)
{
    // Trimmed before the comparison, so blanks around the two quotes make no difference.
    const QString t = text.trimmed();
    return t == u"''"_s ? QString() : t;
}

// Returns the reason for a refusal, or nothing when the schedule can be stored. *subdayType then
// holds the repetition type with its default filled in; after an early refusal it may be
// untouched.
std::optional<QString> checkSchedule(const StrMakeJobParams &p, int *subdayType)
{
    const auto invalid = [](const QString &what) {
        return std::optional<QString>(u"زمان سنج معتبر نيست: "_s + LeftToRight(what));
    };
    // A missing interval becomes 0, which the accepted types below refuse; a missing factor
    // becomes 1, which passes.
    const int interval = p.FregInterval.value_or(0);
    const int factor = p.freqrecurrencefactor.value_or(1);
    switch (p.FregType) {
    case 4:
        if (interval < 1)
            return invalid(u"تعداد روز"_s);
        break;
    case 8:
        // Seven bits, one for each day of the week: 127 has all of them set, and 0 means that no
        // day was chosen.
        if (interval < 1 || interval > 127)
            return invalid(u"هيچ روزي از هفته انتخاب نشده است"_s);
        if (factor < 1)
            return invalid(u"تعداد هفته"_s);
        break;
    case 16:
        if (interval < 1 || interval > 31)
            return invalid(u"روز ماه"_s);
        if (factor < 1)
            return invalid(u"تعداد ماه"_s);
        break;
    default:
        return invalid(u"نوع تكرار"_s);
    }
    *subdayType = p.FregSubdayType.value_or(1);
    // 1 stands for no repetition within the day; 4 and 8 repeat and so need an interval of at
    // least 1.
    if (*subdayType != 1 && *subdayType != 4 && *subdayType != 8)
        return invalid(u"واحد تكرار در روز"_s);
    if (*subdayType != 1 && p.FregSubDayInterval.value_or(0) < 1)
        return invalid(u"تعداد تكرار در روز"_s);
    if (!p.StartDate || !validDateNumber(*p.StartDate))
        return invalid(u"تاريخ شروع"_s);
    if (!p.EndDate || !validDateNumber(*p.EndDate))
        return invalid(u"تاريخ خاتمه"_s);
    // Numbers of the form yyyymmdd compare in calendar order, as 20241231 < 20250101. Equal dates
    // pass, giving a schedule of one day.
    if (*p.EndDate < *p.StartDate)
        return invalid(u"تاريخ خاتمه پيش از تاريخ شروع است"_s);
    if (!p.StartTime || !validTimeNumber(*p.StartTime))
        return invalid(u"ساعت شروع"_s);
    // Without repetition in the day the end time plays no part.
    if (*subdayType != 1 && (!p.EndTime || !validTimeNumber(*p.EndTime)))
        return invalid(u"ساعت خاتمه"_s);
    return std::nullopt;
}

std::optional<QString> checkParams(const StrMakeJobParams &p)
{
    struct Limit
    {
        const QString *value;
        int limit;
        const char16_t *name;
    };
    // The table points into p instead of copying the texts, so it must not outlive this call.
    const Limit limits[] = {
        {&p.Name, StrMakeJob::MaxName, u"@Name"},
        {&p.Description, StrMakeJob::MaxDescription, u"@Description"},
        {&p.Command, StrMakeJob::MaxCommand, u"@Command"},
        {&p.DataBaseName, StrMakeJob::MaxDatabaseName, u"@DataBaseName"},
        {&p.ServerName, StrMakeJob::MaxServerName, u"@ServerName"},
        {&p.SchName, StrMakeJob::MaxScheduleName, u"@SchName"},
        {&p.Email, StrMakeJob::MaxAddress, u"@Email"},
        {&p.NetSend, StrMakeJob::MaxAddress, u"@NetSend"},
        {&p.Command2, StrMakeJob::MaxCommand2, u"@Command2"},
    };
    for (const Limit &l : limits) {
        // The size counts UTF-16 units of the text as given, blanks included; a text of exactly
        // the limit passes.
        if (l.value->size() > l.limit)
            return tooLong(QString::fromUtf16(l.name), l.limit);
    }
    if (p.Name.trimmed().isEmpty())
        return u"نام پشتيبان را مشخص كنيد."_s;
    if (p.DataBaseName.trimmed().isEmpty())
        return u"نام بانك اطلاعاتي را مشخص كنيد."_s;
    // Level 0 switches a notification off: its address is not checked below and is stored as NULL.
    for (int level : {p.Levmail, p.LevNetSend}) {
        if (level < 0 || level > 3)
            return u"سطح اعلام وضعيت معتبر نيست."_s;
    }
    if (p.Levmail != 0 && !StrMakeJob::isPlainEmail(addressValue(p.Email)))
        return u"آدرس ايميل معتبر نمي باشد!"_s;
    if (p.LevNetSend != 0 && !StrMakeJob::isPlainComputer(addressValue(p.NetSend)))
        return u"نام سيستم معتبر نمي باشد."_s;
    return std::nullopt;
}

// What the backup step takes from the job's settings row.
struct StepSettings
{
    int code = 0;
    int kind = 0;
    QString folder;
    QString extension;
    bool subFolder = false;
    // Read when the settings row switches them on; otherwise they stay unset and reach the step
    // row as NULL. The report pair below works the same way.
    std::optional<int> deleteAge, deleteUnit;
    QString reportFile;
    std::optional<int> reportAge, reportUnit;
    bool zip = false;
};

std::optional<int> optionalInt(const QVariant &v)
{
    // toInt would turn NULL into 0, and 0 is an accepted unit, so a missing value has to stay
    // apart from it.
    if (v.isNull())
        return std::nullopt;
    return v.toInt();
}

// Has two ways to fail: a returned text is a refusal for the user, while an empty return with
// *error filled is a failed statement. The caller has to look at both.
std::optional<QString> readStepSettings(QSqlDatabase &db, const QString &name, StepSettings *s,
                                        QString *error)
{
    QSqlQuery q(db);
    // Names are compared without regard to case or trailing blanks. When several rows match, the
    // one with the highest CBbm01 is taken.
    if (!exec(q,
              u"SELECT CBbm01, CBbm04, CBbm05, CBbm06, CBbm07, CBbm08, CBbm09, CBbm10, CBbm24, "
              "CBbm25, CBbm26, CBbm27, CBbm34 FROM CBbackupMachine "
              "WHERE CBbm33 = 0 AND lower(rtrim(CBbm02)) = lower(?) ORDER BY CBbm01 DESC LIMIT 1"_s,
              {name}, error))
        return std::nullopt;
    if (!q.next())
        return u"تنظيمات پشتيبان %1 ذخيره نشده است."_s.arg(LeftToRight(name));
    s->code = q.value(0).toInt();
    // The column may hold several lines, and the first one that is not empty becomes the folder.
    const QStringList folders = q.value(1).toString().split(QRegularExpression(u"\r?\n"_s),
                                                             Qt::SkipEmptyParts);
    s->folder = folders.isEmpty() ? QString() : folders.first().trimmed();
    s->kind = q.value(2).toInt();
    if (q.value(3).toInt() == 1) {
        s->deleteAge = optionalInt(q.value(4));
        s->deleteUnit = optionalInt(q.value(5));
    }
    s->extension = q.value(6).toString().trimmed();
    s->subFolder = q.value(7).toInt() == 1;
    s->reportFile = q.value(8).toString().trimmed();
    if (q.value(9).toInt() == 1) {
        s->reportAge = optionalInt(q.value(10));
        s->reportUnit = optionalInt(q.value(11));
    }
    s->zip = q.value(12).toInt() == 1;

    // Only kind 0 goes on; another kind is refused before the paths are looked at.
    if (s->kind != 0)
        return kLogRefused;
    if (s->folder.isEmpty())
        return u"مسير پشتيبان مشخص نشده است."_s;
    // A relative folder would depend on the current folder of whichever process used it.
    if (QDir::isRelativePath(s->folder))
        return u"مسير پشتيبان بايد كامل باشد: "_s + LeftToRight(s->folder);
    if (!validExtension(s->extension))
        return u"پسوند فايلهاي پشتيبان معتبر نيست: "_s + LeftToRight(s->extension);
    if (!s->reportFile.isEmpty() && QDir::isRelativePath(s->reportFile))
        return u"مسير فايل خطا بايد كامل باشد: "_s + LeftToRight(s->reportFile);
    const auto ageOk = [](std::optional<int> age, std::optional<int> unit) {
        return age && *age >= 1 && unit && *unit >= 0 && *unit <= 2;
    };
    // One half being set is enough to require both, so an age without a unit is refused. With both
    // set, the age must be at least 1 and the unit 0 to 2.
    if ((s->deleteAge || s->deleteUnit) && !ageOk(s->deleteAge, s->deleteUnit))
        return u"عمر پشتيبان هاي قديمي معتبر نيست."_s;
    if ((s->reportAge || s->reportUnit) && !ageOk(s->reportAge, s->reportUnit))
        return u"عمر فايلهاي خطاي قديمي معتبر نيست."_s;
    return std::nullopt;
}

QVariant nullable(const std::optional<int> &v)
{
    // A null variant of type int is bound as SQL NULL, not as 0.
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<int>());
}

} // namespace

namespace StrMakeJob {
QString backupStepName() { return u"Backup"_s; }
QString zipStepName() { return u"Zip_File"_s; }
QString logBackupRefusedText() { return kLogRefused; }

bool isPlainEmail(const QString &address)
{
    // Wants text on both sides of a single @, without blanks and without a hyphen at the start;
    // a@b is enough.
    static const QRegularExpression re(u"^[^\\s@\\-][^\\s@]*@[^\\s@]+$"_s);
    return re.match(address).hasMatch();
}

bool isPlainComputer(const QString &name)
{
    // The first character may not be a dot or a hyphen, though both are allowed after it.
    static const QRegularExpression re(u"^[A-Za-z0-9_][A-Za-z0-9_.\\-]*$"_s);
    return re.match(name).hasMatch();
}
} // namespace StrMakeJob

// Besides returning the reply, writes the outcome to p.Result: 0 when the job is saved, 1 when it
// is not. The other fields of p are left alone.
StrMakeJobReply STRMakeJOB(const ConnectionParams &params, StrMakeJobParams &p, const Clock *clock)
{
    StrMakeJobReply reply;
    const auto refuse = [&](const QString &why) {
        reply.Result = 1;
        reply.message = why;
        p.Result = 1;
        return reply;
    };
    if (auto why = checkParams(p))
        return refuse(*why);
    int subdayType = 1;
    if (auto why = checkSchedule(p, &subdayType))
        return refuse(*why);

    // Declared before the query, so the query is destroyed first and no longer uses the connection
    // when that closes. db is a reference for the same reason: a copy would keep the connection in
    // use.
    OwnConnection own(params);
    QSqlDatabase &db = own.db();
    if (!db.isValid())
        return refuse(own.errorText());
    const QString name = p.Name.trimmed();
    const QString database = p.DataBaseName.trimmed();
    QString error;
    StepSettings step;
    if (!db.transaction())
        return refuse(db.lastError().text());
    // For failures after the transaction has begun; earlier ones use refuse, as there is nothing
    // to roll back. The message is taken before the rollback, which could otherwise replace the
    // connection's last error.
    const auto fail = [&](const QString &why) {
        db.rollback();
        return refuse(why);
    };
    if (auto why = readStepSettings(db, name, &step, &error))
        return fail(*why);
    if (!error.isEmpty())
        return fail(error);

    const QDateTime now = (clock ? clock : &SystemClock::instance())->now();
    QSqlQuery q(db);
    // The job is replaced, not updated, so callers should take its id from the reply instead of
    // keeping an older one. Deleting nothing is no error, which makes the first save work the same
    // way.
    if (!exec(q, u"DELETE FROM msdb.sysjobs WHERE lower(name) = lower(?)"_s, {name}, &error))
        return fail(error);
    if (!exec(q,
              u"INSERT INTO msdb.sysjobs (name, enabled, description, server_name, notify_level_email, "
              "notify_email_address, notify_level_netsend, notify_netsend_address, date_created, "
              "date_modified) VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING job_id"_s,
              {name, p.Description, p.ServerName, p.Levmail,
               p.Levmail ? QVariant(addressValue(p.Email)) : QVariant(QMetaType::fromType<QString>()),
               p.LevNetSend,
               p.LevNetSend ? QVariant(addressValue(p.NetSend)) : QVariant(QMetaType::fromType<QString>()),
               now, now},
              &error)
        || !q.next())
        return fail(error);
    // Read now, because q is prepared again for the next statement and loses this row.
    const qint64 jobId = q.value(0).toLongLong();

    // Step 1 copies the folder, extension and ages out of the settings row, so later changes to
    // that row do not reach the job until it is saved again.
    if (!exec(q,
              u"INSERT INTO msdb.sysjobsteps (job_id, step_id, step_name, subsystem, command, "
              "database_name, backup_folder, file_extension, sub_folder, delete_age, delete_unit, "
              "report_file, report_delete_age, report_delete_unit) "
              "VALUES (?, 1, ?, 'BACKUP', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
              {jobId, StrMakeJob::backupStepName(), p.Command, database, step.folder, step.extension,
               step.subFolder, nullable(step.deleteAge), nullable(step.deleteUnit),
               step.reportFile.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(step.reportFile),
               nullable(step.reportAge), nullable(step.reportUnit)},
              &error))
        return fail(error);
    // Step 2 also keeps the code of the settings row it came from, next to the zip switch.
    if (!exec(q,
              u"INSERT INTO msdb.sysjobsteps (job_id, step_id, step_name, subsystem, command, "
              "database_name, copy_code, zip) VALUES (?, 2, ?, 'ZIPCOPY', ?, ?, ?, ?)"_s,
              {jobId, StrMakeJob::zipStepName(), p.Command2, database, step.code, step.zip}, &error))
        return fail(error);
    // Without a schedule name, a job called Daily gets SCHDaily.
    const QString schedule = p.SchName.trimmed().isEmpty() ? u"SCH"_s + name : p.SchName.trimmed();
    // p.Enabled lands here, while the job row itself is stored as enabled. A schedule without
    // repetition in the day gets interval 0 and end time 235959, whatever p holds. The factor is
    // raised to at least 1, since the daily type does not check it. The dates and times can be
    // dereferenced because checkSchedule has refused missing ones.
    if (!exec(q,
              u"INSERT INTO msdb.sysschedules (job_id, name, enabled, freq_type, freq_interval, "
              "freq_subday_type, freq_subday_interval, freq_recurrence_factor, active_start_date, "
              "active_end_date, active_start_time, active_end_time) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
              {jobId, schedule, p.Enabled ? 1 : 0, p.FregType, p.FregInterval.value_or(1), subdayType,
               subdayType == 1 ? 0 : p.FregSubDayInterval.value_or(0),
               qMax(1, p.freqrecurrencefactor.value_or(1)), *p.StartDate, *p.EndDate, *p.StartTime,
               subdayType == 1 ? 235959 : *p.EndTime},
              &error))
        return fail(error);
    if (!db.commit())
        return fail(db.lastError().text());
    reply.Result = 0;
    reply.jobId = jobId;
    p.Result = 0;
    return reply;
}

bool DeleteAgentJob(const ConnectionParams &params, const QString &name, QString *error)
{
    // A single statement needs no transaction of its own. Unlike in the saving call, error may be
    // null here, so the statement reports into a local text first.
    OwnConnection own(params);
    if (!own.db().isValid()) {
        if (error)
            *error = own.errorText();
        return false;
    }
    QSqlQuery q(own.db());
    QString why;
    // A name that matches no job still counts as success.
    if (!exec(q, u"DELETE FROM msdb.sysjobs WHERE lower(name) = lower(?)"_s, {name.trimmed()}, &why)) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}
