#pragma once

#include "backup/backupagent.h"

#include <QDialog>

#include <memory>

class Clock;
class Messenger;
class ProcessRunner;
class TFMListBackup;
class TFMTimer;
class TFmErrFile;
class TFmSetBackFile;
class TFmShowErr;

namespace Ui {
class TFmBackupAgent;
}

// The window of the server backup jobs: edits one job (database, kind,
// folders, extension, clean-up, subfolders, compression, schedule, report
// file and notices), saves it as a job row of CBbackupMachine with its copy
// folders and creates the job through STRMakeJOB.
class TFmBackupAgent : public QDialog
{
    Q_OBJECT

public:
    TFmBackupAgent(QWidget *parent, Messenger &messenger, const Clock &clock, ProcessRunner &runner);
    ~TFmBackupAgent() override;

    // The values of the window and its dialogs, and back.
    AgentSettings settings() const;
    void setSettings(const AgentSettings &settings);

    // Empties the window and its dialogs before a saved job is loaded.
    void ResetAgentForm();
    QString BuildMaintCommand() const;
    // Stores the job row and its copy folders; false when the server refused.
    bool SaveAgentSettings();

    // "پشتيبانها": a saved job from the list, into the window.
    void loadSavedJob();
    // "ايجاد تنظيمات": checks, saves and creates the job.
    void createJob();
    // The folder buttons of EDAddress.
    void addFolder();
    void removeFolder();
    // "نام بانك اطلاعاتي": a database from the list of periods.
    void chooseDatabase();

    // The code the job's zip step passes to the "Zip_File" start.
    int RelCode() const { return m_relCode; }
    // The program the job's zip step starts (the running program by default).
    void setProgramPath(const QString &path) { m_programPath = path; }

    TFMTimer *timerDialog() const { return m_timer.get(); }
    TFmErrFile *errFileDialog() const { return m_errFile.get(); }
    TFmShowErr *showErrDialog() const { return m_showErr.get(); }
    TFMListBackup *listBackupDialog() const { return m_listBackup.get(); }
    TFmSetBackFile *setBackFileDialog() const { return m_setBackFile.get(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    int kind() const;
    void kindChosen(int kind);

    std::unique_ptr<Ui::TFmBackupAgent> ui;
    Messenger &m_messenger;
    const Clock &m_clock;
    ProcessRunner &m_runner;
    QString m_programPath;
    int m_relCode = 0;
    std::unique_ptr<TFmSetBackFile> m_setBackFile;
    std::unique_ptr<TFMListBackup> m_listBackup;
    std::unique_ptr<TFMTimer> m_timer;
    std::unique_ptr<TFmShowErr> m_showErr;
    std::unique_ptr<TFmErrFile> m_errFile;
};
