/*
 * Shows the last backup row in labels and opens one list dialog for either backups or failures.
 * Two query models each feed a sorting proxy; the status window owns them and the list dialog
 * borrows them, so sorting in the list also changes which row goToLastBackup() finds. Backups are
 * loaded at each real show, failures when their list opens, and these are cleared after it closes.
 * Deleting a failure uses the key in column 0 and ends in a new query.
 */
#include "backup/gui/fmstatus.h"
#include "ui_fmstatus.h"
#include "ui_fmstatuslist.h"

#include "backup/autobackupstatus.h"
#include "widgets/lefttorightcolumns.h"
#include "base/centraldm.h"
#include "base/messenger.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Only builds the view; the caller owns it and decides when to run it. The inner widgets belong to
// the dialog through their parent.
std::unique_ptr<QDialog> MakeErrorFileView(QWidget *parent, const QString &path)
{
    auto view = std::make_unique<QDialog>(parent);
    view->setObjectName(u"ErrorFileView"_s);
    view->setWindowTitle(QFileInfo(path).fileName());
    auto *layout = new QVBoxLayout(view.get());
    auto *text = new QPlainTextEdit(view.get());
    text->setObjectName(u"ErrorText"_s);
    text->setReadOnly(true);
    QFile file(path);
    // Reads at most 4 << 20 bytes, which is 4,194,304, so a very large file is shown only up to
    // that point. If opening fails, the reason takes the place of the text.
    if (file.open(QIODevice::ReadOnly))
        text->setPlainText(QString::fromUtf8(file.read(4 << 20)));
    else
        text->setPlainText(file.errorString());
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, view.get());
    buttons->button(QDialogButtonBox::Close)->setText(u"خروج"_s);
    // The Close button has the reject role, so its click arrives as rejected().
    QObject::connect(buttons, &QDialogButtonBox::rejected, view.get(), &QDialog::reject);
    layout->addWidget(buttons);
    view->resize(560, 320);
    return view;
}

void ShowErrorFile(QWidget *parent, const QString &path)
{
    MakeErrorFileView(parent, path)->exec();
}

// --- TFMStatus ------------------------------------------------------------

TFMStatus::TFMStatus(TCentralDm &dm, Messenger &messenger, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFMStatus>())
    , m_dm(dm)
    , m_messenger(messenger)
    , m_backups(new QSqlQueryModel(this))
    , m_errors(new QSqlQueryModel(this))
    , m_backupsSorted(new LeftToRightColumns({1, 2}, this))
    , m_errorsSorted(new LeftToRightColumns({2, 3}, this))
    , m_viewer(&ShowErrorFile)
{
    ui->setupUi(this);
    m_backupsSorted->setSourceModel(m_backups);
    m_errorsSorted->setSourceModel(m_errors);
    // Routes the widget's mouse events through eventFilter(), which opens the error list on a
    // left-button release.
    ui->LBError->installEventFilter(this);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFMStatus::showBackupList);
    connect(ui->BitBtn62, &QPushButton::clicked, this, &QDialog::accept);
}

TFMStatus::~TFMStatus() = default;

void TFMStatus::refreshBackups()
{
    m_backups->setQuery(AutoBackupStatus::backupsQuery(), m_dm.CentralAdoConnection());
    if (m_backups->lastError().isValid()) {
        m_messenger.showMsg(u"خطا"_s, DbErrorText(m_backups->lastError()), Msg::Error);
        return;
    }
    const QString titles[] = {u"نام بانك اطلاعاتي"_s, u"تاريخ پشتيبان"_s, u"آدرس فايل پشتيبان"_s};
    for (int column = 0; column < 3; ++column)
        m_backups->setHeaderData(column, Qt::Horizontal, titles[column]);
}

void TFMStatus::refreshErrors()
{
    m_errors->setQuery(AutoBackupStatus::errorsQuery(), m_dm.CentralAdoConnection());
    if (m_errors->lastError().isValid()) {
        m_messenger.showMsg(u"خطا"_s, DbErrorText(m_errors->lastError()), Msg::Error);
        return;
    }
    // Column 0 gets no title because the list hides it and uses it only as the key for deletion.
    m_errors->setHeaderData(1, Qt::Horizontal, u"نام بانك اطلاعاتي"_s);
    m_errors->setHeaderData(2, Qt::Horizontal, u"آدرس فايل خطا"_s);
    m_errors->setHeaderData(3, Qt::Horizontal, u"تاريخ/ساعت"_s);
}

void TFMStatus::goToLastBackup()
{
    // With five rows this is 4. With none it is -1, and both lambdas then return empty values,
    // which blanks the labels.
    m_current = m_backupsSorted->rowCount() - 1;
    const auto value = [this](int column) {
        return m_current < 0 ? QString() : m_backupsSorted->index(m_current, column).data().toString();
    };
    // The raw values, without the grids' direction marks.
    const auto raw = [this](int column) {
        // Once the proxy is sorted its row numbers differ from the query's: proxy row 4 may be
        // query row 0. mapToSource() finds the query row, and the wanted column is then read
        // there.
        return m_current < 0 ? QVariant()
                             : m_backups->index(m_backupsSorted->mapToSource(m_backupsSorted->index(m_current, 0)).row(),
                                                column)
                                   .data();
    };
    // Invalid when there is no backup, which gives an empty label. Otherwise the time is converted
    // to local time before formatting.
    const QVariant started = raw(1);
    ui->DBTextDate->setText(
        started.isValid() ? started.toDateTime().toLocalTime().toString(u"yyyy/MM/dd HH:mm:ss"_s) : QString());
    ui->DBTextPath->setText(raw(2).toString());
    ui->DBTextDatabase->setText(value(0));
}

void TFMStatus::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    refreshBackups();
    // Needs the rows just loaded, so it must follow refreshBackups().
    goToLastBackup();
    bool ok = false;
    // The call stands left of &&, so ok is read only after it returns. A failed check hides the
    // notice just as an empty list does.
    ui->LBError->setVisible(AutoBackupStatus::hasErrors(m_dm.CentralAdoConnection(), &ok) && ok);
}

bool TFMStatus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->LBError && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        showErrorList();
        // Returning true ends the handling of this event; everything else goes on to the base
        // class.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFMStatus::showErrorList()
{
    // Runs before the list is built, because its constructor moves columns and selects the first
    // row of what is already loaded.
    refreshErrors();
    TFmStatusList list(*this, m_dm, m_messenger, TFmStatusList::Grid::Errors, m_viewer, this);
    list.exec();
    // The failures are used only while the list is open, so their query is released here.
    m_errors->clear();
}

void TFMStatus::showBackupList()
{
    TFmStatusList list(*this, m_dm, m_messenger, TFmStatusList::Grid::Backups, m_viewer, this);
    list.exec();
    // The user may have sorted or refreshed the shared proxy, so another row can now be the last
    // one.
    goToLastBackup();
}

// --- TFmStatusList --------------------------------------------------------

TFmStatusList::TFmStatusList(TFMStatus &status, TCentralDm &dm, Messenger &messenger, Grid grid,
                             std::function<void(QWidget *, const QString &)> viewer, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFmStatusList>())
    , m_status(status)
    , m_dm(dm)
    , m_messenger(messenger)
    , m_grid(grid)
    , m_viewer(std::move(viewer))
{
    ui->setupUi(this);
    ui->DBGErrorLog->setModel(status.errors());
    ui->DBGBackupList->setModel(status.backups());
    ui->DBGErrorLog->hideColumn(0);
    // Paths read left to right inside the right-to-left grid.
    for (QTableView *view : {ui->DBGErrorLog, ui->DBGBackupList}) {
        view->verticalHeader()->hide();
        view->horizontalHeader()->setStretchLastSection(true);
        view->horizontalHeader()->setSectionsClickable(true);
        // The cast holds because both views were given the status window's proxies above.
        auto *proxy = static_cast<QSortFilterProxyModel *>(view->model());
        // A click on a title sorts by that column, ascending.
        connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [proxy](int column) { proxy->sort(column, Qt::AscendingOrder); });
    }
    // The error list shows the database, the time and the file, in that order.
    QHeaderView *header = ui->DBGErrorLog->horizontalHeader();
    // moveSection() takes visual positions, hence the conversion from column numbers. The display
    // order 0, 1, 2, 3 becomes 0, 1, 3, 2, while the model's numbering stays, so showErrorFile()
    // still finds the path in column 2.
    header->moveSection(header->visualIndex(3), header->visualIndex(2));
    const bool errors = grid == Grid::Errors;
    ui->DBGErrorLog->setVisible(errors);
    ui->DBGBackupList->setVisible(!errors);
    ui->PNError->setVisible(errors);
    (errors ? ui->DBGErrorLog : ui->DBGBackupList)->resizeColumnsToContents();
    QTableView *shown = errors ? ui->DBGErrorLog : ui->DBGBackupList;
    // Column 1 is used because column 0 is hidden in the error grid. An empty list is left without
    // a current row.
    if (shown->model()->rowCount() > 0)
        shown->selectionModel()->setCurrentIndex(shown->model()->index(0, 1),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    connect(ui->DBGErrorLog, &QTableView::doubleClicked, this, &TFmStatusList::showErrorFile);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFmStatusList::showErrorFile);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFmStatusList::deleteRecord);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &TFmStatusList::refresh);
    connect(ui->BitBtn62, &QPushButton::clicked, this, &QDialog::accept);
}

TFmStatusList::~TFmStatusList() = default;

int TFmStatusList::currentErrorKey() const
{
    const QModelIndex current = ui->DBGErrorLog->currentIndex();
    if (!current.isValid())
        return -1;
    // Grid rows are proxy rows, so reading through the proxy gives the right key under any
    // sorting. The result is -1 when no row is current.
    return m_status.errors()->index(current.row(), 0).data().toInt();
}

void TFmStatusList::showErrorFile()
{
    const QModelIndex current = ui->DBGErrorLog->currentIndex();
    if (m_grid != Grid::Errors || !current.isValid())
        return;
    const QSortFilterProxyModel *errors = m_status.errors();
    // Takes the path from the query model, as the proxy's text can carry direction marks that
    // would spoil the file name. Surrounding blanks are trimmed for the same reason.
    const QString path = errors->sourceModel()
                             ->index(errors->mapToSource(errors->index(current.row(), 0)).row(), 2)
                             .data()
                             .toString()
                             .trimmed();
    // False for a directory as well as for a missing file; both lead to the offer to delete the
    // record.
    if (QFileInfo(path).isFile()) {
        if (m_viewer)
            m_viewer(this, path);
        return;
    }
    m_messenger.showMsg(u"هشدار"_s, u"فايل از روي هارد حذف شده است"_s, Msg::Warning);
    if (m_messenger.askYesNo(u"حذف"_s, u"آيا مايل به حذف ركورد فوق مي باشيد؟"_s) == Msg::Yes)
        deleteCurrent();
}

void TFmStatusList::deleteRecord()
{
    if (m_grid != Grid::Errors || currentErrorKey() < 0)
        return;
    if (m_messenger.askYesNo(u"حذف"_s, u"آيا مايل به حذف مي باشيد؟"_s) == Msg::Yes)
        deleteCurrent();
}

void TFmStatusList::deleteCurrent()
{
    const int key = currentErrorKey();
    // showErrorFile() comes here without having read the key, so it is tested again.
    if (key < 0)
        return;
    QSqlError error;
    if (!AutoBackupStatus::deleteError(m_dm.CentralAdoConnection(), key, &error)) {
        m_messenger.showMsg(u"خطا"_s, DbErrorText(error), Msg::Error);
        return;
    }
    // The row disappears from the grid through the new query, not by removal from the model.
    refresh();
}

void TFmStatusList::refresh()
{
    // The status window's models are shared, so rerunning its query also updates the grid shown
    // here.
    if (m_grid == Grid::Errors)
        m_status.refreshErrors();
    else
        m_status.refreshBackups();
}
