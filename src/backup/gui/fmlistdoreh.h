#pragma once

#include <QDialog>

#include <memory>

class QSqlQueryModel;
class TCentralDm;

namespace Ui {
class TFMListDoreh;
}

// The list of period databases to choose one from (Doreh.Dor06).
class TFMListDoreh : public QDialog
{
    Q_OBJECT

public:
    explicit TFMListDoreh(TCentralDm &dm, QWidget *parent = nullptr);
    ~TFMListDoreh() override;

    // The row to start on when the list opens: the database of that name,
    // whatever its letter case (the server-job window passes its own).
    void setPreferredDatabase(const QString &name) { m_preferred = name; }
    // Dor06 of the current row; empty when there is none.
    QString chosenDatabase() const;
    QSqlQueryModel *model() const { return m_model; }
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TFMListDoreh> ui;
    TCentralDm &m_dm;
    QSqlQueryModel *m_model;
    QString m_preferred;
};
