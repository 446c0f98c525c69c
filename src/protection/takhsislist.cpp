/*
 * Gives the assignment windows their writable lists: the base editor runs the insert, edit, delete
 * and post steps, and the hooks here decide whether a step may start and how its failure is told.
 * The before-hooks turn away read-only lists and users without the matching right. Two flags,
 * raised only while a delete or a walk runs, change the error handling for that stretch. The free
 * functions build table descriptions and new rows, so that the columns a row fills match the
 * columns its table writes.
 */
#include "protection/takhsislist.h"

#include "protection/takhsistexts.h"

#include "base/centraldm.h"
#include "base/messenger.h"

#include <QScopedValueRollback>

#include <algorithm>

using namespace Qt::StringLiterals;

TakhsisList::TakhsisList(TCentralDm &dm, Messenger &messenger, RecordTable table, QObject *parent)
    : RecordEditor(dm, messenger, std::move(table), {}, parent)
{
}

// The pending edit is settled before the new values are set, because it belongs to a row of the
// old select. The values fill the "?" marks in order, so a caller must list them as the select
// does.
bool TakhsisList::reopen(const QVariantList &values)
{
    if (!checkBrowseMode())
        cancel();
    setSelectValues(values);
    if (open())
        return true;
    close();
    return false;
}

void TakhsisList::setDeleteTexts(const QString &question, const QString &failure)
{
    m_deleteQuestion = question;
    m_deleteFailure = failure;
}

bool TakhsisList::deleteCurrent()
{
    // Lets errorMessage know that a failure comes from a delete. The rollback puts the flag back
    // on every way out, so later posts get their usual messages.
    const QScopedValueRollback<bool> deleting(m_deleting, true);
    return remove();
}

// With three rows of which the second is refused at its post, the result is written 1 and failed
// true, and the third row is never tried.
TakhsisList::WalkResult TakhsisList::insertRows(const QList<Values> &rows)
{
    const QScopedValueRollback<bool> walking(m_walking, true);
    WalkResult result;
    for (const Values &row : rows) {
        if (!insert()) {
            result.failed = true;
            break;
        }
        for (const auto &[column, value] : row)
            setValue(column, value);
        if (!post()) {
            // The refused row would otherwise stay pending in the list and stand in the way of its
            // next use.
            cancel();
            result.failed = true;
            break;
        }
        ++result.written;
    }
    return result;
}

QString TakhsisList::errorMessage(const QSqlError &error) const
{
    // A list that was given no failure text falls through to the base message, so the question of
    // what went wrong is still answered.
    if (m_deleting && !m_deleteFailure.isEmpty())
        return m_deleteFailure;
    return RecordEditor::errorMessage(error);
}

RecordLock TakhsisList::lockFor(Action) const
{
    return RecordLock::none();
}

bool TakhsisList::beforeInsert()
{
    return !isReadOnly() && AssignAllows(Right::Insert);
}

bool TakhsisList::beforeEdit()
{
    return !isReadOnly() && AssignAllows(Right::Edit);
}

bool TakhsisList::beforeDelete()
{
    if (isReadOnly() || !AssignAllows(Right::Delete))
        return false;
    // Asked last, so a user without the right never sees the question. Any answer other than Yes
    // refuses the delete.
    return messenger().askYesNo(TakhsisTexts::DeleteCaption, m_deleteQuestion) == Msg::Yes;
}

RecordEditor::PostErrorAction TakhsisList::postError(const QSqlError &error, QSqlRecord &row)
{
    // A walk's caller names the failure in its own words.
    if (m_walking)
        return PostErrorAction::Refuse;
    return RecordEditor::postError(error, row);
}

// The enum's number is the last digit of the column name: 5 gives "Utl05". The fixed "Utl0" only
// suits one-digit values.
QString RightColumnName(RightColumn right)
{
    return u"Utl0"_s + QString::number(int(right));
}

// The table name stays empty, which is what isReadOnly tests and the before-hooks refuse on.
RecordTable ReadOnlyTable(const QString &selectSql)
{
    RecordTable table;
    table.selectSql = selectSql;
    return table;
}

RecordTable DUsersTable(const QString &selectSql)
{
    RecordTable table;
    table.table = u"DUsers"_s;
    table.keyColumns = {u"Dus01"_s, u"Dus02"_s, u"Dus03"_s};
    table.writeColumns = {u"Dus01"_s, u"Dus02"_s, u"Dus03"_s, u"Dus98"_s, u"Dus99"_s};
    table.selectSql = selectSql;
    return table;
}

TakhsisList::Values NewDUsersRow(int system, int user, int period)
{
    return {{u"Dus01"_s, system},
            {u"Dus02"_s, user},
            {u"Dus03"_s, period},
            {u"Dus98"_s, CurUser.UserCode},
            {u"Dus99"_s, CurUser.LoginDate}};
}

RecordTable UserToolTable(const QString &selectSql)
{
    RecordTable table;
    table.table = u"UserTool"_s;
    table.keyColumns = {u"Utl01"_s, u"Utl02"_s, u"Utl03"_s};
    // Columns that a select joins in from other tables, such as the user names in the menu
    // manager's holders, must stay out of this list: they are no columns of UserTool.
    table.writeColumns = {u"Utl01"_s, u"Utl02"_s, u"Utl03"_s, u"Utl04"_s, u"Utl05"_s,
                          u"Utl06"_s, u"Utl07"_s, u"Utl08"_s, u"Utl98"_s, u"Utl99"_s};
    table.selectSql = selectSql;
    return table;
}

TakhsisList::Values NewUserToolRow(int system, int user, int menuItem, int kind)
{
    TakhsisList::Values values{{u"Utl01"_s, system}, {u"Utl02"_s, user}, {u"Utl03"_s, menuItem}, {u"Utl04"_s, kind}};
    // Each code is computed from the row's key and the column, the same four arguments that
    // ToggleRight uses later to recognise a granted right. The kind has no part in it.
    for (RightColumn right : {RightColumn::View, RightColumn::Insert, RightColumn::Delete, RightColumn::Edit})
        values.append({RightColumnName(right), RightCode(system, user, menuItem, right)});
    values.append({u"Utl98"_s, CurUser.UserCode});
    values.append({u"Utl99"_s, CurUser.LoginDate});
    return values;
}

bool ToggleRight(TakhsisList &rights, RightColumn right)
{
    if (!AssignAllows(Right::Edit) || rights.currentIndex() < 0)
        return false;
    if (!rights.edit())
        return false;
    const qint32 code = RightCode(rights.intValue(u"Utl01"_s), rights.intValue(u"Utl02"_s),
                                  rights.intValue(u"Utl03"_s), right);
    const QString column = RightColumnName(right);
    const QVariant stored = rights.value(column);
    // Null is tested apart because it would convert to 0. With a code of 5000, a stored 5000
    // becomes 0, while null, 0 or 4999 becomes 5000.
    const bool granted = !stored.isNull() && stored.toLongLong() == code;
    return rights.setValue(column, granted ? 0 : code);
}

int KindItemOfTab(int tab, int periodsItem)
{
    switch (tab) {
    case 0:
        return periodsItem;
    case 1:
        return 3;
    case 2:
        return 2;
    case 3:
        return 1;
    default:
        return 0;
    }
}

QList<int> ListOrder(QList<int> rows, int rowCount)
{
    rows.removeIf([rowCount](int row) { return row < 0 || row >= rowCount; });
    // Sorting comes before unique, which drops only equal neighbours. With 5 rows, {4, 1, 4, -1,
    // 9} loses -1 and 9, is sorted to {1, 4, 4} and ends as {1, 4}.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}
