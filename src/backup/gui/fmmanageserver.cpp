/*
 * Lists the connections of the server, refreshes the list, ends the chosen process and shows the
 * details of the current one in labels. Rows are numbered in two ways: currentRow() and
 * setCurrentRow() use rows of the ServerProcessModel, while the grid and moveBy() use the sorted
 * order on screen. The grid's sourceRow and the proxy's proxyRow translate between them, and
 * mixing the two would pick the wrong process once the list is sorted.
 */
#include "backup/gui/fmmanageserver.h"
#include "ui_fmmanageserver.h"

#include "backup/serverconnections.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/messenger.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QShowEvent>

using namespace Qt::StringLiterals;

// CentralDm must exist before this window is made, since its connection is taken here.
TFmManageServer::TFmManageServer(QWidget *parent, Messenger &messenger, const Clock &,
                                 ProcessRunner &)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFmManageServer>())
    , m_messenger(messenger)
    , m_connections(
          std::make_unique<ServerConnections>(CentralDm->CentralAdoConnection(), messenger))
{
    ui->setupUi(this);
    // Added to the window itself so that their shortcuts work wherever the focus is inside it.
    addActions({ui->RefreshAction, ui->KillAction, ui->ExitAction, ui->DataSetPrior1,
                ui->DataSetNext1});
    ui->RefreshAction->setShortcuts({QKeySequence(Qt::Key_F11), QKeySequence(Qt::Key_F5)});
    ui->RefreshBitBtn->setDefaultAction(ui->RefreshAction);
    ui->KillBitBtn->setDefaultAction(ui->KillAction);
    ui->ExitBitBtn->setDefaultAction(ui->ExitAction);

    ui->ClientDataSetGrid1->setModel(&m_connections->model());
    // Numbers and times sort by value.
    ui->ClientDataSetGrid1->sortProxy()->setSortRole(Qt::EditRole);
    const auto &columns = ServerProcessModel::columns();
    for (int i = 0; i < columns.size(); ++i)
        ui->ClientDataSetGrid1->setColumnWidth(i, columns[i].width);

    connect(ui->RefreshAction, &QAction::triggered, this, &TFmManageServer::refreshList);
    connect(ui->KillAction, &QAction::triggered, this, &TFmManageServer::killCurrent);
    connect(ui->ExitAction, &QAction::triggered, this, &QDialog::reject);
    connect(ui->DataSetPrior1, &QAction::triggered, this, [this] { moveBy(-1); });
    connect(ui->DataSetNext1, &QAction::triggered, this, [this] { moveBy(1); });
    // Connected after setModel, because a view gets a new selection model with each model it is
    // given.
    connect(ui->ClientDataSetGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged,
            this, &TFmManageServer::showCurrent);
    // A reset clears the current row without currentRowChanged, so the labels need this second
    // signal.
    connect(&m_connections->model(), &QAbstractItemModel::modelReset, this,
            &TFmManageServer::showCurrent);
}

TFmManageServer::~TFmManageServer() = default;

void TFmManageServer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    CurMenu = 9;
    refreshList();
    ui->ClientDataSetGrid1->setFocus();
}

void TFmManageServer::refreshList()
{
    const int current = currentRow();
    // Read before the refresh, because a process can have another row number afterwards.
    const qint64 spid = current >= 0 ? m_connections->model().row(current).spid : 0;
    QString error;
    if (!m_connections->refresh(&error)) {
        // No message of its own: the standard error box with the error's text.
        m_messenger.showMsg(u"خطا"_s, error, Msg::Error);
        return;
    }
    // Stay on the process that was current when it is still listed.
    const int row = m_connections->model().rowOfPid(spid);
    setCurrentRow(row >= 0 ? row : 0);
}

void TFmManageServer::killCurrent()
{
    const int row = currentRow();
    // The row number is kept, so the next process in the model becomes current. If row 4 was the
    // last and four rows remain, row 3 is taken; with none left the result is -1, and only the
    // labels are updated.
    if (m_connections->kill(row) == ServerConnections::KillOutcome::Ended)
        setCurrentRow(qMin(row, m_connections->model().rowCount() - 1));
}

int TFmManageServer::currentRow() const
{
    const QModelIndex index = ui->ClientDataSetGrid1->currentIndex();
    return index.isValid() ? ui->ClientDataSetGrid1->sourceRow(index.row()) : -1;
}

void TFmManageServer::setCurrentRow(int row)
{
    if (row < 0 || row >= m_connections->model().rowCount()) {
        showCurrent();
        return;
    }
    const QModelIndex index = ui->ClientDataSetGrid1->model()->index(
        ui->ClientDataSetGrid1->sortProxy()->proxyRow(row), 0);
    ui->ClientDataSetGrid1->setCurrentIndex(index);
    ui->ClientDataSetGrid1->scrollTo(index);
    // Called directly because currentRowChanged stays silent when the row number is the same,
    // although the data in that row may be new.
    showCurrent();
}

void TFmManageServer::moveBy(int step)
{
    const QModelIndex index = ui->ClientDataSetGrid1->currentIndex();
    // Steps follow the sorted order. With no current row the count starts from 0, so a step of 1
    // goes to row 1 and a step of -1 does nothing.
    const int row = (index.isValid() ? index.row() : 0) + step;
    const QAbstractItemModel *shown = ui->ClientDataSetGrid1->model();
    if (row < 0 || row >= shown->rowCount())
        return;
    // The column is kept; qMax turns the -1 of an invalid index into 0.
    ui->ClientDataSetGrid1->setCurrentIndex(shown->index(row, qMax(0, index.column())));
}

void TFmManageServer::showCurrent()
{
    // This is -1 when nothing is current and is passed on unchanged, so text() has to accept it.
    const int row = currentRow();
    const ServerProcessModel &model = m_connections->model();
    ui->DBText1->setText(model.text(row, u"program_name"_s));
    ui->DBText2->setText(model.text(row, u"UserName"_s));
    ui->DBText3->setText(model.text(row, u"dbname"_s));
    ui->DBText4->setText(model.text(row, u"hostname"_s));
    ui->DBText5->setText(model.text(row, u"net_address"_s));
    ui->DBText6->setText(model.text(row, u"status"_s));
    ui->DBText7->setText(model.text(row, u"client_net_address"_s));
}
