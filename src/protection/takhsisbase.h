#pragma once

#include "protection/takhsislist.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Messenger;
class QSqlRecord;
class TCentralDm;

// What the three assignment managers share: the central connection their
// lists read, the messenger of their questions, and the rights test of a
// delete.
class TakhsisManager : public QObject
{
    Q_OBJECT

public:
    TCentralDm &dm() const { return m_dm; }
    Messenger &messenger() const { return m_messenger; }

protected:
    TakhsisManager(TCentralDm &dm, Messenger &messenger, QObject *parent);

    // False, with its message, when the operator may not delete.
    bool deleteAllowed() const;

    TCentralDm &m_dm;
    Messenger &m_messenger;
};

// What the three assignment dialogs share: the read-only list they offer
// and the walk that writes the chosen rows.
class TakhsisTool : public QObject
{
    Q_OBJECT

public:
    ~TakhsisTool() override;

    // The list offered: what is not held yet.
    TakhsisList &list() { return *m_list; }
    // Reads the list for the manager's current rows.
    virtual bool open() = 0;

    enum class Outcome { Refused, Failed, Done };
    // Rows this dialog wrote, over all its confirms.
    int written() const { return m_written; }

protected:
    TakhsisTool(const TakhsisManager &manager, const QString &selectSql, QObject *parent);

    // The messages of a confirm: no insert right, nothing chosen, a row
    // refused.
    struct Texts
    {
        QString noRight;
        QString nothingChosen;
        QString failed;
    };
    // Writes the rows of the list at `rows` (list indexes), in list order,
    // through `target`; `values` gives a chosen row's new values. Refused:
    // a right or the selection was missing, nothing written. Failed: a row
    // was refused; the rows before it stay written, its message was shown
    // and the list offers again only what is not held. Done: every row
    // written, then `reload` shows them.
    Outcome insertChosen(QList<int> rows, const Texts &texts,
                         const std::function<TakhsisList::Values(const QSqlRecord &)> &values, TakhsisList &target,
                         const std::function<void()> &reload);

private:
    Messenger &m_messenger;
    std::unique_ptr<TakhsisList> m_list;
    int m_written = 0;
};
