#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class Messenger;
class QSortFilterProxyModel;
class QSqlQueryModel;
class TCentralDm;

namespace Ui {
class TFMStatus;
class TFmStatusList;
}

// What the scheduled backup has done: the newest of its backups and whether
// failures are recorded. The two lists open in TFmStatusList, which shares
// this window's queries (and so their order).
class TFMStatus : public QDialog
{
    Q_OBJECT

public:
    TFMStatus(TCentralDm &dm, Messenger &messenger, QWidget *parent = nullptr);
    ~TFMStatus() override;

    QSortFilterProxyModel *backups() const { return m_backupsSorted; }
    QSortFilterProxyModel *errors() const { return m_errorsSorted; }
    // The row the labels show: the last of the backups in their order.
    int currentBackupRow() const { return m_current; }

    // LBError clicked: the list of failures.
    void showErrorList();
    // "مشاهده ليست": the list of backups.
    void showBackupList();
    // How an error file is shown (a read-only view by default).
    void setFileViewer(std::function<void(QWidget *, const QString &)> viewer) { m_viewer = std::move(viewer); }

    void refreshBackups();
    void refreshErrors();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void goToLastBackup();

    std::unique_ptr<Ui::TFMStatus> ui;
    TCentralDm &m_dm;
    Messenger &m_messenger;
    QSqlQueryModel *m_backups;
    QSqlQueryModel *m_errors;
    QSortFilterProxyModel *m_backupsSorted;
    QSortFilterProxyModel *m_errorsSorted;
    std::function<void(QWidget *, const QString &)> m_viewer;
    int m_current = -1;
};

// The list of the scheduled backup's backups or of its failures (exactly one
// grid shows); failures can be opened and their rows deleted.
class TFmStatusList : public QDialog
{
    Q_OBJECT

public:
    enum class Grid { Backups, Errors };
    TFmStatusList(TFMStatus &status, TCentralDm &dm, Messenger &messenger, Grid grid,
                  std::function<void(QWidget *, const QString &)> viewer, QWidget *parent = nullptr);
    ~TFmStatusList() override;

    // Double click or "نمايش فايل خطا".
    void showErrorFile();
    // "حذف ركورد".
    void deleteRecord();
    // "بروز رساني".
    void refresh();

private:
    int currentErrorKey() const;
    void deleteCurrent();

    std::unique_ptr<Ui::TFmStatusList> ui;
    TFMStatus &m_status;
    TCentralDm &m_dm;
    Messenger &m_messenger;
    Grid m_grid;
    std::function<void(QWidget *, const QString &)> m_viewer;
};

// An error file, read only, inside the program.
std::unique_ptr<QDialog> MakeErrorFileView(QWidget *parent, const QString &path);
void ShowErrorFile(QWidget *parent, const QString &path);
