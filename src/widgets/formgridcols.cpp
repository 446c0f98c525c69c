/*
 * Turns the columns of a grid's source model into a check list and writes the check marks back as
 * shown or hidden columns. Each item carries its column number in Qt::UserRole, by which apply()
 * finds the column again. The OK button follows the check marks through updateOk. OK only accepts
 * the dialog; applying the choice is a separate call that needs the grid given to setGrid.
 */
#include "widgets/formgridcols.h"
#include "ui_formgridcols.h"

#include "widgets/clientdatasetgrid.h"

#include <QListWidgetItem>

TFormGridCols::TFormGridCols(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFormGridCols>())
{
    ui->setupUi(this);
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnAll, &QPushButton::clicked, this, [this] { checkAll(true); });
    connect(ui->btnNone, &QPushButton::clicked, this, [this] { checkAll(false); });
    connect(ui->clbColumns, &QListWidget::itemChanged, this, &TFormGridCols::updateOk);
    updateOk();
}

TFormGridCols::~TFormGridCols() = default;

void TFormGridCols::setGrid(TClientDataSetGrid *grid)
{
    m_grid = grid;
    // An item joins the list as it is constructed, so without the blocker each later change to it
    // would run updateOk.
    const QSignalBlocker blocker(ui->clbColumns);
    ui->clbColumns->clear();
    const QAbstractItemModel *source = grid ? grid->sourceModel() : nullptr;
    if (source) {
        for (int column = 0; column < source->columnCount(); ++column) {
            auto *item = new QListWidgetItem(
                source->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), ui->clbColumns);
            item->setData(Qt::UserRole, column);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(grid->isColumnHidden(column) ? Qt::Unchecked : Qt::Checked);
        }
    }
    ui->btnOK->setEnabled(ui->clbColumns->count() > 0);
}

void TFormGridCols::checkAll(bool checked)
{
    {
        // Blocked so that the button is set once at the end, not after each item.
        const QSignalBlocker blocker(ui->clbColumns);
        for (int i = 0; i < ui->clbColumns->count(); ++i)
            ui->clbColumns->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    ui->btnOK->setEnabled(checked && ui->clbColumns->count() > 0);
}

void TFormGridCols::updateOk()
{
    bool anyChecked = false;
    for (int i = 0; i < ui->clbColumns->count() && !anyChecked; ++i)
        anyChecked = ui->clbColumns->item(i)->checkState() == Qt::Checked;
    ui->btnOK->setEnabled(anyChecked);
}

void TFormGridCols::apply()
{
    // m_grid is a QPointer and becomes null if the grid is destroyed while the chooser still
    // exists.
    if (!m_grid)
        return;
    m_grid->setUpdatesEnabled(false);
    for (int i = 0; i < ui->clbColumns->count(); ++i) {
        const QListWidgetItem *item = ui->clbColumns->item(i);
        const int column = item->data(Qt::UserRole).toInt();
        // Position counts in visual order: if column 2 stands at the front and everything is
        // unchecked, column 2 is left as it is and the others are hidden.
        if (item->checkState() == Qt::Checked)
            m_grid->setColumnHidden(column, false);
        else if (m_grid->horizontalHeader()->visualIndex(column) != 0)
            m_grid->setColumnHidden(column, true);
    }
    m_grid->setUpdatesEnabled(true);
}
