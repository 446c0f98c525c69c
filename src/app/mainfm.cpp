/*
 * Runs the main window, its notification-area icon and the timers used by the scheduled backup.
 * Menu items and buttons go through runTool, which checks the user's rights, and then mostly
 * through runCommand, which calls the opener plugged in for that command. ShowByProgram leads to
 * RunShowSteps, which reloads settings, host name and rights and has the schedule evaluated. That
 * evaluation sets m_closeAllowed, on which closeEvent bases its choice between ending the program
 * and keeping it running. Openers and handlers have to be plugged in before the step that uses
 * them, since an absent one is skipped or replaced by a simple fallback.
 */
#include "app/mainfm.h"
#include "ui_mainfm.h"

#include "widgets/programicon.h"
#include "widgets/waitfm.h"
#include "platform/hostname.h"
#include "platform/processrunner.h"
#include "platform/systemlog.h"
#include "base/appterminate.h"
#include "base/centraldm.h"
#include "base/configfiles.h"
#include "base/curuser.h"
#include "base/installsettings.h"
#include "base/messenger.h"
#include "users/login.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kError = u"خطا"_s;

} // namespace

TMainFm::TMainFm(Messenger &messenger, ProcessRunner &runner, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                              | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TMainFm>())
    , m_messenger(messenger)
    , m_runner(runner)
    , m_hostLookup(&LookUpOfficialHostName)
{
    ui->setupUi(this);
    setWindowIcon(ProgramIcon());

    QFont menuFont = ui->MainMenu1->font();
    menuFont.setPointSize(10);
    ui->MainMenu1->setFont(menuFont);
    for (QMenu *menu : findChildren<QMenu *>())
        menu->setFont(menuFont);

    // A tool button takes its text, icon and enabled state from its default action, so
    // ApplyMenuRights only has to switch the action. The icons set below reach the buttons the
    // same way.
    ui->DefUsersSpeedButton->setDefaultAction(ui->DefUserAction);
    ui->NewDorehSpeedButton->setDefaultAction(ui->NewDorehAction);
    ui->HefazatSpeedButton->setDefaultAction(ui->HefazatAction);
    ui->BtnExitProgram->setDefaultAction(ui->ExitProgram);
    ui->DefUserAction->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView, nullptr, this));
    ui->NewDorehAction->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder, nullptr, this));
    ui->HefazatAction->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton, nullptr, this));
    ui->ExitProgram->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton, nullptr, this));
    // The shortcut works from the window even though the action sits on a button.
    addAction(ui->ExitProgram);

    m_tray = new QSystemTrayIcon(ProgramIcon(), this);
    m_tray->setObjectName(u"TrayNotifyIcon1"_s);
    m_tray->setToolTip(u"ورسكاد"_s);
    m_tray->setContextMenu(ui->PopupMenu1);
    m_tray->hide();
    connect(m_tray, &QSystemTrayIcon::activated, this, &TMainFm::onTrayActivated);

    m_iconTimer = new QTimer(this);
    m_iconTimer->setObjectName(u"TIMIcon"_s);
    m_iconTimer->setInterval(5000);
    connect(m_iconTimer, &QTimer::timeout, this, &TMainFm::checkTaskbar);
    m_iconTimer->start();
    // This timer and the backup timer are only created here, not started: the schedule's handler
    // gets them through TMHourCheck() and TIMBackup().
    m_hourCheck = new QTimer(this);
    m_hourCheck->setObjectName(u"TMHourCheck"_s);
    m_hourCheck->setInterval(1000);
    m_backupTimer = new QTimer(this);
    m_backupTimer->setObjectName(u"TIMBackup"_s);
    m_backupTimer->setInterval(1000);

    setupCommands();
    // No export rule can be plugged in yet, so this first pass works without one; RunShowSteps
    // repeats it with the user's rights loaded.
    ApplyMenuRights();
    ui->CentralWidget->adjustSize();
    setFixedSize(sizeHint());
}

TMainFm::~TMainFm() = default;

void TMainFm::setupCommands()
{
    const struct
    {
        QAction *item;
        int tool;
    } tools[] = {
        {ui->DefUserMenu, 1},       {ui->NewDorehMenu, 2},          {ui->HefazatMenu, 3},
        {ui->BackupMenu, 4},        {ui->RestoreMenu, 5},           {ui->ReindexMenu, 6},
        {ui->BackupAgentMenu, 7},   {ui->BackupAutoMenu, 8},        {ui->ManageServerMenu, 9},
        {ui->UpdateTablesMenu, 10}, {ui->UpdateTablesEdariMenu, 11}, {ui->UpdateMenuesMenu, 12},
    };
    for (const auto &entry : tools) {
        // Copied out of the entry because the lambda outlives the local table. The same holds for
        // the second loop.
        const int tool = entry.tool;
        connect(entry.item, &QAction::triggered, this, [this, tool] { runTool(tool); });
    }
    const struct
    {
        QAction *action;
        int tool;
        bool button;
    } actions[] = {
        {ui->DefUserAction, 1, true}, {ui->NewDorehAction, 2, true}, {ui->HefazatAction, 3, true},
        {ui->BackupAction, 4, false}, {ui->RestoreAction, 5, false}, {ui->ReindexAction, 6, false},
    };
    for (const auto &entry : actions) {
        const int tool = entry.tool;
        const bool button = entry.button;
        connect(entry.action, &QAction::triggered, this, [this, tool, button] { runTool(tool, button); });
    }
    connect(ui->N16, &QAction::triggered, this, [this] { runCommand(MainCommand::TransferDataMali); });
    connect(ui->N17, &QAction::triggered, this, [this] { runCommand(MainCommand::TransferDataSala); });
    connect(ui->N8, &QAction::triggered, this, [this] { runCommand(MainCommand::About); });
    connect(ui->N9, &QAction::triggered, ui->ExitProgram, &QAction::trigger);
    // This exit only closes the window, so closeEvent still decides whether the program ends. N12
    // below goes to askExit, which does not pass through closeEvent.
    connect(ui->ExitProgram, &QAction::triggered, this, &QWidget::close);

    connect(ui->N14, &QAction::triggered, this, &TMainFm::loginFromTray);
    connect(ui->MenuItem1, &QAction::triggered, this, &TMainFm::showStatusWindow);
    connect(ui->N12, &QAction::triggered, this, &TMainFm::askExit);
}

void TMainFm::setScheduleAutoBackupHandler(ScheduleAutoBackupHandler handler)
{
    m_schedule = std::move(handler);
}

void TMainFm::ScheduleAutoBackup()
{
    if (m_schedule) {
        m_schedule(*this);
        return;
    }
    // No engine: nothing is pending, so closing ends the program.
    m_closeAllowed = true;
}

void TMainFm::setWindowOpener(MainCommand command, WindowOpener opener)
{
    // A second opener for the same command replaces the first.
    m_openers.insert(int(command), std::move(opener));
}

void TMainFm::setSilentStart(int menuTag, bool closeAfterMenu)
{
    // Has to be called before the first ShowByProgram, whose show steps open the tag once. Calling
    // it again arms the tag anew.
    m_silentStart = true;
    m_silentMenuDone = false;
    m_menuTag = menuTag;
    m_closeAfterMenu = closeAfterMenu;
}

void TMainFm::ShowByProgram()
{
    // A minimised window still counts as visible, so only a hidden one is centred and a minimised
    // one returns to its old place.
    if (!isVisible()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    showNormal();
    raise();
    activateWindow();
    RunShowSteps();
}

// The order matters: ApplyMenuRights reads the customer profile stored first and the rights loaded
// just before it, and the schedule's handler uses the host name found here. The command-line tag
// comes last because it is checked against the finished rights.
void TMainFm::RunShowSteps()
{
    const InstallSettings settings(CurUser.AppPath);
    ShownInstallation &installation = CurInstallation();
    installation.CustomerProfile = settings.customerProfile();
    installation.DecimalAmounts = settings.decimalAmounts();
    installation.BackupWithPassword = settings.backupWithPassword();

    QString host;
    if (m_hostLookup(&host)) {
        m_hostName = host;
    } else {
        m_messenger.showMsg(kError, u"تنظيمات شبكه صحيح نمي باشد، با شركت سورنك تماس حاصل نماييد."_s,
                            Msg::Information);
        RequestTerminate();
    }

    if (CentralDm) {
        // A flag of 1 shows the icon and another value hides it; when no flag could be read, the
        // icon stays as it is.
        if (const std::optional<int> flag = ReadBackupIconFlag(CentralDm->CentralAdoConnection()))
            m_tray->setVisible(*flag == 1);
    }
    // Cleared before ScheduleAutoBackup, which sets it again when closing may end the program; a
    // value left from an earlier login would otherwise survive until then.
    m_closeAllowed = false;
    LoadUserRights();
    ApplyMenuRights();
    ScheduleAutoBackup();

    // The command-line tag belongs to the start, not to later logins.
    if (m_silentStart && !m_silentMenuDone) {
        // Marked done before the tag is opened, so that another pass through these steps while the
        // tool is still open does not open it a second time.
        m_silentMenuDone = true;
        OpenMenuByTag(m_menuTag);
    }
}

void TMainFm::LoadUserRights()
{
    QList<TCentralDm::UserToolRow> rows;
    // Without a data module the rights are still worked out, from an empty list, so those of a
    // previous user are not simply left standing.
    if (CentralDm)
        rows = CentralDm->UserToolTB(CurUser.UserCode);
    ::LoadUserRights(rows, CurUser);
}

void TMainFm::ApplyMenuRights()
{
    const int profile = CurInstallation().CustomerProfile;
    // The rule is tested before it is called because calling an empty std::function throws.
    m_rights = ::ApplyMenuRights(CurUser, m_exportRule && m_exportRule(profile));

    // The order is the tool number less one: tool 4, the backup, is items[3]. A new entry has to
    // keep this in step with the numbers in setupCommands.
    QAction *const items[MainMenu::ToolCount] = {
        ui->DefUserMenu,  ui->NewDorehMenu,    ui->HefazatMenu,    ui->BackupMenu,
        ui->RestoreMenu,  ui->ReindexMenu,     ui->BackupAgentMenu, ui->BackupAutoMenu,
        ui->ManageServerMenu, ui->UpdateTablesMenu, ui->UpdateTablesEdariMenu, ui->UpdateMenuesMenu,
    };
    for (int tool = 1; tool <= MainMenu::ToolCount; ++tool)
        items[tool - 1]->setEnabled(m_rights.enabled(tool));
    // The buttons of tools 1 to 3 follow their actions; the other actions
    // never run a command the menu would refuse.
    ui->DefUserAction->setEnabled(m_rights.enabled(1));
    ui->NewDorehAction->setEnabled(m_rights.enabled(2));
    ui->HefazatAction->setEnabled(m_rights.enabled(3));
    ui->BackupAction->setEnabled(m_rights.enabled(4));
    ui->RestoreAction->setEnabled(m_rights.enabled(5));
    ui->ReindexAction->setEnabled(m_rights.enabled(6));
    // menuAction() is the submenu's entry in its parent menu, so hiding it removes the whole
    // submenu.
    ui->UpdateToolsMenu->menuAction()->setVisible(m_rights.updateToolsVisible);
    ui->TransferDataMenu->menuAction()->setVisible(m_rights.transferDataVisible);
}

void TMainFm::OpenMenuByTag(int tag)
{
    const int tool = OpenMenuByTagTool(tag, m_rights);
    if (tool != 0)
        runTool(tool);
    else
        m_messenger.showMsg(kError, u"مجاز به اجراي اين منو  نمي باشيد."_s, Msg::Information);
    // Runs after a refused tag too. close() delivers its event before it returns, so the flag
    // covers just this one close and makes closeEvent hide or minimise the window instead of
    // asking a question; if closing is allowed, the program ends.
    if (m_closeAfterMenu) {
        m_closingAfterMenu = true;
        close();
        m_closingAfterMenu = false;
    }
}

void TMainFm::runTool(int tool, bool fromToolButton)
{
    // A disabled command never runs, whichever way it was reached.
    if (!m_rights.enabled(tool))
        return;
    // Tools 7 and 8 run only on the server machine, and 8 has the schedule evaluated again
    // afterwards. Tools 10 to 12 need their submenu to be visible as well as their own right. The
    // rest are cast straight to MainCommand, so its values must equal the tool numbers.
    switch (tool) {
    case 7:
        if (ServerMachineTest())
            runCommand(MainCommand::BackupAgent);
        break;
    case 8:
        if (ServerMachineTest()) {
            runCommand(MainCommand::BackupAuto);
            ScheduleAutoBackup();
        }
        break;
    case 10:
    case 11:
    case 12:
        // Tools 10, 11 and 12 become the actions 1, 2 and 3 of the tools program.
        if (m_rights.updateToolsVisible)
            RunToolsProgram(tool - 9);
        break;
    default:
        runCommand(MainCommand(tool), fromToolButton);
        break;
    }
}

// Checks no rights itself: a caller that needs the check goes through runTool. A command without
// an opener is logged and otherwise ignored.
void TMainFm::runCommand(MainCommand command, bool fromToolButton)
{
    const auto opener = m_openers.constFind(int(command));
    if (opener == m_openers.constEnd()) {
        SystemLog::info(u"this command has no window yet: "_s + QString::number(int(command)));
        return;
    }
    CommandContext context;
    // These three get a null main window, so their openers must not rely on one. The status
    // window, for instance, can be asked for while the main window is hidden.
    const bool ownedByApplication = command == MainCommand::BackupAgent
                                    || command == MainCommand::BackupAuto
                                    || command == MainCommand::Status;
    context.mainWindow = ownedByApplication ? nullptr : this;
    context.messenger = &m_messenger;
    context.fromToolButton = fromToolButton;
    (*opener)(context);
}

void TMainFm::RunToolsProgram(int action)
{
    const ToolsProgramCall call = RunToolsProgramCall(CurUser.AppPath, action);
    // The start is detached, so the wait window covers only the launch and goes when this method
    // returns, not when the tools program ends.
    auto wait = std::make_unique<TWaitFm>(this);
    wait->setWindowTitle(u"لطفا صبر کنيد."_s);
    wait->setInfo(QString());
    wait->showAndPaint();
    if (!m_runner.startDetached(call.program, call.arguments, call.workingDirectory)) {
        SystemLog::warning(u"the tools program did not start: "_s + call.program);
        // Taken down first so that it does not stay up beside the error message.
        wait.reset();
        m_messenger.showMsg(u"خطا"_s, ToolsProgramNotStartedText(call.program), Msg::Error);
    }
}

bool TMainFm::ServerMachineTest()
{
    // A name found once is kept for later calls, while the server name is read anew each time. An
    // unknown host name counts as not being the server.
    if (m_hostName.isEmpty()) {
        QString host;
        if (m_hostLookup(&host))
            m_hostName = host;
    }
    const QString serverName = ReadServerName(CurUser.AppPath, m_messenger);
    if (!m_hostName.isEmpty() && IsServerMachine(serverName, m_hostName))
        return true;
    m_messenger.showMsg(kError, u"اين بخش فقط قابليت اجرا بر روي سرور را دارد."_s, Msg::Information);
    return false;
}

void TMainFm::PrepareResident()
{
    // Nothing resets this flag; from here on a close that is not allowed to end the program hides
    // or minimises the window without asking.
    m_resident = true;
    m_tray->show();
}

void TMainFm::closeEvent(QCloseEvent *event)
{
    // A termination already requested has to be accepted here, or the window would hold up the
    // program's end.
    if (m_closeAllowed || TerminateRequested()) {
        event->accept();
        RequestTerminate();
        return;
    }
    // Ignored up front, so each path below keeps the window unless the question is answered with
    // yes, which accepts the event again.
    event->ignore();
    if (trayShown() || m_resident || m_closingAfterMenu) {
        hideOrMinimise();
        return;
    }
    // No notification area brings a hidden window back: the exit ends the
    // program, as the icon's exit would (the resident instance, a process of
    // its own, keeps the schedule).
    if (m_messenger.askYesNo(u"خروج"_s, u"آيا مايل به خروج از برنامه مي باشيد؟"_s) == Msg::Yes) {
        RequestTerminate();
        event->accept();
    }
}

bool TMainFm::trayShown() const
{
    // Both tests are needed: the icon can be marked visible on a desktop that has no notification
    // area.
    return QSystemTrayIcon::isSystemTrayAvailable() && m_tray->isVisible();
}

void TMainFm::hideOrMinimise()
{
    // Hidden without a notification area, the instance could not be reached again.
    if (trayShown())
        hide();
    else
        showMinimized();
}

void TMainFm::onTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::DoubleClick)
        return;
    // A double-click puts a visible window away without a login, but a hidden one comes back only
    // after a successful login. Without a login handler it stays hidden.
    if (isVisible()) {
        hideOrMinimise();
        return;
    }
    if (m_login && m_login())
        ShowByProgram();
}

void TMainFm::loginFromTray()
{
    if (m_login && m_login())
        ShowByProgram();
}

void TMainFm::showStatusWindow()
{
    // The status window can delete log rows: nobody opens it unseen.
    if (!IsUserLoggedIn() && !(m_login && m_login()))
        return;
    runCommand(MainCommand::Status);
}

void TMainFm::askExit()
{
    // Ends the program without consulting m_closeAllowed, so a yes counts even while a backup is
    // still due.
    if (m_messenger.askYesNo(u"خروج"_s, u"آيا مايل به خروج از برنامه مي باشيد؟"_s) == Msg::Yes)
        RequestTerminate();
}

void TMainFm::checkTaskbar()
{
    // The notification area may appear later than the program, so the timer tries every five
    // seconds until there is one and then stops. Hiding and showing the icon makes it register
    // with the area that has just been found.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_iconTimer->stop();
    m_tray->hide();
    m_tray->show();
}
