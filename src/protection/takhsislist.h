#pragma once

#include "base/curuser.h"
#include "base/recordeditor.h"
#include "base/rightcode.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// The protection tool of the main menu: the assignment windows open only
// from its window, and every change they make needs its rights.
constexpr int AssignRightsTool = 3;
inline bool AssignAllows(Right right)
{
    return CurUser.hasRight(AssignRightsTool, right);
}

// One list of the assignment windows: a select over the central connection
// with its current row, and, for the lists that change a table, the writes
// of the editing protocol without row locks (each write is its own short
// transaction, as these windows write straight to the table).
//
// Every write needs its right of the protection tool, checked by the
// protocol's hooks before anything is written: a list can never write what
// its window refused.
class TakhsisList final : public RecordEditor
{
    Q_OBJECT

public:
    // A read-only list: `table.table` empty, nothing can be written.
    TakhsisList(TCentralDm &dm, Messenger &messenger, RecordTable table, QObject *parent = nullptr);

    bool isReadOnly() const { return table().table.isEmpty(); }

    // Re-runs the select with new values for its "?" marks (a detail list
    // whose master moved). A pending edit is posted first, or dropped when
    // its post was refused (the message was shown). Failing selects leave
    // an empty list after their message.
    bool reopen(const QVariantList &values);
    // The integer in a column of the current row; 0 without a row.
    int intValue(const QString &column) const { return value(column).toInt(); }

    // The question of a delete (caption "تاييد حذف") and the text shown
    // when the server refuses it.
    void setDeleteTexts(const QString &question, const QString &failure);
    // Deletes the current row after its question; a failure shows the
    // failure text. A row another operator removed first is no failure:
    // the list is read again as the table now is. False when nothing was
    // deleted.
    bool deleteCurrent();

    // One row of a multi-select walk: its columns and values.
    using Values = QList<QPair<QString, QVariant>>;
    struct WalkResult
    {
        int written = 0;     // rows written and committed, in order
        bool failed = false; // a row was refused: the walk stopped there
    };
    // Inserts the rows one by one, in the order given, each its own
    // statement and transaction. The first refusal cancels that row and
    // ends the walk; the rows already written stay. No message is shown:
    // the caller shows its own.
    WalkResult insertRows(const QList<Values> &rows);

    QString errorMessage(const QSqlError &error) const override;

protected:
    RecordLock lockFor(Action action) const override;
    bool beforeInsert() override;
    bool beforeEdit() override;
    bool beforeDelete() override;
    bool goneRowCountsAsDeleted() const override { return true; }
    PostErrorAction postError(const QSqlError &error, QSqlRecord &row) override;

private:
    QString m_deleteQuestion;
    QString m_deleteFailure;
    bool m_deleting = false;
    bool m_walking = false;
};

// A list that only reads: the select alone.
RecordTable ReadOnlyTable(const QString &selectSql);
// The period assignments: DUsers by its key (system, user, period).
RecordTable DUsersTable(const QString &selectSql);
// The values of a new DUsers row, the writer and the date of the write from
// CurUser.
TakhsisList::Values NewDUsersRow(int system, int user, int period);

// The column of a right in UserTool ("Utl05" view ... "Utl08" edit).
QString RightColumnName(RightColumn right);
// The rights table of the assignment windows: UserTool by its key, the
// columns a new row and a toggle write (Utl96 keeps the table's default).
RecordTable UserToolTable(const QString &selectSql);
// The values of a new UserTool row: every right granted with its own check
// value, the writer and the date of the write from CurUser.
TakhsisList::Values NewUserToolRow(int system, int user, int menuItem, int kind);

// The space bar on a right of the current UserTool row: without the edit
// right nothing happens; otherwise the right becomes 0 when it holds the
// row's own check value and that value when it holds anything else. The
// change stays pending in the row until it is posted. False when nothing
// changed.
bool ToggleRight(TakhsisList &rights, RightColumn right);

// The first kind item a window opens on, from the page index of the
// protection window's tab: 1 side features (item 3), 2 features (2),
// 3 reports (1), 4 editing forms (0); periods (0) gives `periodsItem`.
int KindItemOfTab(int tab, int periodsItem);

// The rows at `rows` of a list, once each and in list order.
QList<int> ListOrder(QList<int> rows, int rowCount);
