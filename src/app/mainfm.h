#pragma once

#include "base/menurights.h"
#include "app/toolwindows.h"

#include <QHash>
#include <QMainWindow>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

class Messenger;
class ProcessRunner;
class QAction;
class QTimer;

namespace Ui {
class TMainFm;
}

// The main window: the menu of the program's tools, enabled from the rights
// of the logged-in user each time the program shows it; the notification-area
// icon; and the host of the scheduled-backup engine (its fields CloseAllowed
// and HostName, its timers and ScheduleAutoBackup).
class TMainFm : public QMainWindow
{
    Q_OBJECT

public:
    TMainFm(Messenger &messenger, ProcessRunner &runner, QWidget *parent = nullptr);
    ~TMainFm() override;

    // --- The scheduled-backup engine's side ---
    // Closing ends the program only when this is true; otherwise the window
    // hides in the notification area.
    bool CloseAllowed() const { return m_closeAllowed; }
    void setCloseAllowed(bool allowed) { m_closeAllowed = allowed; }
    // This computer's official host name, filled when the window is shown.
    QString HostName() const { return m_hostName; }
    void setHostName(const QString &name) { m_hostName = name; }
    QSystemTrayIcon *TrayNotifyIcon1() const { return m_tray; }
    QTimer *TMHourCheck() const { return m_hourCheck; }
    QTimer *TIMBackup() const { return m_backupTimer; }
    // The engine's evaluation. Without an engine it only allows closing.
    using ScheduleAutoBackupHandler = std::function<void(TMainFm &)>;
    void setScheduleAutoBackupHandler(ScheduleAutoBackupHandler handler);
    void ScheduleAutoBackup();

    // --- Plugging in ---
    void setWindowOpener(MainCommand command, WindowOpener opener);
    bool hasWindowOpener(MainCommand command) const { return m_openers.contains(int(command)); }
    // The login of the notification-area menu; true when a user logged in.
    using LoginHandler = std::function<bool()>;
    void setLoginHandler(LoginHandler handler) { m_login = std::move(handler); }
    // Whether a CustomerProfile has an export tag (shows TransferDataMenu).
    void setExportProfileRule(std::function<bool(int)> rule) { m_exportRule = std::move(rule); }
    // This computer's official name (LookUpOfficialHostName unless replaced,
    // e.g. by a resolver that does not know the name); false when unknown.
    using HostLookup = std::function<bool(QString *)>;
    void setHostLookup(HostLookup lookup) { m_hostLookup = std::move(lookup); }
    // The four-argument start: the tag to open after the first showing.
    void setSilentStart(int menuTag, bool closeAfterMenu);

    // --- The window's own steps ---
    // Shows the window (restored when minimised) and runs the show steps:
    // used at the start and after every login from the notification area,
    // never when the user merely restores the window.
    void ShowByProgram();
    void RunShowSteps();
    void LoadUserRights();
    void ApplyMenuRights();
    const MenuRights &menuRights() const { return m_rights; }
    void OpenMenuByTag(int tag);
    void RunToolsProgram(int action);
    bool ServerMachineTest();
    // The resident start: icon shown, window hidden.
    void PrepareResident();
    // Runs tool 1..12 as its menu item does.
    void runTool(int tool, bool fromToolButton = false);
    void runCommand(MainCommand command, bool fromToolButton = false);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setupCommands();
    void onTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void loginFromTray();
    void showStatusWindow();
    void askExit();
    void checkTaskbar();
    void hideOrMinimise();
    bool trayShown() const;

    std::unique_ptr<Ui::TMainFm> ui;
    Messenger &m_messenger;
    ProcessRunner &m_runner;
    QSystemTrayIcon *m_tray = nullptr;
    QTimer *m_iconTimer = nullptr;   // TIMIcon
    QTimer *m_hourCheck = nullptr;   // TMHourCheck
    QTimer *m_backupTimer = nullptr; // TIMBackup
    bool m_closeAllowed = false;
    QString m_hostName;
    MenuRights m_rights;
    QHash<int, WindowOpener> m_openers; // by MainCommand
    ScheduleAutoBackupHandler m_schedule;
    LoginHandler m_login;
    std::function<bool(int)> m_exportRule;
    HostLookup m_hostLookup;
    bool m_silentStart = false;
    bool m_silentMenuDone = false;
    int m_menuTag = 0;
    bool m_closeAfterMenu = false;
    bool m_closingAfterMenu = false;
    bool m_resident = false;
};
