#pragma once

#include <QDialog>

#include <memory>

class BackupRestore;
class Clock;
class Messenger;
class ProcessRunner;
class QStandardItemModel;
class QTableView;
class TWaitFm;

namespace Ui {
class TFmBackupRestoreList;
}

// The list of earlier backups (tag 0) or restores (tag 1) of one database,
// or of every database. The caller sets the tag and the database name before
// showing it.
class TFmBackupRestoreList : public QDialog
{
    Q_OBJECT

public:
    TFmBackupRestoreList(QWidget *parent, Messenger &messenger, const Clock &clock,
                         ProcessRunner &runner);
    ~TFmBackupRestoreList() override;

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &name) { m_databaseName = name; }
    bool listsAllDatabases() const { return m_allDatabases; }

    QTableView *grid() const;
    QStandardItemModel *rows() const { return m_rows; }
    // A click on a column title of the visible grid.
    void titleClicked(int column);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void fill();
    void setThirdColumnShown(bool shown);

    std::unique_ptr<Ui::TFmBackupRestoreList> ui;
    Messenger &m_messenger;
    std::unique_ptr<BackupRestore> m_logic;
    std::unique_ptr<TWaitFm> m_wait;
    QStandardItemModel *m_rows = nullptr;
    int m_tag = 0;
    QString m_databaseName;
    bool m_allDatabases = false;
    bool m_activated = false;
};
