#include "app/autobackupwiring.h"

#include "app/mainfm.h"
#include "backup/autobackup.h"
#include "base/appterminate.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "platform/clock.h"
#include "platform/hostname.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

void AttachAutoBackupEngine(TMainFm &mainWindow, ProcessRunner &runner, bool resident)
{
    struct State
    {
        QPointer<AutoBackupEngine> engine;
        QPointer<TCentralDm> dm;
    };
    auto state = std::make_shared<State>();
    mainWindow.setScheduleAutoBackupHandler([state, &runner, resident](TMainFm &window) {
        // The resident instance goes on without a connection: its engine
        // reaches the server once it is up.
        if (!CentralDm || (!resident && !CentralDm->CentralAdoConnection().isOpen())) {
            window.setCloseAllowed(true);
            return;
        }
        // A new data module (a new login) gets a new engine.
        if (!state->engine || state->dm != CentralDm) {
            delete state->engine;
            state->dm = CentralDm;
            auto *engine = new AutoBackupEngine(*CentralDm, CurUser.AppPath, SystemClock::instance(), runner,
                                                window.TMHourCheck(), window.TIMBackup(), &window);
            state->engine = engine;
            // The window keeps painting during a run and takes no input.
            engine->setKeepAlive([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
            QObject::connect(engine, &AutoBackupEngine::closeAllowedChanged, &window,
                             [&window](bool allowed) { window.setCloseAllowed(allowed); });
            if (resident && window.TMHourCheck()) {
                // Each evaluation of the schedule stops the poll when the
                // schedule is off: the resident's goes on.
                QObject::connect(engine, &AutoBackupEngine::closeAllowedChanged, &window, [&window] {
                    if (!window.TMHourCheck()->isActive())
                        window.TMHourCheck()->start();
                });
            }
            QObject::connect(engine, &AutoBackupEngine::trayIconWanted, &window,
                             [&window](bool wanted) { window.TrayNotifyIcon1()->setVisible(wanted); });
            QObject::connect(engine, &AutoBackupEngine::runFinished, &window, [&window, engine, resident] {
                // An interactive instance hidden in the notification area ends
                // once nothing more is due today; the resident one stays.
                if (!resident && !window.isVisible()
                    && engine->decision().state == BackupSchedule::Decision::State::Idle)
                    RequestTerminate();
            });
        }
        if (window.HostName().isEmpty()) {
            QString host;
            if (LookUpOfficialHostName(&host))
                window.setHostName(host);
        }
        if (!window.HostName().isEmpty())
            state->engine->setHostName(window.HostName());
        state->engine->ScheduleAutoBackup();
        // The resident polls also while the schedule is off (its poll re-reads
        // the settings now and then): a schedule switched on after it started
        // is taken up without a restart.
        if (resident && window.TMHourCheck() && !window.TMHourCheck()->isActive())
            window.TMHourCheck()->start();
        window.setCloseAllowed(state->engine->closeAllowed());
    });
}
