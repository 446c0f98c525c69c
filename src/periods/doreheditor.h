#pragma once

#include "periods/carryover.h"
#include "periods/createnewdoreh.h"
#include "periods/doreh.h"

#include "base/recordeditor.h"

#include <QList>
#include <QString>

#include <memory>

class Clock;
class PeriodsServer;
class ProcessRunner;

// The rules of the periods window over Doreh, for the periods of one system
// (a head of a family or a system alone): the rights of tool 2, the proposed
// code, dates, database name and folder of a new period, the checks of a
// save in their order, the database of a new period, the sibling rows of the
// family, the read-only option and the delete with its database.
//
// A new period is one transaction on the central connection: its row, its
// database (made on the second connection), its siblings' rows and the
// read-only option; the database is dropped again when anything after it
// fails, so Doreh and the server never disagree.
class DorehEditor final : public RecordEditor
{
    Q_OBJECT

public:
    // Fields that a refused check sends the focus to.
    static inline const QString NameField = QStringLiteral("DBDor03");

    DorehEditor(TCentralDm &dm, Messenger &messenger, PeriodsServer &server, ProcessRunner &runner,
                const Clock &clock, int system, QObject *parent = nullptr);
    ~DorehEditor() override;

    int system() const { return m_system; }
    // Sys06 of the system: the prefix of its database names.
    QString baseName() const { return m_baseName; }
    // Every row of Systems (SysQuery), read when the editor was made.
    const QList<SystemRow> &systems() const { return m_systems; }

    // The source period of a new period's carry-over (the key of
    // DBLOldDoreh, 0 for none), read when it is saved.
    void setSourcePeriod(int code) { m_sourcePeriod = code; }
    int sourcePeriod() const { return m_sourcePeriod; }
    // What a creation shows and carries over; both outlive the editor.
    void setCreationProgress(CreationProgress *progress) { m_progress = progress; }
    void setCarryOver(CarryOver *carryOver) { m_carryOver = carryOver; }
    // Where psql versions are looked for (tests); empty: the system's.
    void setClientRoot(const QString &root) { m_clientRoot = root; }
    // The settings of a creation as the program reads them now.
    TCreateNewDoreh::Settings creationSettings() const;

    // The folder change of the period: only when the database's tablespace
    // lies in the new folder. Unchanged: nothing was written; Refused: a
    // message was shown (the folder field takes the focus); NotSaved: the
    // edit or its save was refused (the row may stay in edit); Saved.
    enum class FolderChange { Unchanged, Refused, NotSaved, Saved };
    FolderChange ChangeDataBasePath(const QString &folder);

    // Starts the suite's tools program for a new period's database (action
    // 1, the database and the period name, as an argument list).
    bool RunToolsForNewDoreh(const QString &database, const QString &periodName);

    // How many times a new period's code is moved on past a taken one.
    static constexpr int MaxCodeRetries = 10;

signals:
    void focusRequested(const QString &field);
    // A new period was saved and committed: the window starts the tools program.
    void periodCreated(const QString &database, const QString &periodName);

protected:
    RecordLock lockFor(Action action) const override;
    bool beforeInsert() override;
    void afterInsert(QSqlRecord &row) override;
    bool beforeEdit() override;
    void afterEdit() override;
    bool beforePost(QSqlRecord &row) override;
    bool afterWrite(const QSqlRecord &row, Mode mode) override;
    bool keepsRowAfterFailedWrite(Mode mode) const override { return mode != Mode::Insert; }
    void afterPost(Mode mode) override;
    PostErrorAction postError(const QSqlError &error, QSqlRecord &row) override;
    bool beforeDelete() override;
    bool deleteDependents(const QSqlRecord &listed, QSqlError *error) override;

private:
    bool refuse(const QString &text, const QString &field = QString());
    bool createDatabase(const DorehRow &row);
    bool writeFamily(const DorehRow &row, Mode mode);
    bool applyReadOnly(const DorehRow &row, bool *changed);
    void undoCreation();
    QString sourceDatabase(int code) const;

    PeriodsServer &m_server;
    ProcessRunner &m_runner;
    const Clock &m_clock;
    int m_system;
    QString m_baseName;
    QList<SystemRow> m_systems;
    int m_sourcePeriod = 0;
    CreationProgress *m_progress = nullptr;
    CarryOver *m_carryOver = nullptr;
    QString m_clientRoot;
    int m_codeRetries = 0;
    int m_editedReadOnly = 0; // Dor12 as stored when the edit began
    std::unique_ptr<TCreateNewDoreh> m_creation;
    CreationProgress m_plainProgress;
    TCarryOver m_defaultCarryOver;
};
