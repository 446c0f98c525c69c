#pragma once

#include "backup/backupmachine.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// When the scheduled backup runs: a pure function of the task row, the time
// and the last run on this machine. Timers only wake it.
namespace BackupSchedule {

// Whether today (a Gregorian date) is a backup day by the frequency of the
// row: every N days from the start date (the start date itself is not one),
// every N weeks (Monday to Sunday) on the ticked weekdays, or every N months
// on one day of the Persian month. Counts run on real days across month and
// year ends.
bool IsBackupDue(const BackupMachineRow &row, const QDate &today);

// The repeat interval in milliseconds (CBbm22 minutes or hours); 0 when the
// row does not repeat.
qint64 RepeatIntervalMs(const BackupMachineRow &row);

struct Decision
{
    enum class State {
        Idle,      // nothing today: not this machine, off, outside the dates, not a
                   // backup day, or today's runs are over
        Waiting,   // the next start of today is still ahead
        RunNow,    // a start has been met and has not run yet
    };
    State state = State::Idle;
    // Closing the main window ends the program only while nothing of today is pending.
    bool closeAllowed = true;
    QDateTime nextStart;   // Waiting and RunNow: the start that is (or was) met
    QString reason;        // for the log
};

// The decision at `now` (local time). lastRun: when the schedule last ran on
// this machine (invalid: never). A start is met when now is at or past it,
// still within its window and not run yet, so a late tick still runs it.
// Without repetition there is one start a day, the start time, and its window
// is the rest of the day (the end time plays no part); with it, the start
// time and every interval after it up to the end time, and an end time before
// the start time ends the next day. Times count in whole seconds. A row
// without a start time never runs. Times are read on the local wall clock: a
// start that the clock skips is met at the first moment after the jump, and
// a repeated hour runs once. An empty end date means no end. A last run
// later than now (a clock that was set ahead and then corrected) counts as
// no run. recordedStarts: the starts whose runs are recorded (by their due
// instant); each of them counts as run whatever the clock says now, so a
// clock set back never runs a start again.
Decision Evaluate(const std::optional<BackupMachineRow> &row, bool thisIsTheServer,
                  const QDateTime &now, const QDateTime &lastRun,
                  const QList<QDateTime> &recordedStarts = {});

} // namespace BackupSchedule
