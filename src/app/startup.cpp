#include "app/startup.h"

#include "widgets/appfont.h"
#include "widgets/programstyle.h"
#include "widgets/qttranslations.h"
#include "widgets/guimessenger.h"
#include "app/loadfm.h"
#include "app/mainfm.h"
#include "widgets/programicon.h"
#include "app/toolwindows.h"
#include "app/windowapplication.h"
#include "app/autobackupwiring.h"
#include "platform/instancelock.h"
#include "platform/persiantext.h"
#include "platform/keyboardlayout.h"
#include "platform/processrunner.h"
#include "platform/systemlog.h"
#include "base/appterminate.h"
#include "base/centraldm.h"
#include "base/configfiles.h"
#include "app/exitcodes.h"
#include "base/logmessenger.h"
#include "app/startmodes.h"
#include "app/startoptions.h"
#include "backup/jobrunner.h"
#include "platform/clock.h"
#include "users/gui/passwordfm.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolTip>

#include <cstring>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kAlreadyRunning = u"برنامه در حال اجرا مي باشد!"_s;

// The silent login's password is an argument because its callers pass it so;
// it is blanked in the process's own argument memory, so that process lists
// do not show it.
void HideArgument(char *argument)
{
    if (argument)
        std::memset(argument, 'x', std::strlen(argument));
}

// The interactive start gives the program its icon once the splash is up:
// the splash, which no taskbar shows, is not made to carry every size of it.
void ApplyApplicationLook(QApplication &app, bool withIcon = true)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    InstallQtTranslations(app);
    if (withIcon)
        QApplication::setWindowIcon(ProgramIcon());
    app.setQuitOnLastWindowClosed(false);
    // The title the desktop shows for the program (its taskbar entry).
    QGuiApplication::setApplicationDisplayName(u"ورسكاد "_s);
    ApplyProgramFont(app);
    ApplyProgramStyle(app);
    // Every hint of the program is yellow.
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, QColor(255, 255, 0));
    tips.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(tips);
}

QString LockUnavailableMessage(const InstanceLock &lock)
{
    return u"قفل اجراي يك نسخه از برنامه در پوشه اي كه فقط اين حساب بتواند آن را تغيير دهد "
           "ساخته نشد و برنامه شروع نمي شود: %1"_s.arg(LeftToRight(lock.errorText()));
}

// The refusal names the process that holds the lock, so that the user can
// find the window that runs, or the process that keeps it.
int RefuseSecondStart(int &argc, char **argv, qint64 holder)
{
    QString message = kAlreadyRunning;
    if (holder > 0)
        message += u"\nشماره پردازش: %1"_s.arg(holder);
    // Whoever started it may not see the box: say it where a log can.
    SystemLog::error(u"خطا: "_s + message);
    const WindowApplication made = MakeWindowApplication(argc, argv);
    if (!made.onDisplay)
        return ExitCode::AlreadyRunning;
    ApplyApplicationLook(*made.app);
    GuiMessenger messenger;
    messenger.showMsg(u"خطا"_s, message, Msg::Information);
    return ExitCode::AlreadyRunning;
}

// A start that cannot go on safely: logged always, shown only to a start that
// has a user in front of it.
int RefuseStart(int &argc, char **argv, const StartOptions &options, const QString &message)
{
    SystemLog::error(u"خطا: "_s + message);
    const bool withWindow = options.mode == StartOptions::Mode::Interactive
                            || options.mode == StartOptions::Mode::SilentLogin;
    if (!withWindow)
        return ExitCode::ConfigError;
    const WindowApplication made = MakeWindowApplication(argc, argv);
    if (!made.onDisplay)
        return ExitCode::ConfigError;
    ApplyApplicationLook(*made.app);
    GuiMessenger messenger;
    messenger.showMsg(u"خطا"_s, message, Msg::Error);
    return ExitCode::ConfigError;
}

int RunZipFile(int &argc, char **argv, const StartOptions &options)
{
    QCoreApplication app(argc, argv);
    LogMessenger messenger;
    const int status = RunZipFileMode(options, ProgramFolder(), messenger);
    delete CentralDm;
    return status;
}

// The server backup jobs' runner: headless, until the service manager ends it.
int RunJobAgent(int &argc, char **argv)
{
    QCoreApplication app(argc, argv);
    LogMessenger messenger;
    const QString appPath = ProgramFolder();
    // A server that is not up yet is waited for: the runner tries it at every
    // minute, from its own start on, so a job that falls due meanwhile runs
    // once the server answers. Only a program folder that names no server ends it.
    if (!ConnectWithoutLogin(appPath, messenger) && CentralDm->connectionParams().database.isEmpty()) {
        delete CentralDm;
        CentralDm = nullptr;
        return ExitCode::ConfigError;
    }
    int status = ExitCode::Ok;
    {
        JobRunner runner(CentralDm->connectionParams(), appPath,
                         QCoreApplication::applicationFilePath(), SystemClock::instance(),
                         SystemProcessRunner::instance());
        SystemLog::info(u"job runner started"_s);
        runner.start();
        status = QCoreApplication::exec();
    }
    delete CentralDm;
    CentralDm = nullptr;
    return status;
}

int RunRelaunch(int &argc, char **argv)
{
    QCoreApplication app(argc, argv);
    LogMessenger messenger;
    return RelaunchResident(QCoreApplication::applicationFilePath(), ProgramFolder(),
                            SystemProcessRunner::instance(), messenger);
}

int RunResident(TMainFm &mainFm, Messenger &messenger, const QString &appPath)
{
    ConnectUnattended(appPath, messenger);
    if (TerminateRequested())
        return ExitCode::ConfigError;
    mainFm.PrepareResident();
    mainFm.ScheduleAutoBackup();
    SelectKeyboardLayout();
    if (TerminateRequested())
        return ExitCode::Ok;
    return QApplication::exec();
}

// The splash and the login of the start without arguments; false, with the
// status to end with, when the login was cancelled.
bool InteractiveLogin(Messenger &messenger, const QString &appPath, int &status)
{
    auto *splash = new TLoadFm;
    splash->showAndPaint();
    QApplication::setWindowIcon(ProgramIcon());
    const bool loggedIn = LoginDialog(messenger, appPath);
    splash->close();
    if (!loggedIn)
        status = TerminateRequested() ? ExitCode::ConfigError : ExitCode::Ok;
    return loggedIn;
}

int RunInteractive(TMainFm &mainFm)
{
    SelectKeyboardLayout();
    QTimer::singleShot(0, &mainFm, &TMainFm::ShowByProgram);
    if (TerminateRequested())
        return ExitCode::Ok;
    return QApplication::exec();
}

int RunSilentLogin(TMainFm &mainFm, Messenger &messenger, const QString &appPath,
                   const StartOptions &options)
{
    if (!AutoLogin(messenger, appPath, options.loginId, options.password)) {
        SystemLog::error(u"the silent login of \""_s + options.loginId + u"\" was refused"_s);
        return ExitCode::LoginRefused;
    }
    mainFm.setSilentStart(options.menuTag, options.closeAfterMenu);
    SelectKeyboardLayout();
    QTimer::singleShot(0, &mainFm, &TMainFm::ShowByProgram);
    if (TerminateRequested())
        return ExitCode::Ok;
    return QApplication::exec();
}

int RunWithWindows(int &argc, char **argv, const StartOptions &options)
{
    const WindowApplication made = MakeWindowApplication(argc, argv);
    const bool resident = options.mode == StartOptions::Mode::AutoBackup;
    if (!made.onDisplay && !resident) {
        SystemLog::error(u"no display: this mode shows windows (set DISPLAY or WAYLAND_DISPLAY)"_s);
        return ExitCode::NoDisplay;
    }
    // The resident backup instance also runs where no session shows it (a
    // service started at boot): it then has no window and no icon, and no
    // modal message that nobody could answer: it logs and goes on.
    bool headless = !made.onDisplay;
    ApplyApplicationLook(*made.app, options.mode != StartOptions::Mode::Interactive);
    // A resident shows itself only by its icon, and then is the instance the
    // user reaches. Without a display or a notification area it has neither
    // icon nor window: a lock of its own, so that the user can still start
    // the program (only a second such resident is refused), and the log.
    std::optional<InstanceLock> residentLock;
    if (resident) {
        const bool tray = !headless && QSystemTrayIcon::isSystemTrayAvailable();
        residentLock.emplace(tray ? InstanceLock::defaultName() : InstanceLock::defaultName() + u"-resident"_s);
        const InstanceLock::State state = residentLock->tryAcquire();
        if (!tray) {
            if (!headless)
                SystemLog::info(u"ZOLTA AUTO BACKUP: no notification area: running without an icon"_s);
            if (state == InstanceLock::State::HeldByOther) {
                SystemLog::info(headless ? u"ZOLTA AUTO BACKUP: a resident instance without a display already runs"_s
                                          : u"ZOLTA AUTO BACKUP: a resident instance without an icon already runs"_s);
                return ExitCode::AlreadyRunning;
            }
            // Without a display nobody would see the rule broken: as the
            // interactive starts, it does not run without its lock.
            if (state == InstanceLock::State::Unavailable && headless) {
                SystemLog::error(u"خطا: "_s + LockUnavailableMessage(*residentLock));
                return ExitCode::ConfigError;
            }
            headless = true;
        }
        if (state == InstanceLock::State::Unavailable)
            SystemLog::warning(u"single-instance lock: "_s + residentLock->errorText());
    }
    GuiMessenger shown;
    LogMessenger logged;
    Messenger &messenger = headless ? static_cast<Messenger &>(logged) : shown;
    const QString appPath = ProgramFolder();
    int status = ExitCode::Ok;
    // The login shows nothing of the main window: the window is made once
    // the login has succeeded, so the login does not wait for it.
    if (options.mode == StartOptions::Mode::Interactive && !InteractiveLogin(messenger, appPath, status)) {
        delete CentralDm;
        return status;
    }
    {
        TMainFm mainFm(messenger, SystemProcessRunner::instance());
        RegisterToolWindows(mainFm);
        AttachAutoBackupEngine(mainFm, SystemProcessRunner::instance(),
                               options.mode == StartOptions::Mode::AutoBackup);
        mainFm.setLoginHandler([&messenger, appPath] { return LoginDialog(messenger, appPath); });
        switch (options.mode) {
        case StartOptions::Mode::AutoBackup:
            status = RunResident(mainFm, messenger, appPath);
            break;
        case StartOptions::Mode::SilentLogin:
            status = RunSilentLogin(mainFm, messenger, appPath, options);
            break;
        default:
            status = RunInteractive(mainFm);
            break;
        }
    }
    // The connection goes before the application that loaded its driver.
    delete CentralDm;
    return status;
}

} // namespace

int RunProgram(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const StartOptions options = ParseStartOptions(arguments);
    if (options.mode == StartOptions::Mode::Unknown)
        return ExitCode::BadArguments;
    if (options.mode == StartOptions::Mode::SilentLogin)
        HideArgument(argv[2]);

    // Before any application object: the folder of the program's own file.
    // Files beside the program that another user could change decide the
    // server and the login: no mode runs on them.
    const QString loose =
        LooseProgramFile(QFileInfo(QFile::symLinkTarget(u"/proc/self/exe"_s)).absolutePath());
    if (!loose.isEmpty())
        return RefuseStart(argc, argv, options, LooseProgramFileMessage(loose));

    // The job runner runs for as long as the session: holding the
    // single-instance lock would refuse every interactive start.
    if (options.mode == StartOptions::Mode::JobAgent)
        return RunJobAgent(argc, argv);

    // The resident chooses its lock once it knows whether it has a display
    // and an icon. The relaunch only starts the resident: it takes no lock,
    // so that a window started beside it is never refused.
    std::optional<InstanceLock> lock;
    if (options.mode != StartOptions::Mode::AutoBackup && options.mode != StartOptions::Mode::RunAutoBackup)
        lock.emplace();
    const InstanceLock::State state = lock ? lock->tryAcquire() : InstanceLock::State::Owned;
    if (state == InstanceLock::State::HeldByOther && options.interactiveForLock)
        return RefuseSecondStart(argc, argv, lock->ownerPid());
    // Without a lock in a folder only this account controls the rule would be
    // off: the starts that it guards are refused. "Zip_File" only passes it on.
    if (state == InstanceLock::State::Unavailable) {
        if (options.mode != StartOptions::Mode::ZipFile)
            return RefuseStart(argc, argv, options, LockUnavailableMessage(*lock));
        SystemLog::warning(u"single-instance lock: "_s + lock->errorText());
    }

    switch (options.mode) {
    case StartOptions::Mode::ZipFile:
        return RunZipFile(argc, argv, options);
    case StartOptions::Mode::RunAutoBackup:
        return RunRelaunch(argc, argv);
    default:
        return RunWithWindows(argc, argv, options);
    }
}
