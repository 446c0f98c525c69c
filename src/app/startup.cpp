#include "app/startup.h"

#include "widgets/appfont.h"
#include "widgets/programstyle.h"
#include "widgets/qttranslations.h"
#include "widgets/guimessenger.h"
#include "app/loadfm.h"
#include "app/mainfm.h"
#include "widgets/programicon.h"
#include "app/toolwindows.h"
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
#include <dlfcn.h>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kAlreadyRunning = u"برنامه در حال اجرا مي باشد!"_s;

// Whether the X display that DISPLAY names can be opened: QApplication aborts
// on one that cannot. The X client library is loaded only for this question.
bool XDisplayOpens()
{
    void *xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb)
        return true; // no way to ask: the variable decides, as before
    using Connect = void *(*)(const char *, int *);
    using HasError = int (*)(void *);
    using Disconnect = void (*)(void *);
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool opens = true;
    if (connect && hasError && disconnect) {
        void *connection = connect(nullptr, nullptr);
        opens = connection && hasError(connection) == 0;
        if (connection)
            disconnect(connection);
    }
    dlclose(xcb);
    return opens;
}

// QApplication aborts without a display: the modes with windows check first.
// A display that cannot be opened is no display.
bool HasDisplay()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(u':', 0, 0);
    static const QStringList headless = {u"offscreen"_s, u"minimal"_s, u"vnc"_s, u"linuxfb"_s,
                                         u"eglfs"_s, u"vkkhrdisplay"_s};
    if (headless.contains(platform))
        return true;
    if (platform == u"wayland"_s)
        return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (platform != u"xcb"_s && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") && XDisplayOpens();
}

// The silent login's password is an argument because its callers pass it so;
// it is blanked in the process's own argument memory, so that process lists
// do not show it.
void HideArgument(char *argument)
{
    if (argument)
        std::memset(argument, 'x', std::strlen(argument));
}

void ApplyApplicationLook(QApplication &app)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    InstallQtTranslations(app);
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

int RefuseSecondStart(int &argc, char **argv)
{
    // Whoever started it may not see the box: say it where a log can.
    SystemLog::error(u"خطا: "_s + kAlreadyRunning);
    if (!HasDisplay())
        return ExitCode::AlreadyRunning;
    QApplication app(argc, argv);
    ApplyApplicationLook(app);
    GuiMessenger messenger;
    messenger.showMsg(u"خطا"_s, kAlreadyRunning, Msg::Information);
    return ExitCode::AlreadyRunning;
}

// A start that cannot go on safely: logged always, shown only to a start that
// has a user in front of it.
int RefuseStart(int &argc, char **argv, const StartOptions &options, const QString &message)
{
    SystemLog::error(u"خطا: "_s + message);
    const bool withWindow = options.mode == StartOptions::Mode::Interactive
                            || options.mode == StartOptions::Mode::SilentLogin;
    if (!withWindow || !HasDisplay())
        return ExitCode::ConfigError;
    QApplication app(argc, argv);
    ApplyApplicationLook(app);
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

int RunRelaunch(int &argc, char **argv, InstanceLock &lock)
{
    QCoreApplication app(argc, argv);
    LogMessenger messenger;
    // The resident instance is the one that keeps the lock.
    lock.release();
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
    // The resident backup instance also runs where no session shows it (a
    // service started at boot): it then has no window and no icon, and no
    // modal message that nobody could answer: it logs and goes on.
    bool headless = !HasDisplay() && options.mode == StartOptions::Mode::AutoBackup;
    if (headless)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!HasDisplay()) {
        SystemLog::error(u"no display: this mode shows windows (set DISPLAY or WAYLAND_DISPLAY)"_s);
        return ExitCode::NoDisplay;
    }
    QApplication app(argc, argv);
    ApplyApplicationLook(app);
    // A resident with a display shows itself only by its icon. Without a
    // notification area it has neither icon nor window, so it runs as the
    // resident without a display does: a lock of its own, so that the user
    // can still start the program, and the log.
    std::optional<InstanceLock> residentLock;
    if (options.mode == StartOptions::Mode::AutoBackup && !headless) {
        const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
        residentLock.emplace(tray ? InstanceLock::defaultName() : InstanceLock::defaultName() + u"-resident"_s);
        const InstanceLock::State state = residentLock->tryAcquire();
        if (!tray) {
            headless = true;
            SystemLog::info(u"ZOLTA AUTO BACKUP: no notification area: running without an icon"_s);
            if (state == InstanceLock::State::HeldByOther) {
                SystemLog::info(u"ZOLTA AUTO BACKUP: a resident instance without an icon already runs"_s);
                return ExitCode::AlreadyRunning;
            }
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

    // A resident without a display (started at boot) keeps a lock of its own:
    // it never refuses an interactive start, only a second such resident. One
    // with a display chooses its lock once it knows whether it has an icon.
    const bool residentWithDisplay = options.mode == StartOptions::Mode::AutoBackup && HasDisplay();
    const bool headlessResident = options.mode == StartOptions::Mode::AutoBackup && !residentWithDisplay;
    InstanceLock lock(headlessResident ? InstanceLock::defaultName() + u"-resident"_s : InstanceLock::defaultName());
    const InstanceLock::State state =
        residentWithDisplay ? InstanceLock::State::Owned : lock.tryAcquire();
    if (state == InstanceLock::State::HeldByOther && headlessResident) {
        SystemLog::info(u"ZOLTA AUTO BACKUP: a resident instance without a display already runs"_s);
        return ExitCode::AlreadyRunning;
    }
    if (state == InstanceLock::State::HeldByOther && options.interactiveForLock)
        return RefuseSecondStart(argc, argv);
    // Without a lock in a folder only this account controls the rule would be
    // off: the starts that it guards are refused. "Zip_File" and the
    // relaunch only pass it on.
    if (state == InstanceLock::State::Unavailable) {
        if (options.mode != StartOptions::Mode::ZipFile && options.mode != StartOptions::Mode::RunAutoBackup)
            return RefuseStart(argc, argv, options,
                               u"قفل اجراي يك نسخه از برنامه در پوشه اي كه فقط اين حساب بتواند آن را تغيير دهد "
                               "ساخته نشد و برنامه شروع نمي شود: %1"_s.arg(LeftToRight(lock.errorText())));
        SystemLog::warning(u"single-instance lock: "_s + lock.errorText());
    }

    switch (options.mode) {
    case StartOptions::Mode::ZipFile:
        return RunZipFile(argc, argv, options);
    case StartOptions::Mode::RunAutoBackup:
        return RunRelaunch(argc, argv, lock);
    default:
        return RunWithWindows(argc, argv, options);
    }
}
