#include "backup/gui/fmlistdoreh.h"
#include "ui_fmlistdoreh.h"

#include "base/centraldm.h"
#include "base/messenger.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QSqlError>
#include <QSqlQueryModel>

using namespace Qt::StringLiterals;

TFMListDoreh::TFMListDoreh(TCentralDm &dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFMListDoreh>()), m_dm(dm), m_model(new QSqlQueryModel(this))
{
    ui->setupUi(this);
    ui->DBGrid1->setModel(m_model);
    ui->DBGrid1->verticalHeader()->hide();
    ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
    connect(ui->DBGrid1, &QTableView::doubleClicked, this, &QDialog::accept);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BitBtn15, &QPushButton::clicked, this, &QDialog::reject);
}

TFMListDoreh::~TFMListDoreh() = default;

void TFMListDoreh::refresh()
{
    m_model->setQuery(u"SELECT DISTINCT Dor06, Dor03, Dor04, Dor05 FROM Doreh ORDER BY Dor06"_s,
                      m_dm.CentralAdoConnection());
    if (m_model->lastError().isValid()) {
        m_dm.messenger().showMsg(u"خطا"_s, DbErrorText(m_model->lastError()), Msg::Error);
        return;
    }
    const QString titles[] = {u"نام بانك اطلاعاتي"_s, u"نام دوره"_s, u"تاريخ شروع"_s, u"تاريخ خاتمه"_s};
    for (int column = 0; column < 4; ++column)
        m_model->setHeaderData(column, Qt::Horizontal, titles[column]);
}

void TFMListDoreh::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    refresh();
    // The database name is shown last, after the period's name and dates.
    QHeaderView *header = ui->DBGrid1->horizontalHeader();
    header->moveSection(header->visualIndex(0), 3);
    ui->DBGrid1->resizeColumnsToContents();
    // The section that stretches is the one last when stretching was set;
    // after the moves it is set again, so the new last one fills the grid.
    header->setStretchLastSection(false);
    header->setStretchLastSection(true);
    int row = 0;
    if (!m_preferred.isEmpty()) {
        for (int r = 0; r < m_model->rowCount(); ++r) {
            if (m_model->index(r, 0).data().toString().compare(m_preferred, Qt::CaseInsensitive) == 0) {
                row = r;
                break;
            }
        }
    }
    if (m_model->rowCount() > 0) {
        // selectRow would take the column under the view's right edge,
        // which is no column when the columns are narrower than the view.
        ui->DBGrid1->selectionModel()->setCurrentIndex(
            m_model->index(row, 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

QString TFMListDoreh::chosenDatabase() const
{
    const int row = ui->DBGrid1->currentIndex().row();
    if (row < 0 || row >= m_model->rowCount())
        return {};
    return m_model->index(row, 0).data().toString();
}
