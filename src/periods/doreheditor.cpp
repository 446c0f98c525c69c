/*
 * Carries the rules of a period's life from proposal to deletion on top of RecordEditor, whose
 * hooks call the overrides here in turn. A save goes through beforePost, which checks and
 * completes the row, then afterWrite, which does the work outside that row and commits. The
 * central transaction covers the Doreh rows, but not what is done to the period database on the
 * server, so failures there are undone by hand through m_creation and m_editedReadOnly. Deleting
 * runs the other way round: the rows are proven deletable before the database is dropped.
 */
#include "periods/doreheditor.h"

#include "periods/periodsserver.h"
#include "periods/periodtablespace.h"
#include "periods/periodtexts.h"

#include "platform/clock.h"
#include "platform/pgconnection.h"
#include "platform/processrunner.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/installsettings.h"
#include "base/menurights.h"
#include "base/messenger.h"
#include "base/persiancalendar.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

RecordTable dorehTable(int system)
{
    RecordTable table;
    table.table = u"Doreh"_s;
    table.keyColumns = {u"Dor01"_s, u"Dor02"_s};
    // Dor14 does not exist; Dor15 to Dor18 are read, never written here.
    table.writeColumns = {u"Dor01"_s, u"Dor02"_s, u"Dor03"_s, u"Dor04"_s, u"Dor05"_s, u"Dor06"_s,
                          u"Dor07"_s, u"Dor08"_s, u"Dor09"_s, u"Dor10"_s, u"Dor11"_s, u"Dor12"_s,
                          u"Dor13"_s, u"Dor19"_s, u"Dor20"_s, u"Dor98"_s, u"Dor99"_s};
    // Dor02 breaks ties between periods of the same name, so a requery gives them the same order
    // each time.
    table.selectSql = u"SELECT * FROM Doreh WHERE Dor01 = ? ORDER BY Dor03, Dor02"_s;
    table.selectValues = {system};
    return table;
}

// The server's own message is preferred; the full error text stands in when the error carries
// none, as when the failure never reached the server.
QString serverText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

} // namespace

DorehEditor::DorehEditor(TCentralDm &dm, Messenger &messenger, PeriodsServer &server, ProcessRunner &runner,
                         const Clock &clock, int system, QObject *parent)
    : RecordEditor(dm, messenger, dorehTable(system), {PeriodTexts::MsgUsed, PeriodTexts::MsgDuplicateCode}, parent)
    , m_server(server)
    , m_runner(runner)
    , m_clock(clock)
    , m_system(system)
{
    // The whole list is kept, not just this system's row, because creationSettings hands every
    // code on to the creation. m_baseName stays empty when Systems has no row for the system.
    m_systems = ReadAllSystems(database());
    for (const SystemRow &row : std::as_const(m_systems)) {
        if (row.Sys01 == system)
            m_baseName = row.Sys06;
    }
}

DorehEditor::~DorehEditor() = default;

// Built afresh at each call, so a changed output folder, profile or time limit counts from the
// next creation on. Without the setting the limit is 3600 seconds, one hour.
TCreateNewDoreh::Settings DorehEditor::creationSettings() const
{
    TCreateNewDoreh::Settings settings;
    settings.outputFolder = CurUser.OutPutPath;
    settings.customerProfile = CurInstallation().CustomerProfile;
    for (const SystemRow &row : m_systems)
        settings.systems << row.Sys01;
    // A script that runs longer than this is taken as hung.
    settings.timeLimitSeconds = InstallSettings(CurUser.AppPath).value(u"Periods/ScriptTimeLimitSeconds"_s, 3600).toInt();
    settings.clientRoot = m_clientRoot;
    return settings;
}

// Returns false in every case, so a hook can show the message, move the focus and refuse in one
// return statement. An empty field leaves the focus where it is.
bool DorehEditor::refuse(const QString &text, const QString &field)
{
    showError(text);
    if (!field.isEmpty())
        emit focusRequested(field);
    return false;
}

RecordLock DorehEditor::lockFor(Action action) const
{
    // A new period's row, database and siblings are one transaction, begun
    // at the insert.
    if (action == Action::Insert)
        return RecordLock::transaction();
    return RecordEditor::lockFor(action);
}

bool DorehEditor::beforeInsert()
{
    return CurMenuAllows(Right::Insert);
}

// Proposes the values of a new period, which the user may still change before saving. With 3 as
// the largest code in the range, the year 1392 and the base name Acc, the row gets code 4, the
// dates 1392/01/01 to 1392/12/29 and the database Acc92_4. When no period exists or the query
// fails, largest stays 0, the code becomes 1 and no folder is proposed.
void DorehEditor::afterInsert(QSqlRecord &row)
{
    int largest = 0;
    QString folder;
    QSqlQuery q(database());
    q.prepare(u"SELECT Dor02, Dor07 FROM Doreh WHERE "_s + DorehFamily::codeRangeCondition(m_system)
              + u" ORDER BY Dor02 DESC LIMIT 1"_s);
    if (execGuarded(q) && q.next()) {
        largest = q.value(0).toInt();
        folder = q.value(1).toString();
    }
    const int code = largest + 1;
    const QString year = PersianToday(m_clock).left(4);
    const QString start = year + u"/01/01"_s;
    row.setValue(u"Dor01"_s, m_system);
    row.setValue(u"Dor02"_s, code);
    row.setValue(u"Dor04"_s, start);
    row.setValue(u"Dor05"_s, QString(year + u"/12/29"_s));
    row.setValue(u"Dor06"_s, PeriodDatabaseName(m_baseName, start, code));
    if (!folder.isEmpty())
        row.setValue(u"Dor07"_s, folder);
    for (const QString &column : {u"Dor09"_s, u"Dor12"_s, u"Dor19"_s, u"Dor20"_s})
        row.setValue(column, 0);
}

bool DorehEditor::beforeEdit()
{
    return CurMenuAllows(Right::Edit);
}

// The stored value is taken before the user can change it. applyReadOnly compares the saved row
// with it, and afterWrite goes back to it when the commit is refused.
void DorehEditor::afterEdit()
{
    m_editedReadOnly = listedRecord().value(u"Dor12"_s).toInt();
}

bool DorehEditor::beforePost(QSqlRecord &row)
{
    // The count is per save: postError raises it for each taken code, and a count left from an
    // earlier save would use up this one's tries.
    m_codeRetries = 0;
    const bool inserting = mode() == Mode::Insert;
    // This must come before the checks, which read Dor08 from the row. An edit keeps the source
    // period stored with it.
    if (inserting)
        row.setValue(u"Dor08"_s, m_sourcePeriod);

    SaveCheckInput input;
    input.inserting = inserting;
    input.decimalAmounts = CurInstallation().DecimalAmounts;
    // Returns -1 both for a missing row and for a failed query, so it cannot be mistaken for a
    // Dor19 of 0.
    input.sourceDor19 = [this](int code) {
        // The source period of this system (never another system's period
        // of the same code).
        QSqlQuery q(database());
        q.prepare(u"SELECT Dor19 FROM Doreh WHERE Dor01 = ? AND Dor02 = ?"_s);
        q.addBindValue(m_system);
        q.addBindValue(code);
        if (!execGuarded(q) || !q.next())
            return -1;
        return q.value(0).toInt();
    };
    input.databaseExists = [this](const QString &name) { return m_server.databaseExists(name); };
    const SaveCheck check = CheckDorehSave(DorehRow::fromRecord(row), input);
    if (!check.ok)
        return refuse(check.message, check.field);

    row.setValue(u"Dor98"_s, int(CurUser.UserCode));
    row.setValue(u"Dor99"_s, CurUser.LoginDate);
    // Written with the row rather than after the commit, so it cannot be lost.
    if (m_system == 310)
        row.setValue(u"Dor13"_s, 1);
    return true;
}

// Tells a taken code apart from other failures: 23505 is PostgreSQL's unique violation. If 5 was
// taken while the user typed, the row is tried again with 6, then 7, up to MaxCodeRetries times.
// After that, and for any error during an edit, the base class decides and the focus goes to the
// name.
RecordEditor::PostErrorAction DorehEditor::postError(const QSqlError &error, QSqlRecord &row)
{
    if (mode() == Mode::Insert && Pg::sqlState(error) == u"23505"_s && m_codeRetries < MaxCodeRetries) {
        // Someone took the code meanwhile: the next one, silently.
        ++m_codeRetries;
        row.setValue(u"Dor02"_s, row.value(u"Dor02"_s).toInt() + 1);
        return PostErrorAction::Retry;
    }
    const PostErrorAction action = RecordEditor::postError(error, row);
    emit focusRequested(NameField);
    return action;
}

// Looks only among the source periods of this system, since codes repeat from system to system. An
// unknown code gives an empty name.
QString DorehEditor::sourceDatabase(int code) const
{
    for (const SourcePeriod &period : ReadSourcePeriods(database(), m_system)) {
        if (period.Dor02 == code)
            return period.Dor06;
    }
    return QString();
}

// Builds the creation from the row about to be committed and keeps it in m_creation, because
// afterWrite still needs it to drop the database or close the journal. The editor's own progress
// and carry-over serve when the window has set none. A source database is looked up only when
// Dor09 is 1 and Dor08 names a period.
bool DorehEditor::createDatabase(const DorehRow &row)
{
    const TCreateNewDoreh::Settings settings = creationSettings();
    m_defaultCarryOver.setSettings({settings.systems, settings.customerProfile});
    m_creation = std::make_unique<TCreateNewDoreh>(m_server.connection(), m_server.params(), messenger(),
                                                   m_progress ? *m_progress : m_plainProgress,
                                                   m_carryOver ? *m_carryOver : m_defaultCarryOver);
    m_creation->setSettings(settings);
    TCreateNewDoreh::Request request;
    request.system = m_system;
    request.database = row.Dor06;
    request.baseName = m_baseName;
    request.folder = row.Dor07;
    request.startDate = row.Dor04;
    request.carryOver = row.Dor09 == 1;
    if (row.Dor09 == 1 && row.Dor08 > 0)
        request.sourceDatabase = sourceDatabase(row.Dor08);
    return m_creation->CreateDorehDataBase(request);
}

// Does nothing in an edit, where m_creation is null. The drop comes before the reset because the
// creation object is what knows the database it made.
void DorehEditor::undoCreation()
{
    if (m_creation)
        m_creation->dropCreated();
    m_creation.reset();
}

// Gives the sibling systems the same period as the chosen one, matched by the shared code Dor02. A
// system outside the families has no siblings, which counts as success.
bool DorehEditor::writeFamily(const DorehRow &row, Mode mode)
{
    const DorehFamily::Kind family = DorehFamily::of(m_system);
    if (family == DorehFamily::None)
        return true;
    QSqlQuery q(database());
    // A parameter in a select list has no column to take its type from, so each one is cast. The
    // SELECT yields one new Doreh row per matching system, its Sys01 becoming Dor01.
    if (mode == Mode::Insert) {
        // Every Systems row of the sibling range, installed or not.
        q.prepare(u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor04, Dor05, Dor06, Dor07, Dor08, Dor09, Dor10, "
                  "Dor11, Dor19, Dor20) SELECT Sys01, ?::smallint, ?::varchar, ?::char(10), ?::char(10), "
                  "?::varchar, ?::varchar, ?::integer, ?::smallint, ?::varchar, ?::varchar, ?::smallint, "
                  "?::smallint FROM Systems WHERE "_s
                  + DorehFamily::siblingCondition(family, u"Sys01"_s));
        q.addBindValue(row.Dor02);
        q.addBindValue(row.Dor03);
        q.addBindValue(row.Dor04);
        q.addBindValue(row.Dor05);
        q.addBindValue(row.Dor06);
        q.addBindValue(row.Dor07);
        q.addBindValue(row.Dor08);
        q.addBindValue(row.Dor09);
        // An empty folder is stored as NULL, not as an empty string; the typed null variant keeps
        // it bound as text.
        q.addBindValue(row.Dor10.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(row.Dor10));
        q.addBindValue(row.Dor11.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(row.Dor11));
        q.addBindValue(row.Dor19);
        q.addBindValue(row.Dor20);
    } else {
        // The carry-over, decimal and currency columns are left out, so the siblings keep what
        // they were given at the insert.
        q.prepare(u"UPDATE Doreh SET Dor03 = ?, Dor04 = ?, Dor05 = ?, Dor06 = ?, Dor07 = ?, Dor10 = ?, Dor11 = ? "
                  "WHERE Dor02 = ? AND "_s
                  + DorehFamily::siblingCondition(family, u"Dor01"_s));
        q.addBindValue(row.Dor03);
        q.addBindValue(row.Dor04);
        q.addBindValue(row.Dor05);
        q.addBindValue(row.Dor06);
        q.addBindValue(row.Dor07);
        q.addBindValue(row.Dor10.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(row.Dor10));
        q.addBindValue(row.Dor11.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(row.Dor11));
        q.addBindValue(row.Dor02);
    }
    return execGuarded(q);
}

// Touches the server only when the option really changes. A new database counts as writable, so an
// insert with Dor12 = 0 does nothing and one with Dor12 = 1 sets it; an edit from 1 to 0 lifts it.
// The changed flag tells the caller whether there is something to put back.
bool DorehEditor::applyReadOnly(const DorehRow &row, bool *changed)
{
    *changed = false;
    const bool before = mode() == Mode::Edit && m_editedReadOnly != 0;
    const bool wanted = row.Dor12 != 0;
    if (before == wanted)
        return true;
    QSqlError error;
    if (!m_server.setReadOnly(row.Dor06, wanted, &error)) {
        showError(u"تنظيم فقط خواندني بانك اطلاعاتي مقدور نمي باشد.\n"_s + serverText(error));
        return false;
    }
    *changed = true;
    return true;
}

// Runs with the row written but not yet committed. The order matters: each step that fails has
// only the earlier ones to undo, and returning false leaves the transaction uncommitted.
bool DorehEditor::afterWrite(const QSqlRecord &record, Mode mode)
{
    const DorehRow row = DorehRow::fromRecord(record);
    if (mode == Mode::Insert && !createDatabase(row)) {
        // The creation's message said so, with its cause.
        m_creation.reset();
        return false;
    }
    if (!writeFamily(row, mode)) {
        undoCreation();
        return refuse(PeriodTexts::MsgFamilyFailed);
    }
    // Last, so that nothing after it can fail but the commit.
    bool readOnlyChanged = false;
    if (!applyReadOnly(row, &readOnlyChanged)) {
        undoCreation();
        return false;
    }
    // The creation's journal closes with the period's row, in its transaction.
    if (mode == Mode::Insert && m_creation) {
        QSqlError error;
        if (!m_creation->closeJournalIn(database(), &error)) {
            undoCreation();
            return refuse(PeriodTexts::MsgCreateFailed + u"\n"_s + WithPersianCause(serverText(error)));
        }
    }
    // Committed here: a refused commit still undoes the server's side.
    if (!dm().CommitADODataBase()) {
        // Only an edit needs the option put back; after an insert the whole database is dropped by
        // undoCreation.
        if (readOnlyChanged && mode == Mode::Edit)
            m_server.setReadOnly(row.Dor06, m_editedReadOnly != 0);
        undoCreation();
        return false;
    }
    // Only now is the period certain, so the journal is let go and m_creation cleared, leaving
    // nothing for a later undoCreation to drop.
    if (m_creation)
        m_creation->releaseJournal();
    m_creation.reset();
    return true;
}

void DorehEditor::afterPost(Mode mode)
{
    // Both values are read before the requery, which may leave another row current.
    const QString database = value(u"Dor06"_s).toString();
    const QString name = value(u"Dor03"_s).toString();
    // The list is ordered by name: the saved row may move.
    requery();
    if (mode == Mode::Insert)
        emit periodCreated(database, name);
}

bool DorehEditor::beforeDelete()
{
    if (!CurMenuAllows(Right::Delete))
        return false;
    return messenger().askYesNo(PeriodTexts::DeleteCaption, PeriodTexts::AskDelete) == Msg::Yes;
}

// Removes what hangs on the period before the base class deletes its row. The locked row is
// preferred to the listed one, which may be older than what the database holds. Dropping the
// database comes last because a rollback cannot bring it back.
bool DorehEditor::deleteDependents(const QSqlRecord &listed, QSqlError *error)
{
    const QSqlRecord locked = dm().lockedRow();
    const DorehRow row = DorehRow::fromRecord(locked.isEmpty() ? listed : locked);
    const DorehFamily::Kind family = DorehFamily::of(m_system);
    if (family != DorehFamily::None) {
        QSqlQuery q(database());
        q.prepare(u"DELETE FROM Doreh WHERE "_s + DorehFamily::siblingCondition(family, u"Dor01"_s)
                  + u" AND Dor02 = ?"_s);
        q.addBindValue(row.Dor02);
        if (!execGuarded(q))
            return refuse(PeriodTexts::MsgSiblingsUsed);
    }
    // The row's own delete is tried before the database goes, so a period
    // still referred to keeps it; the stronger lock keeps new references
    // out until the real delete.
    {
        QSqlQuery q(database());
        // In PostgreSQL a new foreign key reference needs a key share lock on this row, which FOR
        // UPDATE blocks.
        q.prepare(u"SELECT 1 FROM Doreh WHERE Dor01 = ? AND Dor02 = ? FOR UPDATE"_s);
        q.addBindValue(row.Dor01);
        q.addBindValue(row.Dor02);
        if (!execGuarded(q)) {
            *error = q.lastError();
            return false;
        }
    }
    {
        QSqlQuery q(database());
        q.prepare(u"DELETE FROM Doreh WHERE Dor01 = ? AND Dor02 = ?"_s);
        q.addBindValue(row.Dor01);
        q.addBindValue(row.Dor02);
        // Undone before the query goes, whatever the outcome.
        Savepoint trial(database());
        // A refusal, such as a foreign key still pointing here, reaches the caller through error.
        // Locals are destroyed in reverse order, which is why trial is declared after q.
        if (!q.exec()) {
            *error = q.lastError();
            return false;
        }
    }
    // Answering no skips the drop, and the period is still deleted with its database left on the
    // server. A failed drop returns false, so the row stays.
    if (messenger().askYesNo(PeriodTexts::DeleteCaption, PeriodTexts::AskDrop) == Msg::Yes
        && !m_server.dropDatabase(row.Dor06))
        return refuse(PeriodTexts::MsgDropFailed);
    return true;
}

// The checks run from cheap to costly, and the server is asked only for a folder that exists. Its
// answer is compared with the cleaned form of the folder, so a difference in spelling alone does
// not refuse it.
DorehEditor::FolderChange DorehEditor::ChangeDataBasePath(const QString &folder)
{
    if (folder == value(u"Dor07"_s).toString())
        return FolderChange::Unchanged;
    if (folder.trimmed().isEmpty()) {
        showError(PeriodTexts::MsgNoFolder);
        return FolderChange::Refused;
    }
    if (!QFileInfo(folder).isDir()) {
        showError(PeriodTexts::MsgBadFolder);
        return FolderChange::Refused;
    }
    // The database's files are found where its tablespace lies.
    bool found = false;
    const QString location = m_server.tablespaceLocation(value(u"Dor06"_s).toString(), &found);
    if (!found || location != PeriodTablespace::cleanFolder(folder)) {
        showError(PeriodTexts::MsgNotInFolder);
        return FolderChange::Refused;
    }
    // post() takes the full path of a save, checks included, so writeFamily also copies the new
    // folder to the siblings.
    if (!setValue(u"Dor07"_s, folder) || !post())
        return FolderChange::NotSaved;
    return FolderChange::Saved;
}

// Does not wait for the program; the result is the runner's answer to the start. Names go as
// separate arguments, so spaces in a period name need no quoting.
bool DorehEditor::RunToolsForNewDoreh(const QString &database, const QString &periodName)
{
    ToolsProgramCall call = RunToolsProgramCall(CurUser.AppPath, 1);
    call.arguments << database << periodName;
    return m_runner.startDetached(call.program, call.arguments, call.workingDirectory);
}
