/*
 * Carries the delete check of the assignment managers and the confirm step of their dialogs. A
 * confirm checks the right, then the selection, builds all new rows and only then writes them
 * through the target list, so a refusal leaves nothing written.
 */
#include "protection/takhsisbase.h"

#include "protection/takhsistexts.h"

#include "base/messenger.h"

TakhsisManager::TakhsisManager(TCentralDm &dm, Messenger &messenger, QObject *parent)
    : QObject(parent), m_dm(dm), m_messenger(messenger)
{
}

bool TakhsisManager::deleteAllowed() const
{
    if (AssignAllows(Right::Delete))
        return true;
    m_messenger.showMsg(TakhsisTexts::Error, TakhsisTexts::NoDeleteRight, Msg::Error);
    return false;
}

TakhsisTool::TakhsisTool(const TakhsisManager &manager, const QString &selectSql, QObject *parent)
    : QObject(parent)
    , m_messenger(manager.messenger())
    , m_list(std::make_unique<TakhsisList>(manager.dm(), manager.messenger(), ReadOnlyTable(selectSql)))
{
}

TakhsisTool::~TakhsisTool() = default;

TakhsisTool::Outcome TakhsisTool::insertChosen(QList<int> rows, const Texts &texts,
                                               const std::function<TakhsisList::Values(const QSqlRecord &)> &values,
                                               TakhsisList &target, const std::function<void()> &reload)
{
    if (!AssignAllows(Right::Insert)) {
        m_messenger.showMsg(TakhsisTexts::Error, texts.noRight, Msg::Error);
        return Outcome::Refused;
    }
    // The test for an empty selection comes after this step, so it judges the rows that ListOrder
    // returns.
    rows = ListOrder(rows, m_list->rowCount());
    if (rows.isEmpty()) {
        m_messenger.showMsg(TakhsisTexts::Error, texts.nothingChosen, Msg::Error);
        return Outcome::Refused;
    }
    // All values are read from the offered list before the first write.
    QList<TakhsisList::Values> chosen;
    for (int row : std::as_const(rows))
        chosen << values(m_list->row(row));
    const TakhsisList::WalkResult result = target.insertRows(chosen);
    // Counted before the failure test: if two rows were written and the third was refused, the two
    // still count.
    m_written += result.written;
    if (result.failed) {
        m_messenger.showMsg(TakhsisTexts::Error, texts.failed, Msg::Error);
        // What was written is held now: offer only the rest.
        open();
        return Outcome::Failed;
    }
    // Only the caller's lists are refreshed here; the offered list is not read again.
    reload();
    return Outcome::Done;
}
