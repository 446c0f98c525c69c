#pragma once

#include "backup/backupmachine.h"

#include <QDialog>
#include <QSqlRecord>

#include <memory>

class LeftToRightColumns;
class QSqlQueryModel;
class TCentralDm;

namespace Ui {
class TFMListBackup;
}

// The saved rows of CBbackupMachine of one kind, to choose one from.
class TFMListBackup : public QDialog
{
    Q_OBJECT

public:
    explicit TFMListBackup(TCentralDm &dm, QWidget *parent = nullptr);
    ~TFMListBackup() override;

    // CBbm33 of the rows listed: 0 server jobs, 1 the scheduled backup.
    void setRowKind(int kind) { m_kind = kind; }
    // The row to start on: the one whose name (CBbm02) is that name,
    // whatever its letter case; ignored when empty.
    void setPreferredName(const QString &name) { m_preferred = name; }

    // Every column of the current row (CBbm01 to CBbm32, CBbm34, EXIST);
    // an empty record when there is none.
    QSqlRecord chosenRecord() const;
    BackupMachineRow chosenRow() const { return BackupMachineRow::fromRecord(chosenRecord()); }
    QSqlQueryModel *model() const { return m_model; }
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TFMListBackup> ui;
    TCentralDm &m_dm;
    QSqlQueryModel *m_model;
    LeftToRightColumns *m_shown;
    int m_kind = 0;
    QString m_preferred;
};
