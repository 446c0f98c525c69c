#pragma once

#include "periods/doreh.h"
#include "periods/periodsserver.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class CarryOver;
class Clock;
class DorehEditor;
class Messenger;
class ProcessRunner;
class QCheckBox;
class QLineEdit;
class RecordEditorBinding;
class RecordListModel;
class TCustomDateEdit;
class TDBDateEdit;
class TFmProgress;
class TSelectDirectoryFm;

namespace Ui {
class TNewDorehFm;
}

// The periods window (tool 2): the systems that own period databases, the
// periods of the chosen one and the fields of the current period. Its rules
// live in DorehEditor; the window shows the row, passes on what is typed,
// shows the creation's progress window (modal while a database is built)
// and starts the suite's tools program for a new period.
class TNewDorehFm : public QDialog
{
    Q_OBJECT

public:
    // Works on CentralDm, which must exist. The runner starts the tools
    // program; the clock gives the proposed dates.
    TNewDorehFm(Messenger &messenger, ProcessRunner &runner, QWidget *parent = nullptr,
                const Clock *clock = nullptr);
    ~TNewDorehFm() override;

    // The carry-over a new period with a source period runs; none by default.
    void setCarryOver(CarryOver *carryOver);

    // The editor of the chosen system's periods (null before the window is shown).
    DorehEditor *editor() const { return m_editor.get(); }
    int ServerVersion() const { return m_server.ServerVersion(); }
    // The progress window while a creation runs, else null.
    TFmProgress *progressWindow() const;
    TSelectDirectoryFm *folderPicker() const { return m_picker; }

    // Closing saves a pending edit first; a refused save keeps the window open.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    class ProgressWindow;

    void openWindow();
    void chooseSystem(int index);
    void makeEditor(int system);
    void bindDate(TDBDateEdit *date, const QString &column);
    void bindCheckBox(QCheckBox *box, const QString &column);
    bool commitDates();
    void showRow();
    void showColumn(const QString &column);
    void showSourceOf(const QVariant &code);
    void updateControls();
    void refreshSources();

    void insertPeriod();
    void savePeriod();
    void deletePeriod();
    void chooseFolder(QLineEdit *edit, const QString &column);
    void changeDataBasePath();
    void search();
    void help();
    void focusField(const QString &field);
    void runTools(const QString &database, const QString &periodName);

    std::unique_ptr<Ui::TNewDorehFm> ui;
    Messenger &m_messenger;
    ProcessRunner &m_runner;
    const Clock &m_clock;
    PeriodsServer m_server;
    std::unique_ptr<ProgressWindow> m_progress;
    CarryOver *m_carryOver = nullptr;
    std::unique_ptr<DorehEditor> m_editor;
    RecordListModel *m_model = nullptr;
    RecordEditorBinding *m_binding = nullptr;
    TSelectDirectoryFm *m_picker = nullptr;
    QList<SystemRow> m_systems;
    QList<SourcePeriod> m_sources;
    QPointer<TCustomDateEdit> m_typingDate;
    bool m_opened = false;
};

// The periods window on `owner`, shown modally and freed when it closes.
void ShowNewDorehFm(QWidget *owner, Messenger &messenger, ProcessRunner &runner);
