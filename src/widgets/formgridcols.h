#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

class TClientDataSetGrid;

namespace Ui {
class TFormGridCols;
}

// The column chooser of the sortable grid: one checkable item per column of
// the grid's model, in the model's order, checked when the column is shown.
class TFormGridCols : public QDialog
{
    Q_OBJECT

public:
    explicit TFormGridCols(QWidget *parent = nullptr);
    ~TFormGridCols() override;

    // Fills the list from the grid; no grid empties it.
    void setGrid(TClientDataSetGrid *grid);
    TClientDataSetGrid *grid() const { return m_grid; }
    // Shows the checked columns and hides the others, except the first
    // column shown, which is never hidden.
    void apply();

private:
    void checkAll(bool checked);
    void updateOk();

    std::unique_ptr<Ui::TFormGridCols> ui;
    QPointer<TClientDataSetGrid> m_grid;
};
