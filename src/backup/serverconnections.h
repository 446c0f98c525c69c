#pragma once

#include "platform/serverprocedures.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class Messenger;

// The server's processes with the suite's user sitting at each one's
// computer: the list of the server connections window.
class ServerProcessModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Column
    {
        QString field;
        QString title;
        int width = 0;
    };

    explicit ServerProcessModel(QObject *parent = nullptr);

    static const QList<Column> &columns();

    // Reads the list again. On failure the old rows stay, false and *error.
    bool refresh(const QSqlDatabase &db, QString *error = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // DisplayRole: the text; EditRole: the raw value, so numbers and times sort
    // by value.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    const ServerMonitor::ProcessRow &row(int row) const { return m_rows.at(row); }
    // Any field of the list by its name, also those the grid does not show.
    static QVariant value(const ServerMonitor::ProcessRow &row, const QString &field);
    // As shown: the session's state in Persian words.
    QString text(int row, const QString &field) const;
    static QString statusText(const QString &status);
    // The first row of a process, -1 when it is not listed.
    int rowOfPid(qint64 spid) const;

private:
    QList<ServerMonitor::ProcessRow> m_rows;
};

// Ending a server process from the connections window, on the program's
// central connection (which is itself one of the listed processes).
class ServerConnections
{
public:
    ServerConnections(const QSqlDatabase &db, Messenger &messenger);

    ServerProcessModel &model() { return m_model; }
    const QSqlDatabase &connection() const { return m_db; }
    bool refresh(QString *error = nullptr) { return m_model.refresh(m_db, error); }

    enum class KillOutcome { NotAllowed, NothingListed, Declined, Failed, Ended };
    // Ends the process of a row of the list. Needs the delete right of the
    // open tool (CurMenu), else it stops without a word. Asks first; after the
    // end the list is read again. Every failure is shown once, and the
    // program's own session is never ended.
    KillOutcome kill(int row);

private:
    QSqlDatabase m_db;
    Messenger &m_messenger;
    ServerProcessModel m_model;
};
