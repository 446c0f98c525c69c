#pragma once

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

class Messenger;
class QSqlQuery;
class TCentralDm;

// The table an editor writes: its name as the lock and the statements name it,
// its key columns (in the order LockRecord takes them), the columns a post may
// write, and the list the window shows.
struct RecordTable
{
    QString table;            // "Users"
    QStringList keyColumns;   // {"Use01"}; integer columns
    QStringList writeColumns; // keys included; columns not listed are never written
    QString selectSql;        // the list, with "?" for selectValues
    QVariantList selectValues;
};

// The window's own texts for the server's refusals of a post or delete.
struct RecordErrorTexts
{
    QString foreignKey; // SQLSTATE 23503 / 23001: the row is still referred to, or refers to nothing
    QString duplicate;  // SQLSTATE 23505: a key or unique value is taken
};

// What an action locks before it starts: nothing, only a transaction, or a
// row by LockRecord (the edited row, or another row that guards it, as the
// admission row guards its rights and periods).
struct RecordLock
{
    enum class Kind { None, Transaction, Row };
    Kind kind = Kind::None;
    QString table;
    QList<int> keys;

    static RecordLock none() { return {}; }
    static RecordLock transaction() { return {Kind::Transaction, {}, {}}; }
    static RecordLock row(const QString &table, const QList<int> &keys) { return {Kind::Row, table, keys}; }
};

// One statement of one row, every value bound.
struct RowStatement
{
    QString sql;
    QVariantList values;
    bool isEmpty() const { return sql.isEmpty(); }
};

// The statements of a post and a delete. Identifiers are quoted; the table's
// names are folded to lower case as the unquoted schema made them.
RowStatement InsertRowStatement(const RecordTable &table, const QSqlRecord &row);
// Only the written columns whose value differs from `listed`; empty when none
// does. The row is found by the key values of `listed`, so a changed key is
// written too.
RowStatement UpdateRowStatement(const RecordTable &table, const QSqlRecord &row, const QSqlRecord &listed);
RowStatement DeleteRowStatement(const RecordTable &table, const QSqlRecord &listed);

// True when two values differ, a null differing from every value.
bool RecordValuesDiffer(const QVariant &a, const QVariant &b);

// A savepoint on a connection that holds a transaction, so that a statement
// that fails does not abort the transaction and lose its row locks. Without a
// transaction it does nothing. Rolled back to in the destructor unless released.
class Savepoint
{
public:
    explicit Savepoint(QSqlDatabase db);
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;

    bool isActive() const { return m_active; }
    bool release();
    bool rollback();

private:
    QSqlDatabase m_db;
    QString m_name;
    bool m_active = false;
};

// The editing protocol of the windows that lock (users, protection, periods),
// on the one central connection:
//  - edit and delete lock first (LockRecord); an edit of the locked row starts
//    from the row as the lock read it;
//  - a post writes, checks that an UPDATE found its row, and commits; a failed
//    commit is a failed post;
//  - cancel and every error roll back; after an error the row stays in edit
//    or insert as the user left it, and the next post takes the lock again;
//  - moving to another row, inserting, and closing the window post a pending
//    edit first; a refused post keeps the current row.
// The window's rules come in through the protected hooks (the dataset
// events). A hook that returns false has shown its message (or needs
// none) and the action ends without changing anything.
class RecordEditor : public QObject
{
    Q_OBJECT

public:
    enum class Mode { Browse, Edit, Insert };
    enum class Action { Insert, Edit, Delete };

    RecordEditor(TCentralDm &dm, Messenger &messenger, RecordTable table, RecordErrorTexts texts,
                 QObject *parent = nullptr);
    ~RecordEditor() override;

    TCentralDm &dm() const { return m_dm; }
    Messenger &messenger() const { return m_messenger; }
    QSqlDatabase database() const;
    const RecordTable &table() const { return m_table; }
    // New values for the select's "?", for a list that follows another
    // (its master's current row); takes effect at the next open().
    void setSelectValues(const QVariantList &values) { m_table.selectValues = values; }

    // --- The list ---
    // Runs the select; the first row becomes current. False after the message.
    bool open();
    // Runs the select again and goes back to the row with the same key (else
    // the first). Only while browsing.
    bool requery();
    // Drops the list; a pending edit is cancelled (callers post it first).
    void close();
    bool isOpen() const { return m_open; }
    int rowCount() const { return int(m_rows.size()); }
    int currentIndex() const { return m_current; }
    // A listed row; for the current row while editing, the pending values.
    QSqlRecord row(int index) const;
    // The current row's values (the pending ones while editing); empty without a row.
    QSqlRecord record() const;
    QVariant value(const QString &column) const;
    // The current row as listed (before the pending changes).
    QSqlRecord listedRecord() const;
    // The row whose column equals value, -1 for none.
    int findRow(const QString &column, const QVariant &value) const;

    Mode mode() const { return m_mode; }
    bool isEditing() const { return m_mode != Mode::Browse; }

    // --- The protocol ---
    bool edit();
    // A new row before the current one (at the end of the list: append).
    bool insert();
    bool append();
    // Typing into a field: starts an edit when browsing (rights and lock
    // apply); false when that was refused and the value was not taken.
    bool setValue(const QString &column, const QVariant &value);
    bool post();
    void cancel();
    bool remove();
    // Posts a pending edit; true when the editor is browsing afterwards.
    bool checkBrowseMode() { return post(); }

    bool moveTo(int index);
    bool first() { return moveTo(0); }
    bool prior() { return m_current > 0 ? moveTo(m_current - 1) : checkBrowseMode(); }
    bool next() { return m_current + 1 < rowCount() ? moveTo(m_current + 1) : checkBrowseMode(); }
    bool last() { return moveTo(rowCount() - 1); }
    // Moves to the row whose column equals value; false when none does (the
    // current row stays) or the pending post was refused.
    bool locate(const QString &column, const QVariant &value);

    // Runs a prepared query under a savepoint when a transaction is open, so
    // a failure leaves the transaction and its locks usable.
    bool execGuarded(QSqlQuery &query);

    // The text shown for a server error of a post or delete.
    virtual QString errorMessage(const QSqlError &error) const;

signals:
    void modeChanged(RecordEditor::Mode mode);
    // After every move to another row (also after an insert and after a
    // delete or a cancelled insert), once afterScroll has run.
    void currentChanged(int index);
    // The current row's values were replaced (moved, reloaded, cancelled).
    void recordChanged();
    // One pending value changed (setValue or a hook).
    void valueChanged(const QString &column);
    // Changes of the list, announced before and after as item models need.
    void rowsAboutToBeReset();
    void rowsReset();
    void rowAboutToBeInserted(int index);
    void rowInserted(int index);
    void rowAboutToBeRemoved(int index);
    void rowRemoved(int index);
    // A listed row, or the pending values of the current row, changed.
    void rowUpdated(int index);

protected:
    // The lock an action takes: by default a row lock of the edited row for
    // edit and delete, nothing for insert.
    virtual RecordLock lockFor(Action action) const;
    virtual bool beforeInsert() { return true; }
    // Defaults of a new row.
    virtual void afterInsert(QSqlRecord &) {}
    virtual bool beforeEdit() { return true; }
    // The edit has started (after the lock, with the row as the lock read it).
    virtual void afterEdit() {}
    // The checks of a post, in the window's order; may complete the row.
    virtual bool beforePost(QSqlRecord &) { return true; }
    // Further work inside the post's transaction, before the commit.
    virtual bool afterWrite(const QSqlRecord &, Mode) { return true; }
    // After afterWrite refused and the transaction was rolled back: true
    // (the default) keeps the row as typed for another save; false drops it
    // (an insert leaves) and reads the list again.
    virtual bool keepsRowAfterFailedWrite(Mode) const { return true; }
    virtual void afterPost(Mode) {}
    virtual void afterCancel() {}
    virtual bool beforeDelete() { return true; }
    // Rows that go with the deleted one, inside its transaction, after the
    // lock. On false with *error set the editor shows errorMessage(*error);
    // with no error set the hook has shown its own message.
    virtual bool deleteDependents(const QSqlRecord &, QSqlError *) { return true; }
    virtual void afterDelete() {}
    // The delete found its row gone (another connection removed it first).
    // False (the default): the "missing record" error is shown. True: the
    // delete counts as done and the list is read again.
    virtual bool goneRowCountsAsDeleted() const { return false; }
    virtual void afterScroll() {}
    // Before a move to another row, once a pending edit is posted; false
    // keeps the current row (the hook has shown its message, if any).
    virtual bool beforeScroll() { return true; }

    enum class PostErrorAction { Refuse, Retry };
    // A server error of the post's statement. By default the message is shown
    // (errorMessage) and the post refused. Retry: the hook changed the row,
    // and the post is tried again in a new transaction (a few times at most).
    // The transaction is rolled back after this returns.
    virtual PostErrorAction postError(const QSqlError &error, QSqlRecord &row);

    // The editor's own changes of a pending value, from hooks.
    void setPendingValue(const QString &column, const QVariant &value);
    // Shows a message with the window's error caption.
    void showError(const QString &text) const;

private:
    bool insertAt(bool atEnd);
    bool acquire(const RecordLock &lock, bool reload);
    bool lockHeld() const;
    void reloadFrom(const QSqlRecord &fresh);
    bool runStatement(const RowStatement &statement, bool mustTouchRow, QSqlError *error);
    void takePending(const QSqlRecord &row);
    void releaseTransaction();
    void rereadWithoutGoneRow();
    QList<int> listedKeys() const;
    void scrolled();
    QVariant converted(const QString &column, const QVariant &value) const;

    TCentralDm &m_dm;
    Messenger &m_messenger;
    RecordTable m_table;
    RecordErrorTexts m_texts;
    bool m_open = false;
    QList<QSqlRecord> m_rows;
    QSqlRecord m_template;
    int m_current = -1;
    Mode m_mode = Mode::Browse;
    QSqlRecord m_pending;
    int m_insertReturn = -1; // the row that was current before an insert
    bool m_locked = false;   // this editor's lock (or transaction) is held
};
