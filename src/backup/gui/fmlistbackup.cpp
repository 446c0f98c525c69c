/*
 * Lists the saved backup rows of one kind and gives back the full record of the row chosen. Each
 * show runs the query again, lays out the columns and selects the preferred name. The grid reads
 * m_model through the proxy m_shown, so indexes must be mapped between the two whenever the
 * current row is set or read.
 */
#include "backup/gui/fmlistbackup.h"
#include "ui_fmlistbackup.h"

#include "widgets/lefttorightcolumns.h"
#include "base/centraldm.h"
#include "base/messenger.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>

using namespace Qt::StringLiterals;

TFMListBackup::TFMListBackup(TCentralDm &dm, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFMListBackup>())
    , m_dm(dm)
    , m_model(new QSqlQueryModel(this))
    , m_shown(new LeftToRightColumns({3, 23}, this)) // CBbm04 and CBbm24: paths
{
    ui->setupUi(this);
    m_shown->setSourceModel(m_model);
    ui->DBGrid1->setModel(m_shown);
    ui->DBGrid1->verticalHeader()->hide();
    ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
    connect(ui->DBGrid1, &QTableView::doubleClicked, this, &QDialog::accept);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BitBtn15, &QPushButton::clicked, this, &QDialog::reject);
}

TFMListBackup::~TFMListBackup() = default;

void TFMListBackup::refresh()
{
    const QSqlDatabase db = m_dm.CentralAdoConnection();
    QSqlQuery query(db);
    query.prepare(BackupMachine::listQueryText(db));
    query.addBindValue(m_kind);
    query.exec();
    // The result of exec is not tested above because the model takes over the error of a query
    // that failed, and lastError() then reports it.
    m_model->setQuery(std::move(query));
    if (m_model->lastError().isValid()) {
        m_dm.messenger().showMsg(u"خطا"_s, DbErrorText(m_model->lastError()), Msg::Error);
        return;
    }
    const struct
    {
        int column; // CBbm number
        QString title;
    } shown[] = {{2, u"نام پشتيبان"_s},   {4, u"مسير پشتيبان"_s}, {24, u"آدرس فايل خطا"_s},
                 {9, u"پ.پشتيبان"_s},     {17, u"ساعت شروع"_s},   {18, u"ساعت خاتمه"_s},
                 {19, u"تاريخ شروع"_s},   {20, u"تاريخ خاتمه"_s}, {3, u"توضيحات"_s}};
    QHeaderView *header = ui->DBGrid1->horizontalHeader();
    // Everything is hidden first, so only the columns named in the table above appear.
    for (int column = 0; column < m_model->columnCount(); ++column)
        ui->DBGrid1->setColumnHidden(column, true);
    int place = 0;
    for (const auto &entry : shown) {
        const int column = entry.column - 1; // CBbm01 is column 0
        m_model->setHeaderData(column, Qt::Horizontal, entry.title);
        ui->DBGrid1->setColumnHidden(column, false);
        // moveSection wants visual positions, and each move shifts the others, so the position is
        // looked up anew every time. CBbm02, column 1, goes to place 0, CBbm04, column 3, to place
        // 1, and CBbm03, column 2, ends at place 8. The same lookup lets refresh() run again on
        // columns already moved.
        header->moveSection(header->visualIndex(column), place++);
    }
    ui->DBGrid1->resizeColumnsToContents();
    // The section that stretches is the one last when stretching was set;
    // after the moves it is set again, so the new last one fills the grid.
    header->setStretchLastSection(false);
    header->setStretchLastSection(true);
}

void TFMListBackup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    refresh();
    // The first row is the fallback when no name is wanted or none matches.
    int row = 0;
    const QString wanted = m_preferred.trimmed();
    if (!wanted.isEmpty()) {
        for (int r = 0; r < m_model->rowCount(); ++r) {
            // Column 1 is CBbm02. Spaces around either name are ignored, and the first match wins.
            if (m_model->index(r, 1).data().toString().trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
                row = r;
                break;
            }
        }
    }
    if (m_model->rowCount() > 0) {
        // selectRow would take the column under the view's right edge,
        // which is no column when the columns are narrower than the view.
        ui->DBGrid1->selectionModel()->setCurrentIndex(
            m_shown->mapFromSource(m_model->index(row, 1)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

QSqlRecord TFMListBackup::chosenRecord() const
{
    // With no current row this is -1, which gives the empty record.
    const int row = m_shown->mapToSource(ui->DBGrid1->currentIndex()).row();
    if (row < 0 || row >= m_model->rowCount())
        return {};
    // Read from m_model and not from the grid, so the hidden columns are included.
    return m_model->record(row);
}
