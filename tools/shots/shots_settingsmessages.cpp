// Every message box of the two backup settings windows (the scheduled backup
// and the server jobs), each with the text the window builds, on the whole
// screen: with --screen 1024x768 one sees that each fits a small screen.
#include "shots.h"

#include "backup/autobackupsettings.h"
#include "backup/backupagent.h"
#include "backup/backupmachine.h"
#include "base/centraldm.h"
#include "platform/serviceunit.h"
#include "platform/strmakejob.h"
#include "widgets/msgfm.h"
#include "widgets/yesnofm.h"

#include <QScreen>
#include <QSqlError>

using namespace Qt::StringLiterals;

namespace {

// The program as scripts/run builds it: a long path, as on a real machine.
const QString kProgram = u"/home/administrator/projects/varskad/build/src/varskad"_s;
// Stands in both no-service-manager boxes as the failure text handed to failureAdvice(), so those
// two boxes differ in their first sentence, their command line, and their caption and kind.
const QString kNoBus = u"Failed to connect to bus: No medium found"_s;

// The text is built when the shot is taken: texts of other files are not
// there yet while the shot table is made.
std::function<std::unique_ptr<QWidget>()> box(QString caption, std::function<QString()> text, int kind)
{
    // The closure keeps its own copies of the caption and of the text function. It runs long after
    // box() has returned, when a captured reference to either parameter would dangle.
    return [caption, text, kind] {
        auto fm = std::make_unique<TMsgFM>();
        fm->setMessage(caption, text(), kind);
        // The lambda declares no return type, so the conversion to the base class pointer is
        // spelled out here. The move passes ownership of the box to whoever asked for the shot.
        return std::unique_ptr<QWidget>(std::move(fm));
    };
}

// Takes the picture of the screen the widget is on, not of the widget alone: window id 0 tells
// grabWindow() to grab the entire screen. The box must therefore already be showing when this is
// called, and its size and place relative to the screen edges become part of the picture.
QPixmap wholeScreen(QWidget *widget)
{
    return widget->screen()->grabWindow(0);
}

// Gets the wording from TimerValues::refusal() itself, so a changed text shows up in the shot
// without an edit here. It starts from a named, enabled schedule beginning at 22:15:00 and lets
// the change spoil it; for example, setting timeBegin to 25:00:00 leaves the name in place and
// gives an hour past 23. Fields not set here keep the defaults of TimerValues, so a change that
// relies on one, such as dailyEvery = 2 with no start date, depends on those defaults.
QString refusal(const std::function<void(TimerValues &)> &change)
{
    TimerValues t;
    t.name = u"شبانه"_s;
    t.enabled = true;
    t.timeBegin = u"22:15:00"_s;
    change(t);
    return t.refusal();
}

// A yes/no question needs TYesNoFM, which box() does not build, so this shot has its own builder
// and is entered in the table directly, with wholeScreen given by hand.
std::unique_ptr<QWidget> deleteFolderQuestion()
{
    auto fm = std::make_unique<TYesNoFM>();
    fm->setQuestion(u"حذف آدرس"_s, u"آيا مايل به حذف آدرس انتخاب شده مي باشيد؟"_s);
    return fm;
}

// Fills in what the message shots have in common: no step to run on the finished widget (the empty
// fourth value) and wholeScreen as the way to take the picture. Only the text function is passed
// on here; nothing calls it yet.
Shot message(const QString &name, const QString &description, const QString &caption,
             std::function<QString()> text, int kind)
{
    return {name, description, box(caption, std::move(text), kind), {}, &wholeScreen};
}

// These captions must stay above the registrar. Constants of one source file are initialised from
// top to bottom, and the table below copies the captions while it is being built.
const QString kError = u"خطا"_s;
const QString kInfo = u"پيام"_s;

// The table is built during static initialisation, but its lambdas run only when a shot is taken,
// so they may use constants of other source files such as AutoBackupSettings::SavedText. Each
// lambda declares QString as its result, which turns a concatenation into a finished string before
// its temporaries go away. The last number is the kind given to setMessage(): in this table 1 goes
// with the error caption, 2 with the information caption and 0 with the single warning.
const ShotRegistrar registrar{
    // Both windows.
    message(u"settingsmsg_dberror"_s, u"settings windows: a database error"_s, kError,
            []() -> QString {
                // The error is made by hand, so no database is needed. The last argument is the
                // SQLSTATE: 55P03 is PostgreSQL's lock_not_available, which fits the lock timeout
                // in the message.
                return DbErrorText(QSqlError(u""_s, u"canceling statement due to lock timeout"_s,
                                             QSqlError::StatementError, u"55P03"_s));
            },
            1),
    message(u"settingsmsg_noschedule"_s, u"settings windows: no schedule set"_s, kError,
            []() -> QString { return refusal([](TimerValues &t) { t.name.clear(); t.timeBegin.clear(); }); }, 1),
    message(u"settingsmsg_nostart"_s, u"settings windows: no start time"_s, kError,
            []() -> QString { return refusal([](TimerValues &t) { t.timeBegin.clear(); }); }, 1),
    message(u"settingsmsg_badstart"_s, u"settings windows: a start time that is not a time"_s, kError,
            []() -> QString { return refusal([](TimerValues &t) { t.timeBegin = u"25:00:00"_s; }); }, 1),
    message(u"settingsmsg_endbeforestart"_s, u"settings windows: an end date before the start date"_s, kError,
            []() -> QString { return refusal([](TimerValues &t) { t.dateBegin = u"1405/09/27"_s; t.dateEnd = u"1229/06/14"_s; }); }, 1),
    message(u"settingsmsg_noweekday"_s, u"settings windows: weekly with no weekday"_s, kError,
            []() -> QString { return refusal([](TimerValues &t) { t.frequency = 1; t.weekMask = 0; }); }, 1),
    message(u"settingsmsg_nostartdate"_s, u"settings windows: every two days with no start date"_s, kError,
            []() -> QString { return refusal([](TimerValues &t) { t.dailyEvery = 2; }); }, 1),
    message(u"settingsmsg_email"_s, u"settings windows: notice dialog, an e-mail address without @"_s, kError,
            []() -> QString { return u"آدرس ايميل معتبر نمي باشد!"_s; }, 1),
    // The scheduled backup.
    message(u"settingsmsg_auto_extension"_s, u"scheduled backup: an extension refused"_s, kError,
            []() -> QString { return AutoBackupSettings::ExtensionRefused; }, 1),
    message(u"settingsmsg_auto_savefailed"_s, u"scheduled backup: the settings not saved"_s, kError,
            []() -> QString { return u"ساخت پشتيبان موفقيت آميز نبود!\n"_s + u"ERROR:  value too long for type character(30)"_s; }, 1),
    message(u"settingsmsg_auto_noservicemanager"_s,
            u"scheduled backup: saved, no service manager and no resident running"_s, kError,
            []() -> QString {
                // The first sentence says that the settings were saved but the service was not set
                // up; the advice follows on a new line. The command line is built from the long
                // kProgram path, so the box is tried with a path of realistic length.
                return u"تنظيمات پشتيبان ذخيره شد ولي سرويس ZOLTA تنظيم نشد."_s + u"\n"_s
                       + ServiceUnit::failureAdvice(kNoBus,
                                                    ServiceUnit::commandLine(kProgram, u"RUN ZOLTA AUTO BACKUP"_s));
            },
            1),
    message(u"settingsmsg_auto_saved"_s, u"scheduled backup: saved, the service enabled"_s, kInfo,
            []() -> QString { return AutoBackupSettings::SavedText + u"\n"_s + AutoBackupSettings::ServiceEnabledText; }, 2),
    message(u"settingsmsg_auto_savedoff"_s, u"scheduled backup: saved with the schedule off"_s, kInfo,
            []() -> QString { return AutoBackupSettings::SavedText; }, 2),
    message(u"settingsmsg_auto_residentrunning"_s, u"scheduled backup: saved, the resident already running"_s,
            kInfo, []() -> QString { return AutoBackupSettings::SavedText + u"\n"_s + AutoBackupSettings::ResidentRunningText; }, 2),
    // The server jobs.
    message(u"settingsmsg_agent_noname"_s, u"server jobs: no job name"_s, kError, []() -> QString { return u"نام پشتيبان را مشخص كنيد."_s; }, 1),
    message(u"settingsmsg_agent_nodatabase"_s, u"server jobs: no database"_s, kError,
            []() -> QString { return u"نام بانك اطلاعاتي را مشخص كنيد."_s; }, 1),
    message(u"settingsmsg_agent_logbackup"_s, u"server jobs: a transaction-log backup refused"_s, kError,
            []() -> QString { return StrMakeJob::logBackupRefusedText(); }, 1),
    message(u"settingsmsg_agent_notsaved"_s, u"server jobs: the job not saved"_s, kError,
            []() -> QString { return u"ساخت پشتيبان موفقيت آميز نبود."_s; }, 1),
    message(u"settingsmsg_agent_notcreated"_s, u"server jobs: the job not created"_s, kError,
            []() -> QString { return u"ساخت پشتيبان موفقيت آميز نبود!\n"_s + u"a schedule of that name belongs to another job"_s; }, 1),
    message(u"settingsmsg_agent_saved"_s, u"server jobs: saved, the runner's unit enabled"_s, kInfo,
            []() -> QString { return BackupAgent::JobSavedText + u'\n' + BackupAgent::RunnerEnabledText; }, 2),
    message(u"settingsmsg_agent_runnerrunning"_s, u"server jobs: saved, a runner already running"_s, kInfo,
            []() -> QString { return BackupAgent::JobSavedText + u'\n' + BackupAgent::RunnerRunningText; }, 2),
    message(u"settingsmsg_agent_noservicemanager"_s,
            u"server jobs: saved, no service manager and no runner running"_s, u"هشدار"_s,
            []() -> QString {
                // Built like the box of the scheduled backup above, but with the command line of
                // the job runner. It is shown as a warning of kind 0, where the other is an error
                // of kind 1.
                return u"كار پشتيبان ذخيره شد، ولي اجراي خودكار كارهاي پشتيبان فعال نشد."_s + u'\n'
                       + ServiceUnit::failureAdvice(kNoBus, ServiceUnit::commandLine(kProgram, u"ZOLTA JOB AGENT"_s));
            },
            0),
    {u"settingsmsg_agent_deletefolder"_s, u"server jobs: removing a copy folder"_s, &deleteFolderQuestion, {},
     &wholeScreen},
};

} // namespace
