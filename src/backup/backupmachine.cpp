/*
 * Converts CBbackupMachine rows to and from structs and runs the table's queries. fromRecord turns
 * a record into a row struct; TimerValues and ErrFileValues take their groups of columns from that
 * struct with readFrom and put them back with writeTo, without touching the database. insertRow
 * allots the key and stores a complete row. CBbm33 tells the scheduled backup's row from the
 * server jobs: readTaskRow asks for 1, while listQueryText leaves the value for its caller to
 * bind.
 */
#include "backup/backupmachine.h"

#include <QSqlQuery>
#include <QTime>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

QString text(const QSqlRecord &r, const QString &field)
{
    return r.value(field).toString();
}

// char(n) columns come back padded.
QString fixedText(const QSqlRecord &r, const QString &field)
{
    QString value = r.value(field).toString();
    // Only spaces at the end are removed; trimmed() would also take leading ones that belong to
    // the value.
    while (value.endsWith(u' '))
        value.chop(1);
    return value;
}

int number(const QSqlRecord &r, const QString &field)
{
    return r.value(field).toInt();
}

std::optional<int> optionalNumber(const QSqlRecord &r, const QString &field)
{
    const QVariant v = r.value(field);
    // NULL has to stay distinct from 0, which number() would give: TimerValues::readFrom chooses
    // the frequency by which column holds a value.
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    return v.toInt();
}

QVariant bindable(const std::optional<int> &value)
{
    // An absent number is bound as a NULL that still has the integer type.
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::Int));
}

QVariant bindable(const QString &value)
{
    // A null QString is replaced by an empty one, so the column receives empty text and not NULL.
    return QVariant(value.isNull() ? QString(u""_s) : value);
}

QVariant nullText()
{
    return QVariant(QMetaType(QMetaType::QString));
}

} // namespace

int WeekdayBit::ofDayOfWeek(int qtDayOfWeek)
{
    switch (qtDayOfWeek) {
    case Qt::Sunday:
        return Sunday;
    case Qt::Monday:
        return Monday;
    case Qt::Tuesday:
        return Tuesday;
    case Qt::Wednesday:
        return Wednesday;
    case Qt::Thursday:
        return Thursday;
    case Qt::Friday:
        return Friday;
    case Qt::Saturday:
        return Saturday;
    }
    // A number that is no day of the week gives an empty mask.
    return 0;
}

BackupMachineRow BackupMachineRow::fromRecord(const QSqlRecord &r)
{
    // Column names come back in small letters from PostgreSQL.
    const auto f = [](int n) { return u"cbbm%1"_s.arg(n, 2, 10, QChar(u'0')); };
    BackupMachineRow row;
    row.CBbm01 = number(r, f(1));
    // The name, dates and times lose their padding here, so that later tests for empty text and
    // comparisons see the bare value.
    row.CBbm02 = fixedText(r, f(2));
    row.CBbm03 = text(r, f(3));
    row.CBbm04 = text(r, f(4));
    row.CBbm05 = number(r, f(5));
    row.CBbm06 = number(r, f(6));
    row.CBbm07 = optionalNumber(r, f(7));
    row.CBbm08 = optionalNumber(r, f(8));
    row.CBbm09 = text(r, f(9));
    row.CBbm10 = number(r, f(10));
    row.CBbm11 = text(r, f(11));
    row.CBbm12 = number(r, f(12));
    row.CBbm13 = number(r, f(13));
    row.CBbm14 = optionalNumber(r, f(14));
    row.CBbm15 = optionalNumber(r, f(15));
    row.CBbm16 = optionalNumber(r, f(16));
    row.CBbm17 = fixedText(r, f(17));
    row.CBbm18 = fixedText(r, f(18));
    row.CBbm19 = fixedText(r, f(19));
    row.CBbm20 = fixedText(r, f(20));
    row.CBbm21 = number(r, f(21));
    row.CBbm22 = optionalNumber(r, f(22));
    row.CBbm23 = optionalNumber(r, f(23));
    row.CBbm24 = text(r, f(24));
    row.CBbm25 = number(r, f(25));
    row.CBbm26 = optionalNumber(r, f(26));
    row.CBbm27 = optionalNumber(r, f(27));
    row.CBbm28 = text(r, f(28));
    row.CBbm29 = number(r, f(29));
    row.CBbm30 = text(r, f(30));
    row.CBbm31 = number(r, f(31));
    row.CBbm32 = text(r, f(32));
    row.CBbm33 = number(r, f(33));
    row.CBbm34 = number(r, f(34));
    return row;
}

QString TimerValues::refusal() const
{
    const QString start = timeBegin.trimmed();
    // Tested first, so a timer that was never filled in gets its own message instead of the one
    // about a missing start time.
    if (start.isEmpty() && name.trimmed().isEmpty())
        return QStringLiteral(u"زمان سنج تنظيم نشده است: نام و ساعت شروع آن را مشخص كنيد.");
    // A disabled schedule may lack a start time as long as it has a name.
    if (start.isEmpty() && enabled)
        return QStringLiteral(u"ساعت شروع زمان سنج را مشخص كنيد.");
    if (!start.isEmpty() && !QTime::fromString(start, QStringLiteral("HH:mm:ss")).isValid())
        return QStringLiteral(u"ساعت شروع زمان سنج معتبر نيست.");
    // Dates are "YYYY/MM/DD": as texts they compare as dates.
    if (!dateBegin.trimmed().isEmpty() && !dateEnd.trimmed().isEmpty() && dateEnd.trimmed() < dateBegin.trimmed())
        return QStringLiteral(u"تاريخ خاتمه زمان سنج نمي تواند قبل از تاريخ شروع آن باشد.");
    // A disabled schedule never runs, so the remaining checks do not apply and it may be saved
    // incomplete.
    if (!enabled)
        return {};
    // Schedules that would never run.
    if (frequency == 1 && weekMask == 0)
        return QStringLiteral(u"روزهاي هفته زمان سنج را مشخص كنيد.");
    const int every = frequency == 1 ? weeklyEvery : frequency == 2 ? monthlyEvery : dailyEvery;
    // An interval above 1 needs a day to count from: every 2 weeks without a start date is
    // refused, while every 1 week passes.
    if (every > 1 && dateBegin.trimmed().isEmpty())
        return QStringLiteral(u"براي تكرار هر چند روز، هفته يا ماه، تاريخ شروع زمان سنج را مشخص كنيد.");
    return {};
}

void TimerValues::writeTo(BackupMachineRow &row) const
{
    row.CBbm11 = name;
    row.CBbm12 = enabled ? 1 : 0;
    row.CBbm13 = frequency;
    // Both are cleared first so that at most one of them is set afterwards. readFrom recognises
    // weekly by CBbm15 and monthly by CBbm16, so a value left from an earlier frequency would be
    // read back as the wrong one.
    row.CBbm15.reset();
    row.CBbm16.reset();
    switch (frequency) {
    case 1:
        // CBbm14 is shared by the three frequencies. Every 2 weeks with mask 5 is stored as 14 =
        // 2, 15 = 5 and 16 NULL; the daily and monthly counts are not stored.
        row.CBbm14 = weeklyEvery;
        row.CBbm15 = weekMask;
        break;
    case 2:
        row.CBbm14 = monthlyEvery;
        row.CBbm16 = monthDay;
        break;
    default:
        row.CBbm14 = dailyEvery;
        break;
    }
    row.CBbm17 = timeBegin;
    row.CBbm18 = timeEnd;
    row.CBbm19 = dateBegin;
    row.CBbm20 = dateEnd;
    row.CBbm21 = repeat ? 1 : 0;
    row.CBbm22 = repeat ? std::optional<int>(repeatCount) : std::nullopt;
    row.CBbm23 = repeat ? std::optional<int>(repeatUnit) : std::nullopt;
}

TimerValues TimerValues::readFrom(const BackupMachineRow &row)
{
    TimerValues v;
    v.name = row.CBbm11;
    v.enabled = row.CBbm12 == 1;
    const int every = row.CBbm14.value_or(1);
    // Tests whether the column has a value, not whether it is nonzero, so a weekly schedule with
    // mask 0 is still read as weekly. CBbm13 is not consulted.
    if (row.CBbm15) {
        v.frequency = 1;
        v.weeklyEvery = every;
        v.weekMask = *row.CBbm15;
    } else if (row.CBbm16) {
        v.frequency = 2;
        v.monthlyEvery = every;
        v.monthDay = *row.CBbm16;
    } else {
        v.frequency = 0;
        v.dailyEvery = every;
    }
    v.timeBegin = row.CBbm17;
    v.timeEnd = row.CBbm18;
    v.dateBegin = row.CBbm19;
    v.dateEnd = row.CBbm20;
    v.repeat = row.CBbm21 == 1;
    // Without repetition the count and unit keep the defaults of TimerValues, since writeTo stored
    // NULL for both.
    if (v.repeat) {
        v.repeatCount = row.CBbm22.value_or(1);
        v.repeatUnit = row.CBbm23.value_or(0);
    }
    return v;
}

void ErrFileValues::writeTo(BackupMachineRow &row) const
{
    row.CBbm24 = path;
    row.CBbm25 = deleteOld ? 1 : 0;
    // Age and unit are stored only together with the switch; readFrom ignores them when it is off.
    row.CBbm26 = deleteOld ? std::optional<int>(age) : std::nullopt;
    row.CBbm27 = deleteOld ? std::optional<int>(unit) : std::nullopt;
}

ErrFileValues ErrFileValues::readFrom(const BackupMachineRow &row)
{
    ErrFileValues v;
    v.path = row.CBbm24;
    v.deleteOld = row.CBbm25 == 1;
    if (v.deleteOld) {
        v.age = row.CBbm26.value_or(1);
        v.unit = row.CBbm27.value_or(0);
    }
    return v;
}

namespace BackupMachine {

std::optional<BackupMachineRow> readTaskRow(const QSqlDatabase &db, QSqlError *error)
{
    // Cleared at the start because an empty result has two causes: with no error set, there is
    // simply no task row.
    if (error)
        *error = QSqlError();
    QSqlQuery q(db);
    // If several task rows exist, the one with the largest key counts.
    if (!q.exec(u"SELECT * FROM CBbackupMachine WHERE CBbm33 = 1 ORDER BY CBbm01 DESC LIMIT 1"_s)) {
        if (error)
            *error = q.lastError();
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return BackupMachineRow::fromRecord(q.record());
}

bool insertRow(const QSqlDatabase &db, BackupMachineRow &row, QSqlError *error)
{
    QSqlQuery key(db);
    // An empty table gives key 1, and a largest key of 12 gives 13.
    if (!key.exec(u"SELECT COALESCE(MAX(CBbm01), 0) + 1 FROM CBbackupMachine"_s) || !key.next()) {
        if (error)
            *error = key.lastError();
        return false;
    }
    // Written into the caller's row, where SaveAgentSettings picks it up for the copy folders. It
    // is set before the insert, so it changes even if the insert then fails.
    row.CBbm01 = key.value(0).toInt();

    QStringList columns, marks;
    // Columns are matched to values by position only: the list below has to hold exactly these 34
    // values in number order, or data lands in the wrong column.
    for (int n = 1; n <= 34; ++n) {
        columns << u"CBbm%1"_s.arg(n, 2, 10, QChar(u'0'));
        marks << u"?"_s;
    }
    QSqlQuery q(db);
    q.prepare(u"INSERT INTO CBbackupMachine ("_s + columns.join(u", "_s) + u") VALUES ("_s
              + marks.join(u", "_s) + u")"_s);
    const QVariantList values = {
        row.CBbm01, bindable(row.CBbm02), bindable(row.CBbm03), bindable(row.CBbm04), row.CBbm05,
        row.CBbm06, bindable(row.CBbm07), bindable(row.CBbm08), bindable(row.CBbm09), row.CBbm10,
        bindable(row.CBbm11), row.CBbm12, row.CBbm13, bindable(row.CBbm14), bindable(row.CBbm15),
        bindable(row.CBbm16), bindable(row.CBbm17), bindable(row.CBbm18), bindable(row.CBbm19),
        bindable(row.CBbm20), row.CBbm21, bindable(row.CBbm22), bindable(row.CBbm23),
        bindable(row.CBbm24), row.CBbm25, bindable(row.CBbm26), bindable(row.CBbm27),
        row.CBbm28.isEmpty() ? nullText() : QVariant(row.CBbm28), row.CBbm29,
        row.CBbm30.isEmpty() ? nullText() : QVariant(row.CBbm30), row.CBbm31, bindable(row.CBbm32),
        row.CBbm33, row.CBbm34,
    };
    // The e-mail and computer texts, CBbm28 and CBbm30, are stored as NULL when empty, unlike the
    // other texts, which are stored as empty text.
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return false;
    }
    return true;
}

QString listQueryText(const QSqlDatabase &db)
{
    QStringList columns;
    // CBbm33 is left out of the columns because it is the filter; the caller has to bind its value
    // to the single placeholder.
    for (int n = 1; n <= 32; ++n)
        columns << u"m.CBbm%1"_s.arg(n, 2, 10, QChar(u'0'));
    columns << u"m.CBbm34"_s;
    // The server jobs' table exists only once server jobs are set up.
    bool jobs = false;
    QSqlQuery probe(db);
    // to_regclass gives NULL for a missing table instead of an error. Naming the table in the main
    // query without this test would make the whole listing fail. If the probe itself fails, jobs
    // stays false.
    if (probe.exec(u"SELECT to_regclass('msdb.sysjobs') IS NOT NULL"_s) && probe.next())
        jobs = probe.value(0).toBool();
    if (jobs) {
        // EXIST holds the job's name when a server job of that name is found, else '0'. The padded
        // name is trimmed for the comparison.
        return u"SELECT "_s + columns.join(u", "_s)
               + u", COALESCE((SELECT j.name::text FROM msdb.sysjobs j WHERE j.name = trim(m.CBbm02) LIMIT 1), '0') AS EXIST "
                 "FROM CBbackupMachine m WHERE m.CBbm33 = ? ORDER BY m.CBbm01"_s;
    }
    // Has the same columns in the same order as the query above, so the reader need not know which
    // one was used.
    return u"SELECT "_s + columns.join(u", "_s)
           + u", '0'::text AS EXIST FROM CBbackupMachine m WHERE m.CBbm33 = ? ORDER BY m.CBbm01"_s;
}

} // namespace BackupMachine
