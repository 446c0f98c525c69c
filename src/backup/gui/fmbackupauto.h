#pragma once

#include "backup/backupmachine.h"

#include <QDialog>

#include <memory>

class Messenger;
class ProcessRunner;
class QSqlError;
class QSqlQueryModel;
class TCentralDm;
class TFMTimer;
class TFmErrFile;
class TFmSetBackFile;
class TFmShowErr;

namespace Ui {
class TFmBackupAuto;
}

// The settings of the scheduled backup: its name, databases and their
// folders, the options, and the schedule, error-file and notice dialogs.
// Saving replaces the task row and installs or removes the service.
class TFmBackupAuto : public QDialog
{
    Q_OBJECT

public:
    // programPath: the program the service starts.
    TFmBackupAuto(TCentralDm &dm, Messenger &messenger, ProcessRunner &runner, QString programPath,
                  QWidget *parent = nullptr);
    ~TFmBackupAuto() override;

    TFMTimer *timerDialog() const { return m_timer.get(); }
    TFmErrFile *errFileDialog() const { return m_errFile.get(); }
    TFmShowErr *noticeDialog() const { return m_notice.get(); }
    TFmSetBackFile *setBackFileDialog() const { return m_setBackFile.get(); }
    QSqlQueryModel *databases() const { return m_databases; }
    QSqlQueryModel *folders() const { return m_folders; }

    // Empties the window and its dialogs before the task row is loaded.
    void ResetTaskDialogs();
    // The row as the controls and dialogs hold it.
    BackupMachineRow taskRow() const;
    // "ايجاد تنظيمات": saves and shows the outcome; true when the row is saved.
    bool SaveTaskSettings();

    void addDatabase();
    void deleteDatabase();
    void addFolder();
    void deleteFolder();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadTaskRow();
    void refreshDatabases(int selectKey = -1);
    void refreshFolders();
    int currentDatabaseKey() const;
    void ageUnitChanged(int index);
    bool showDbError(bool ok, const QSqlError &error);

    std::unique_ptr<Ui::TFmBackupAuto> ui;
    TCentralDm &m_dm;
    Messenger &m_messenger;
    ProcessRunner &m_runner;
    QString m_programPath;
    std::unique_ptr<TFMTimer> m_timer;
    std::unique_ptr<TFmErrFile> m_errFile;
    std::unique_ptr<TFmShowErr> m_notice;
    std::unique_ptr<TFmSetBackFile> m_setBackFile;
    QSqlQueryModel *m_databases;
    QSqlQueryModel *m_folders;
};
