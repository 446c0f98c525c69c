#pragma once

class ProcessRunner;
class TMainFm;

// Puts the scheduled-backup engine behind the main window's ScheduleAutoBackup:
// the engine is made on first use (once CentralDm is connected) and drives the
// window's timers, its close flag and its notification-area icon. resident:
// the "ZOLTA AUTO BACKUP" instance, which stays up after its runs so that the
// next day's backup is made too.
void AttachAutoBackupEngine(TMainFm &mainWindow, ProcessRunner &runner, bool resident);
