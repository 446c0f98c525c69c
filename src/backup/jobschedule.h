#pragma once

#include <QDateTime>
#include <QList>

#include <optional>

// The schedule of a server backup job (a row of msdb.sysschedules) and when
// it is due, with the job agent's own rules. All of it is a pure function of
// the schedule and the times asked about; the runner's timer only wakes it.
//
// - daily (4): every freq_interval days, counted from active_start_date,
//   which is itself a run day;
// - weekly (8): the weekdays of the mask freq_interval (Sunday 1, Monday 2,
//   Tuesday 4, Wednesday 8, Thursday 16, Friday 32, Saturday 64) of every
//   freq_recurrence_factor-th week, weeks running Sunday to Saturday and
//   counted from the week that holds active_start_date;
// - monthly (16): day freq_interval of every freq_recurrence_factor-th month,
//   counted from the month of active_start_date; a month without that day
//   has no run;
// - within a run day: once at active_start_time (freq_subday_type 1), or
//   from active_start_time every freq_subday_interval minutes (4) or hours
//   (8) up to active_end_time; an end time before the start time lies on the
//   next day, so the runs go on through midnight;
// - never on a day before active_start_date or after active_end_date (the
//   runs after midnight belong to the day their window started on);
// - times are read on the local wall clock: a run time that the clock skips
//   (the spring change) is due at the first moment after the jump, and a
//   repeated hour (the autumn change) runs once, on its first pass.
struct JobSchedule
{
    bool enabled = true;
    int freqType = 4;
    int freqInterval = 1;
    int subdayType = 1;
    int subdayInterval = 0;
    int recurrenceFactor = 1;
    int activeStartDate = 19900101;  // YYYYMMDD
    int activeEndDate = 99991231;
    int activeStartTime = 0;         // HHMMSS
    int activeEndTime = 235959;
};

namespace JobScheduling {

enum FreqType { Daily = 4, Weekly = 8, Monthly = 16 };
enum SubdayType { Once = 1, Minutes = 4, Hours = 8 };

QDate dateOf(int yyyymmdd);
QTime timeOf(int hhmmss);
int dateNumber(const QDate &date);
int timeNumber(const QTime &time);

// The moment the local wall clock first reads `seconds` after the midnight
// that begins `day` (seconds may reach into the next days): a reading that
// the clock skips is met at the first moment after the jump, a reading that
// comes twice counts on its first pass.
QDateTime wallClockInstant(const QDate &day, qint64 seconds);
// The same for ascending readings of one day, each moment once (two
// readings in a skipped hour meet at the same moment).
QList<QDateTime> wallClockInstants(const QDate &day, const QList<qint64> &seconds);

// Whether the schedule has runs on this day (active dates included).
bool isRunDay(const JobSchedule &schedule, const QDate &day);
// The run times of a run day, in seconds from its midnight, in order; past
// 86400 for the runs after midnight of a window that ends the next day.
QList<qint64> runOffsets(const JobSchedule &schedule);
// The same as times of the day (those after midnight wrap).
QList<QTime> runTimes(const JobSchedule &schedule);
// The due times t with after < t <= upTo, in order; none for a disabled schedule.
QList<QDateTime> dueTimes(const JobSchedule &schedule, const QDateTime &after, const QDateTime &upTo);
// The first due time after the given time, looking at most horizonDays ahead.
std::optional<QDateTime> nextDue(const JobSchedule &schedule, const QDateTime &after,
                                 int horizonDays = 5 * 366);

} // namespace JobScheduling
