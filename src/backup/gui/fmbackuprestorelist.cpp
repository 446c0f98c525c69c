/*
 * Shows the history of backups or of restores in one of two grids that share a single model. The
 * first show picks the grid, titles and columns from the tag, and then fill() asks the
 * BackupRestore logic for the rows and rebuilds the model. Clicks on the column titles either
 * switch between one database and all of them and fill again, or show and hide the third column.
 * The tag and the database name must be set before the first show, since a later show returns
 * before the columns and rows are loaded.
 */
#include "backup/gui/fmbackuprestorelist.h"
#include "platform/persiantext.h"
#include "ui_fmbackuprestorelist.h"

#include "backup/backuprestore.h"
#include "base/centraldm.h"
#include "base/curuser.h"
#include "widgets/waitfm.h"
#include "base/messenger.h"

#include <QDateTime>
#include <QHeaderView>
#include <QShowEvent>
#include <QStandardItemModel>

using namespace Qt::StringLiterals;

namespace {
constexpr int kThirdColumnWidth = 180;
}

TFmBackupRestoreList::TFmBackupRestoreList(QWidget *parent, Messenger &messenger,
                                           const Clock &clock, ProcessRunner &runner)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFmBackupRestoreList>())
    , m_messenger(messenger)
    , m_logic(std::make_unique<BackupRestore>(CentralDm->connectionParams(), CurUser.AppPath,
                                              clock, messenger, runner))
{
    ui->setupUi(this);
    addAction(ui->Exit);
    ui->ExitBitBtn->setDefaultAction(ui->Exit);
    connect(ui->Exit, &QAction::triggered, this, &QDialog::reject);
    // The whole window is disabled while the logic reports that it is running, so a title click
    // cannot start another fill in the meantime.
    connect(m_logic.get(), &BackupRestore::busy, this, [this](bool running) { setEnabled(!running); });

    m_rows = new QStandardItemModel(this);
    m_rows->setObjectName(u"BackupRestoreQuery"_s);
    // Both grids start hidden; showEvent reveals the one that belongs to the tag.
    for (QTableView *view : {ui->BackupDBGrid, ui->RestoreDBGrid}) {
        view->setModel(m_rows);
        view->hide();
        connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this,
                &TFmBackupRestoreList::titleClicked);
    }
}

TFmBackupRestoreList::~TFmBackupRestoreList() = default;

QTableView *TFmBackupRestoreList::grid() const
{
    // Every tag other than 1 means backups. showEvent and fill make the same test, and the three
    // must agree.
    return m_tag == 1 ? ui->RestoreDBGrid : ui->BackupDBGrid;
}

void TFmBackupRestoreList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Made for each show and dropped in hideEvent, so fill checks the pointer before using it.
    m_wait = std::make_unique<TWaitFm>(this);
    m_wait->setWindowTitle(u"تهيه ليست پشتيبان"_s);
    if (m_activated)
        return;
    m_activated = true;
    setWindowTitle(m_tag == 1 ? u"ليست نسخه هاي بازيابي شده"_s
                              : u"ليست نسخه هاي پشتيبان تهيه شده"_s);
    const auto kind = BackupRestore::HistoryKind(m_tag == 1 ? 1 : 0);
    const auto columns = BackupRestore::historyColumns(kind);
    m_rows->setColumnCount(int(columns.size()));
    for (int i = 0; i < columns.size(); ++i)
        m_rows->setHeaderData(i, Qt::Horizontal, columns[i].title);
    QTableView *view = grid();
    view->show();
    for (int i = 0; i < columns.size(); ++i) {
        // A width of 0 hides the column but leaves it in the model, so column numbers still match
        // the values of a history row.
        view->setColumnHidden(i, columns[i].width == 0);
        if (columns[i].width > 0)
            view->setColumnWidth(i, columns[i].width);
    }
    view->setFocus();
    // Paints the grid and its titles at once, before fill starts its query.
    repaint();
    fill();
}

void TFmBackupRestoreList::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        m_wait.reset();
}

void TFmBackupRestoreList::fill()
{
    const auto kind = BackupRestore::HistoryKind(m_tag == 1 ? 1 : 0);
    if (m_wait)
        m_wait->showAndPaint();
    const auto rows = m_logic->history(kind, m_allDatabases ? QString() : m_databaseName);
    if (m_wait)
        m_wait->hide();
    // The old rows go before the result is checked, so a failed query leaves an empty grid. The
    // titles stay, which clear() would have removed.
    m_rows->removeRows(0, m_rows->rowCount());
    if (!rows) {
        m_messenger.showMsg(u"خطا"_s,
                            kind == BackupRestore::HistoryKind::Backups
                                ? u"تهيه ليست پشتيبان شكست خورد."_s
                                : u"تهيه ليست بازيابي پشتيبان شكست خورد."_s,
                            Msg::Error);
        return;
    }
    const auto columns = BackupRestore::historyColumns(kind);
    for (const QVariantList &row : *rows) {
        QList<QStandardItem *> items;
        for (int c = 0; c < row.size(); ++c) {
            const QVariant &value = row[c];
            auto *item = new QStandardItem;
            item->setEditable(false);
            if (value.metaType().id() == QMetaType::QDateTime)
                item->setText(value.toDateTime().toLocalTime().toString(u"yyyy/MM/dd HH:mm:ss"_s));
            else if (columns.value(c).field == u"physical_device_name")
                item->setText(LeftToRight(value.toString()));
            else
                item->setText(value.toString());
            // The tooltip keeps the plain value, without the local time or the direction handling
            // of the shown text.
            item->setToolTip(value.toString());
            items.append(item);
        }
        m_rows->appendRow(items);
    }
}

void TFmBackupRestoreList::titleClicked(int column)
{
    // Title 1 works as well as title 2 because a hidden column has no title to click.
    if (column == 0) {
        m_allDatabases = !m_allDatabases;
        fill();
    } else if (column == 1 || column == 2) {
        setThirdColumnShown(grid()->isColumnHidden(2));
    }
}

void TFmBackupRestoreList::setThirdColumnShown(bool shown)
{
    // The width is set on showing because showEvent sets none for a column of width 0.
    grid()->setColumnHidden(2, !shown);
    if (shown)
        grid()->setColumnWidth(2, kThirdColumnWidth);
}
