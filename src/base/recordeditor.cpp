/*
 * Edits one table's rows through a list held in memory, with PostgreSQL row locks and transactions
 * behind it. A select fills m_rows; an edit or insert then works on m_pending, a separate copy of
 * the current row, so the listed values stay at hand to find the row by its old key and to write
 * only changed columns. A post turns the difference into one bound statement, runs it under a
 * savepoint, commits, and only then copies m_pending back into m_rows. m_mode, m_current,
 * m_pending and m_locked change together, and the signals and hooks depend on the order in which
 * they do. open() must succeed before a row can be edited or inserted.
 */
#include "base/recordeditor.h"

#include "base/centraldm.h"
#include "base/messenger.h"
#include "platform/pgconnection.h"

#include <QSqlField>
#include <QSqlQuery>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// A retried post (the periods window's next free code) gives up after this.
constexpr int kMaxPostRetries = 20;

// Quoting makes the server match case exactly, so "Use01" has to be lowered to use01 before it is
// quoted.
QString column(const QString &name)
{
    // The schema's names are unquoted, so the server folded them to lower case.
    return Pg::quoteIdent(name.toLower());
}

QVariant recordValue(const QSqlRecord &record, const QString &name)
{
    // A column the record lacks reads as an invalid value, which counts as null in comparisons and
    // is bound as NULL.
    const int i = record.indexOf(name);
    return i < 0 ? QVariant() : record.value(i);
}

// Appends one value per key column in the order of the "?" marks, so values bound earlier in the
// statement must already be in the list.
QString keyCondition(const RecordTable &table, const QSqlRecord &listed, QVariantList *values)
{
    QStringList parts;
    for (const QString &key : table.keyColumns) {
        parts << column(key) + u" = ?"_s;
        *values << recordValue(listed, key);
    }
    return parts.join(u" AND "_s);
}

} // namespace

// Nulls are settled first because their text would equal that of an empty string. Two nulls count
// as equal, and values of different types are compared as text, so an integer 5 equals the string
// "5".
bool RecordValuesDiffer(const QVariant &a, const QVariant &b)
{
    if (a.isNull() != b.isNull())
        return true;
    if (a.isNull())
        return false;
    if (a.metaType() == b.metaType())
        return a != b;
    return a.toString() != b.toString();
}

RowStatement InsertRowStatement(const RecordTable &table, const QSqlRecord &row)
{
    RowStatement st;
    QStringList names;
    QStringList marks;
    // Each write column is named even when the row has no value for it. The bound NULL then takes
    // the place of a column default on the server.
    for (const QString &name : table.writeColumns) {
        names << column(name);
        marks << u"?"_s;
        st.values << recordValue(row, name);
    }
    st.sql = u"INSERT INTO "_s + column(table.table) + u" ("_s + names.join(u", "_s) + u") VALUES ("_s
             + marks.join(u", "_s) + u')';
    return st;
}

RowStatement UpdateRowStatement(const RecordTable &table, const QSqlRecord &row, const QSqlRecord &listed)
{
    RowStatement st;
    QStringList sets;
    for (const QString &name : table.writeColumns) {
        const QVariant value = recordValue(row, name);
        if (!RecordValuesDiffer(value, recordValue(listed, name)))
            continue;
        sets << column(name) + u" = ?"_s;
        st.values << value;
    }
    // Nothing changed, so there is no statement. post() then skips the write but still runs
    // afterWrite() and commits.
    if (sets.isEmpty())
        return {};
    // The key values go in after the SET values, matching the order of the marks. If only a name
    // changes from A to B on the row with key 5, the values are B, 5. A changed key puts its new
    // value under SET and its old one under WHERE.
    st.sql = u"UPDATE "_s + column(table.table) + u" SET "_s + sets.join(u", "_s) + u" WHERE "_s
             + keyCondition(table, listed, &st.values);
    return st;
}

RowStatement DeleteRowStatement(const RecordTable &table, const QSqlRecord &listed)
{
    RowStatement st;
    st.sql = u"DELETE FROM "_s + column(table.table) + u" WHERE "_s + keyCondition(table, listed, &st.values);
    return st;
}

// --- Savepoint ---

Savepoint::Savepoint(QSqlDatabase db) : m_db(std::move(db))
{
    // PostgreSQL accepts a savepoint only inside a transaction. Without one the object stays
    // inactive, and release() and rollback() both return false.
    if (!Pg::inTransaction(m_db))
        return;
    // The counter gives each savepoint of the process its own name, so a nested one cannot hide an
    // outer one.
    static std::atomic<int> counter{0};
    m_name = u"varskad_sp_"_s + QString::number(++counter);
    QSqlQuery q(m_db);
    m_active = q.exec(u"SAVEPOINT "_s + m_name);
}

Savepoint::~Savepoint()
{
    rollback();
}

bool Savepoint::release()
{
    if (!m_active)
        return false;
    // Cleared before the statement runs, so the destructor does not try to roll back even if the
    // release fails.
    m_active = false;
    QSqlQuery q(m_db);
    return q.exec(u"RELEASE SAVEPOINT "_s + m_name);
}

bool Savepoint::rollback()
{
    if (!m_active)
        return false;
    m_active = false;
    QSqlQuery q(m_db);
    // Rolling back to a savepoint leaves it defined on the server; the release that follows
    // removes it.
    return q.exec(u"ROLLBACK TO SAVEPOINT "_s + m_name) && q.exec(u"RELEASE SAVEPOINT "_s + m_name);
}

// --- RecordEditor ---

RecordEditor::RecordEditor(TCentralDm &dm, Messenger &messenger, RecordTable table,
                           RecordErrorTexts texts, QObject *parent)
    : QObject(parent)
    , m_dm(dm)
    , m_messenger(messenger)
    , m_table(std::move(table))
    , m_texts(std::move(texts))
{
}

// The derived window is already destroyed here, so its hooks, such as afterCancel(), can no longer
// run; only the transaction is ended.
RecordEditor::~RecordEditor()
{
    // A window that goes away without posting leaves no transaction behind.
    if (m_mode != Mode::Browse && m_locked)
        m_dm.RollBackADODataBase();
}

QSqlDatabase RecordEditor::database() const
{
    return m_dm.CentralAdoConnection();
}

// Replaces the list and falls back to browsing without rolling anything back or clearing m_locked,
// so a pending edit has to be posted or cancelled first. When the select fails, the old list,
// current row and mode stay as they were.
bool RecordEditor::open()
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    q.prepare(m_table.selectSql);
    for (const QVariant &value : m_table.selectValues)
        q.addBindValue(value);
    if (!execGuarded(q)) {
        showError(DbErrorText(q.lastError()));
        return false;
    }
    emit rowsAboutToBeReset();
    // The result's fields are known even when it has no rows. The emptied record serves as the
    // blank row of an insert and as the source of column types in converted().
    m_template = q.record();
    m_template.clearValues();
    m_rows.clear();
    while (q.next())
        m_rows << q.record();
    m_open = true;
    m_mode = Mode::Browse;
    m_pending = QSqlRecord();
    m_current = m_rows.isEmpty() ? -1 : 0;
    emit rowsReset();
    scrolled();
    return true;
}

bool RecordEditor::requery()
{
    if (m_mode != Mode::Browse)
        return false;
    // Copied before open() replaces the rows; the key values in it find the same row again.
    const QSqlRecord before = listedRecord();
    if (!open())
        return false;
    if (before.isEmpty())
        return true;
    for (int i = 0; i < rowCount(); ++i) {
        bool same = true;
        for (const QString &key : m_table.keyColumns)
            same = same && !RecordValuesDiffer(recordValue(m_rows[i], key), recordValue(before, key));
        if (same) {
            // open() has already announced row 0 as current, so only a match further down needs a
            // second announcement. Without a match, row 0 stays current.
            if (i != m_current) {
                m_current = i;
                scrolled();
            }
            break;
        }
    }
    return true;
}

void RecordEditor::close()
{
    // cancel() needs the rows and the current index, so it comes before they are cleared.
    if (m_mode != Mode::Browse)
        cancel();
    emit rowsAboutToBeReset();
    m_rows.clear();
    m_current = -1;
    m_open = false;
    emit rowsReset();
}

QSqlRecord RecordEditor::row(int index) const
{
    if (index < 0 || index >= rowCount())
        return {};
    if (index == m_current && m_mode != Mode::Browse)
        return m_pending;
    return m_rows[index];
}

QSqlRecord RecordEditor::record() const
{
    return row(m_current);
}

QVariant RecordEditor::value(const QString &columnName) const
{
    return recordValue(record(), columnName);
}

QSqlRecord RecordEditor::listedRecord() const
{
    return m_current < 0 ? QSqlRecord() : m_rows[m_current];
}

int RecordEditor::findRow(const QString &columnName, const QVariant &value) const
{
    for (int i = 0; i < rowCount(); ++i) {
        // Reads through row(), so the current row is compared by its pending values while editing.
        // Searching for null finds the first row where the column is null.
        if (!RecordValuesDiffer(recordValue(row(i), columnName), value))
            return i;
    }
    return -1;
}

// Takes the keys as listed, so an edit that changes a key still locks the row under its old one. A
// null key, or one that is not a number, becomes 0.
QList<int> RecordEditor::listedKeys() const
{
    QList<int> keys;
    for (const QString &key : m_table.keyColumns)
        keys << recordValue(listedRecord(), key).toInt();
    return keys;
}

RecordLock RecordEditor::lockFor(Action action) const
{
    if (action == Action::Insert)
        return RecordLock::none();
    return RecordLock::row(m_table.table, listedKeys());
}

bool RecordEditor::lockHeld() const
{
    // Another editor on the same connection may have ended the transaction.
    return m_locked && m_dm.inTransaction();
}

bool RecordEditor::acquire(const RecordLock &lock, bool reload)
{
    switch (lock.kind) {
    case RecordLock::Kind::None:
        return true;
    case RecordLock::Kind::Transaction: {
        QSqlDatabase db = database();
        // A transaction already open on the connection is joined, not nested. A later rollback by
        // this editor therefore undoes whatever else was done in it.
        if (!m_dm.inTransaction() && !db.transaction()) {
            showError(DbErrorText(db.lastError()));
            return false;
        }
        m_locked = true;
        return true;
    }
    case RecordLock::Kind::Row:
        break;
    }
    // LockRecord reports a held or vanished row itself and rolls back.
    if (m_dm.LockRecord(lock.table, lock.keys) != TCentralDm::LockResult::Locked) {
        m_locked = false;
        return false;
    }
    m_locked = true;
    // Only the edited row itself is reloaded. A guard row from another table is locked too, but
    // its values do not belong in this list.
    if (reload && lock.table.compare(m_table.table, Qt::CaseInsensitive) == 0 && lock.keys == listedKeys())
        reloadFrom(m_dm.lockedRow());
    return true;
}

void RecordEditor::reloadFrom(const QSqlRecord &fresh)
{
    // The row may have changed since it was listed: the edit starts from
    // what the lock read.
    if (m_current < 0 || fresh.isEmpty())
        return;
    QSqlRecord &listed = m_rows[m_current];
    bool changed = false;
    for (int i = 0; i < fresh.count(); ++i) {
        // Columns are matched by name, so those that only the select supplies, such as joined
        // ones, keep their listed values.
        const int at = listed.indexOf(fresh.fieldName(i));
        if (at >= 0 && RecordValuesDiffer(listed.value(at), fresh.value(i))) {
            listed.setValue(at, fresh.value(i));
            changed = true;
        }
    }
    if (changed)
        emit rowUpdated(m_current);
}

void RecordEditor::releaseTransaction()
{
    m_dm.RollBackADODataBase();
    m_locked = false;
}

bool RecordEditor::edit()
{
    // An edit or insert already under way counts as success, and neither the hook nor the lock is
    // repeated.
    if (m_mode != Mode::Browse)
        return true;
    if (!m_open)
        return false;
    // An edit of an empty list is an insert, as the suite's editors do it.
    if (m_current < 0)
        return insert();
    if (!beforeEdit())
        return false;
    if (!acquire(lockFor(Action::Edit), true))
        return false;
    // Copied after acquire(), which may have refreshed the listed row; copied earlier, the edit
    // would start from stale values.
    m_pending = m_rows[m_current];
    m_mode = Mode::Edit;
    emit modeChanged(m_mode);
    emit recordChanged();
    afterEdit();
    return true;
}

bool RecordEditor::insert()
{
    return insertAt(false);
}

bool RecordEditor::append()
{
    return insertAt(true);
}

bool RecordEditor::insertAt(bool atEnd)
{
    // Any pending edit is posted before the position is worked out, and a refused post stops the
    // insert.
    if (!m_open || !checkBrowseMode())
        return false;
    if (!beforeInsert())
        return false;
    if (!acquire(lockFor(Action::Insert), false))
        return false;
    // With three rows and row 1 current, insert uses 1 and pushes the old row to 2, while append
    // uses 3. In an empty list both use 0.
    const int at = atEnd ? rowCount() : m_current < 0 ? 0 : m_current;
    QSqlRecord fresh = m_template;
    emit rowAboutToBeInserted(at);
    // A blank row stands in the list while the insert is pending. post() overwrites it and
    // cancel() removes it.
    m_rows.insert(at, fresh);
    m_current = at;
    emit rowInserted(at);
    m_pending = fresh;
    m_mode = Mode::Insert;
    // The mode is already Insert, because setPendingValue() ignores calls while browsing. Defaults
    // written straight into the record emit no valueChanged; the recordChanged from scrolled()
    // covers them.
    afterInsert(m_pending);
    emit modeChanged(m_mode);
    scrolled();
    return true;
}

QVariant RecordEditor::converted(const QString &columnName, const QVariant &value) const
{
    const QMetaType type = m_template.field(columnName).metaType();
    // An emptied field holds nothing, as the data-aware edits stored it.
    if (!value.isValid() || value.isNull()
        || (value.metaType().id() == QMetaType::QString && value.toString().isEmpty()))
        return QVariant(type);
    if (!type.isValid() || value.metaType() == type)
        return value;
    QVariant v = value;
    // The text "12" becomes 12 for an integer column, while "abc" cannot be converted and leaves
    // the field null.
    return v.convert(type) ? v : QVariant(type);
}

bool RecordEditor::setValue(const QString &columnName, const QVariant &value)
{
    Q_ASSERT_X(m_template.indexOf(columnName) >= 0, "RecordEditor::setValue", "unknown column");
    if (m_template.indexOf(columnName) < 0)
        return false;
    if (m_mode == Mode::Browse && !edit())
        return false;
    setPendingValue(columnName, value);
    return true;
}

void RecordEditor::setPendingValue(const QString &columnName, const QVariant &value)
{
    if (m_mode == Mode::Browse)
        return;
    const QVariant v = converted(columnName, value);
    // An equal value ends here without signals, so a listener that writes the same value back does
    // not start a loop.
    if (!RecordValuesDiffer(recordValue(m_pending, columnName), v))
        return;
    m_pending.setValue(columnName, v);
    emit valueChanged(columnName);
    emit rowUpdated(m_current);
}

void RecordEditor::takePending(const QSqlRecord &row)
{
    // Only what a hook changed: an untouched empty text stays as stored.
    for (int i = 0; i < row.count(); ++i) {
        if (RecordValuesDiffer(row.value(i), recordValue(m_pending, row.fieldName(i))))
            setPendingValue(row.fieldName(i), row.value(i));
    }
}

bool RecordEditor::runStatement(const RowStatement &statement, bool mustTouchRow, QSqlError *error)
{
    QSqlQuery q(database());
    q.prepare(statement.sql);
    for (const QVariant &value : statement.values)
        q.addBindValue(value);
    // Set after the prepare: a failure rolls back to it while the query still
    // lives, so the driver can free its prepared statement.
    Savepoint savepoint(database());
    if (!q.exec()) {
        *error = q.lastError();
        // PostgreSQL refuses further statements in a transaction after an error. Going back to the
        // savepoint keeps it usable, so postError() can still query before post() rolls it back.
        savepoint.rollback();
        return false;
    }
    savepoint.release();
    // The row went away under us: say so rather than look saved.
    if (mustTouchRow && q.numRowsAffected() == 0) {
        *error = MissingRecordError();
        return false;
    }
    return true;
}

bool RecordEditor::post()
{
    if (m_mode == Mode::Browse)
        return true;
    // Kept because m_mode is back to Browse by the time afterPost() is told what was posted.
    const Mode mode = m_mode;
    const RecordLock lock = lockFor(mode == Mode::Edit ? Action::Edit : Action::Insert);
    // An earlier error rolled the transaction back (or another editor on the
    // connection ended it): lock again, keeping what the user typed.
    if (lock.kind != RecordLock::Kind::None && !lockHeld() && !acquire(lock, false))
        return false;

    QSqlRecord row = m_pending;
    const bool checked = beforePost(row);
    // Taken over even when the check refused, so values the hook corrected or filled in stay in
    // the pending row.
    takePending(row);
    if (!checked)
        return false;

    // Attempts run from 0 to 20, so a hook that keeps asking for a retry gets 21 tries before the
    // post is refused.
    for (int attempt = 0;; ++attempt) {
        QSqlDatabase db = database();
        if (!m_dm.inTransaction() && !db.transaction()) {
            showError(DbErrorText(db.lastError()));
            return false;
        }
        m_locked = true;
        const RowStatement statement = mode == Mode::Insert
                                           ? InsertRowStatement(m_table, m_pending)
                                           : UpdateRowStatement(m_table, m_pending, m_rows[m_current]);
        QSqlError error;
        if (statement.isEmpty() || runStatement(statement, mode == Mode::Edit, &error)) {
            if (!afterWrite(m_pending, mode)) {
                releaseTransaction();
                if (!keepsRowAfterFailedWrite(mode)) {
                    // cancel() comes first because requery() does nothing unless the editor is
                    // browsing.
                    cancel();
                    requery();
                }
                return false;
            }
            break;
        }
        row = m_pending;
        // The hook runs before the rollback and works on a copy; its changes are then taken into
        // the pending row whether it retries or refuses.
        const PostErrorAction action = postError(error, row);
        releaseTransaction();
        takePending(row);
        if (action != PostErrorAction::Retry || attempt >= kMaxPostRetries)
            return false;
        // The rollback gave up the row lock, so a retry has to take it again. Other kinds get
        // their new transaction at the top of the loop.
        if (lock.kind == RecordLock::Kind::Row && !acquire(lock, false))
            return false;
    }
    // After a failed commit the mode and pending values remain. With m_locked false, the next post
    // takes any row or transaction lock again.
    if (!m_dm.CommitADODataBase()) {
        m_locked = false;
        return false;
    }
    m_locked = false;
    // The list takes the values as they were sent; anything the server altered on writing shows
    // only after the select runs again.
    m_rows[m_current] = m_pending;
    m_pending = QSqlRecord();
    m_mode = Mode::Browse;
    emit rowUpdated(m_current);
    emit modeChanged(m_mode);
    afterPost(mode);
    return true;
}

RecordEditor::PostErrorAction RecordEditor::postError(const QSqlError &error, QSqlRecord &)
{
    showError(errorMessage(error));
    return PostErrorAction::Refuse;
}

void RecordEditor::cancel()
{
    if (m_mode == Mode::Browse)
        return;
    const Mode mode = m_mode;
    // Reset before the signals, so a listener that calls row() already gets the listed values, not
    // the abandoned ones.
    m_mode = Mode::Browse;
    m_pending = QSqlRecord();
    if (mode == Mode::Insert) {
        const int at = m_current;
        emit rowAboutToBeRemoved(at);
        m_rows.removeAt(at);
        // The row that moves up becomes current, or the new last one. Cancelling an append at
        // index 3 leaves three rows and makes row 2 current.
        m_current = m_rows.isEmpty() ? -1 : qMin(at, rowCount() - 1);
        emit rowRemoved(at);
    } else {
        emit rowUpdated(m_current);
    }
    releaseTransaction();
    emit modeChanged(m_mode);
    afterCancel();
    if (mode == Mode::Insert)
        scrolled();
    else
        emit recordChanged();
}

bool RecordEditor::remove()
{
    // A new row does not exist on the server yet, so dropping it is the whole delete.
    if (m_mode == Mode::Insert) {
        cancel();
        return true;
    }
    if (m_current < 0)
        return false;
    if (!beforeDelete())
        return false;
    if (!acquire(lockFor(Action::Delete), false))
        return false;
    const QSqlRecord listed = m_rows[m_current];
    QSqlError error;
    // Dependent rows go first, in the same transaction, so that foreign keys pointing at the row
    // do not block its delete, and a later failure restores them.
    if (!deleteDependents(listed, &error)) {
        if (error.isValid())
            showError(errorMessage(error));
        releaseTransaction();
        return false;
    }
    if (!runStatement(DeleteRowStatement(m_table, listed), true, &error)) {
        if (error.nativeErrorCode() == MissingRecordError().nativeErrorCode() && goneRowCountsAsDeleted()) {
            // This also undoes what deleteDependents() removed.
            releaseTransaction();
            rereadWithoutGoneRow();
            return true;
        }
        showError(errorMessage(error));
        releaseTransaction();
        return false;
    }
    if (!m_dm.CommitADODataBase()) {
        m_locked = false;
        return false;
    }
    m_locked = false;
    const int at = m_current;
    // The delete can start from an edit, whose pending values are dropped only now that the commit
    // has succeeded. A delete that fails earlier leaves the edit in place.
    if (m_mode != Mode::Browse) {
        m_mode = Mode::Browse;
        m_pending = QSqlRecord();
        emit modeChanged(m_mode);
    }
    emit rowAboutToBeRemoved(at);
    m_rows.removeAt(at);
    m_current = m_rows.isEmpty() ? -1 : qMin(at, rowCount() - 1);
    emit rowRemoved(at);
    afterDelete();
    scrolled();
    return true;
}

void RecordEditor::rereadWithoutGoneRow()
{
    // A pending edit belonged to the row that is gone.
    const int at = m_current;
    // open() resets the mode too, but without a signal, so modeChanged is sent here.
    if (m_mode != Mode::Browse) {
        m_mode = Mode::Browse;
        m_pending = QSqlRecord();
        emit modeChanged(m_mode);
    }
    if (!open())
        return;
    afterDelete();
    // Near where the gone row stood, as after a delete of one's own.
    if (at > 0 && rowCount() > 0)
        moveTo(qMin(at, rowCount() - 1));
}

bool RecordEditor::moveTo(int index)
{
    if (index < 0 || index >= rowCount())
        return false;
    // An index out of range is refused above without posting. From here the pending edit is posted
    // even if the index is the current row, which then skips beforeScroll().
    if (!checkBrowseMode())
        return false;
    if (index == m_current)
        return true;
    if (!beforeScroll())
        return false;
    m_current = index;
    scrolled();
    return true;
}

bool RecordEditor::locate(const QString &columnName, const QVariant &value)
{
    if (!checkBrowseMode())
        return false;
    // Searched after the post, so the match is against saved values. The post stands even when no
    // row is found.
    const int index = findRow(columnName, value);
    return index >= 0 && moveTo(index);
}

void RecordEditor::scrolled()
{
    // The hook runs before the signals, so listeners see whatever it has already updated.
    afterScroll();
    emit currentChanged(m_current);
    emit recordChanged();
}

bool RecordEditor::execGuarded(QSqlQuery &query)
{
    Savepoint savepoint(database());
    if (!query.exec())
        return false; // the savepoint's destructor rolls back to it
    savepoint.release();
    return true;
}

QString RecordEditor::errorMessage(const QSqlError &error) const
{
    const QString state = Pg::sqlState(error);
    // An empty window text falls through to the general wording of DbErrorText().
    if ((state == u"23503"_s || state == u"23001"_s) && !m_texts.foreignKey.isEmpty())
        return m_texts.foreignKey;
    if (state == u"23505"_s && !m_texts.duplicate.isEmpty())
        return m_texts.duplicate;
    return DbErrorText(error);
}

void RecordEditor::showError(const QString &text) const
{
    m_messenger.showMsg(u"خطا"_s, text, Msg::Information);
}
