/*
 * Runs an export dialog from its opening to the closing message. bindControls() has to come before
 * the window is shown, because the handlers reach their widgets through m_c. Showing the window
 * refills the period list and proposes a file name; OK gathers the choices into a TransferRequest,
 * completes its range, runs the export and reports the outcome. Ranges are read and shown through
 * virtual calls, so a derived window can add its own fields without changing this flow.
 */
#include "exports/gui/transferdatafm.h"

#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/menurights.h"
#include "base/messenger.h"
#include "platform/clock.h"
#include "widgets/dateedit.h"
#include "widgets/filedialogs.h"
#include "widgets/waitcopyfm.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The order is that of the SELECT in FormShow(), where q.value(c) fills model column c; change
// both together.
enum Column { ColDor02, ColDor03, ColDor04, ColDor05, ColDor06, ColumnCount };

} // namespace

TransferDataFm::TransferDataFm(TransferContent content, Messenger &messenger, const Clock &clock, QWidget *parent)
    : QDialog(parent), m_content(content), m_messenger(messenger), m_clock(clock)
{
}

TransferDataFm::~TransferDataFm() = default;

void TransferDataFm::bindControls(const Controls &controls)
{
    m_c = controls;
    m_doreh = new QStandardItemModel(0, ColumnCount, this);
    m_doreh->setObjectName(u"DorehQuery"_s);
    m_doreh->setHorizontalHeaderLabels(
        {u"كد دوره"_s, u"نــام دوره"_s, u"از تاريخ"_s, u"تا تاريخ"_s, u"Dor06"_s});
    m_c.DBGrid1->setModel(m_doreh);
    // Hiding applies to the columns of the model already set, so it follows setModel(). The hidden
    // Dor06 stays in the model for chosenPeriod() to read.
    m_c.DBGrid1->setColumnHidden(ColDor06, true);
    m_c.DBGrid1->verticalHeader()->hide();
    m_c.DBGrid1->horizontalHeader()->setStretchLastSection(true);

    m_c.FTarEdit->setEnabled(false);
    m_c.LTarEdit->setEnabled(false);
    connect(m_c.TarCheckBox, &QCheckBox::toggled, this, &TransferDataFm::TarCheckBoxClick);
    connect(m_c.LTarEdit, &TDateEdit::OnExit, this, &TransferDataFm::LTarEditExit);
    // clicked comes once per user click, whereas toggled would come from both buttons when the
    // choice switches. Code that checks a button itself gets no new file name unless it calls
    // KindTransferRGClick().
    connect(m_c.KindSqlServerRB, &QRadioButton::clicked, this, &TransferDataFm::KindTransferRGClick);
    connect(m_c.KindCsvRB, &QRadioButton::clicked, this, &TransferDataFm::KindTransferRGClick);
    connect(m_c.OpenBitBtn, &QToolButton::clicked, this, &TransferDataFm::OpenBitBtnClick);
    connect(m_c.OkBitBtn, &QPushButton::clicked, this, &TransferDataFm::OkBitBtnClick);
    connect(m_c.CancelBitBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TransferDataFm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Reloading then would discard the selected period and the file name typed so far.
    if (!event->spontaneous())
        FormShow();
}

void TransferDataFm::FormShow()
{
    // Removing the rows keeps the columns and header labels, which clear() would drop along with
    // the hidden column's place.
    m_doreh->removeRows(0, m_doreh->rowCount());
    if (CentralDm) {
        QSqlQuery q(CentralDm->CentralAdoConnection());
        if (q.exec(u"SELECT DISTINCT Dor02, Dor03, Dor04, Dor05, Dor06 FROM Doreh WHERE Dor01 = 101 ORDER BY Dor02"_s)) {
            while (q.next()) {
                QList<QStandardItem *> row;
                for (int c = 0; c < ColumnCount; ++c) {
                    auto *item = new QStandardItem(q.value(c).toString().trimmed());
                    item->setEditable(false);
                    row << item;
                }
                // The period code is kept as a number beside its text, so chosenPeriod() does not
                // have to parse what the grid shows.
                row[ColDor02]->setData(q.value(ColDor02).toInt(), Qt::UserRole);
                m_doreh->appendRow(row);
            }
        } else {
            qWarning("export window: periods not read: %s", qPrintable(q.lastError().text()));
        }
    }
    // chosenPeriod() reads the current row, so the first period is preselected. The index names a
    // visible column, as Dor06 is hidden.
    if (m_doreh->rowCount() > 0)
        m_c.DBGrid1->setCurrentIndex(m_doreh->index(0, ColDor03));
    m_c.DBGrid1->resizeColumnsToContents();
    // A virtual call: the enabled state of the range boxes is brought in line with their check
    // boxes, since toggled is not emitted until a box changes.
    showRanges();
    KindTransferRGClick();
}

void TransferDataFm::showRanges()
{
    TarCheckBoxClick();
}

std::optional<TransferPeriod> TransferDataFm::chosenPeriod() const
{
    const QModelIndex current = m_c.DBGrid1->currentIndex();
    if (!current.isValid())
        return std::nullopt;
    const int row = current.row();
    TransferPeriod p;
    p.Dor02 = m_doreh->item(row, ColDor02)->data(Qt::UserRole).toInt();
    p.Dor03 = m_doreh->item(row, ColDor03)->text();
    p.Dor04 = m_doreh->item(row, ColDor04)->text();
    p.Dor05 = m_doreh->item(row, ColDor05)->text();
    p.Dor06 = m_doreh->item(row, ColDor06)->text();
    return p;
}

TransferKind TransferDataFm::kind() const
{
    return m_c.KindSqlServerRB->isChecked() ? TransferKind::SqlServer : TransferKind::Csv;
}

void TransferDataFm::KindTransferRGClick()
{
    // Replaces whatever the box holds, including a path picked in the file dialog, and stamps the
    // name with the time of this call.
    m_c.BackupFileNameEdit->setText(ProposedExportFileName(kind(), CurUser.AppPath, CurUser.LoginDate,
                                                           m_clock.now().time(),
                                                           CurInstallation().CustomerProfile));
}

void TransferDataFm::TarCheckBoxClick()
{
    const bool on = m_c.TarCheckBox->isChecked();
    m_c.FTarEdit->setEnabled(on);
    m_c.LTarEdit->setEnabled(on);
}

void TransferDataFm::LTarEditExit()
{
    // A last date before the first is raised to it, which leaves a range of one day.
    if (m_c.FTarEdit->Date() > m_c.LTarEdit->Date())
        m_c.LTarEdit->setDate(m_c.FTarEdit->Date());
}

QStringList TransferDataFm::fileFilters() const
{
    // Each output kind offers its own files first.
    const QString all = u"همه فايلها \u2066( *.* ) (*)"_s;
    if (kind() == TransferKind::Csv)
        return {u"فايلهاي متني \u2066(*.csv)"_s, all};
    return {u"فايلهاي پشتيبان \u2066(*.dat)"_s, all};
}

QString TransferDataFm::fileDialogStart() const
{
    // The output folder of "Config.cfg", unless the user already chose
    // another folder for this file: the proposal names the program's folder.
    const QFileInfo typed(m_c.BackupFileNameEdit->text().trimmed());
    // Both folders are cleaned before the comparison, so a trailing slash or a ".." does not make
    // the program's folder look like a different one.
    const QString typedFolder = QDir::cleanPath(typed.absolutePath());
    const bool proposedFolder = typed.fileName().isEmpty() || typedFolder == QDir::cleanPath(CurUser.AppPath);
    // The configured folder replaces only the folder part, and only when it exists; otherwise the
    // dialog starts from the path as typed.
    if (proposedFolder && !CurUser.OutPutPath.trimmed().isEmpty() && QFileInfo(CurUser.OutPutPath.trimmed()).isDir())
        return QDir(CurUser.OutPutPath.trimmed()).filePath(typed.fileName());
    return typed.filePath();
}

std::unique_ptr<QFileDialog> TransferDataFm::fileDialog() const
{
    return SaveFileDialog(m_c.OpenBitBtn, fileDialogStart(), fileFilters(),
                          kind() == TransferKind::Csv ? u"csv"_s : u"dat"_s);
}

void TransferDataFm::OpenBitBtnClick()
{
    const std::unique_ptr<QFileDialog> dialog = fileDialog();
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        m_c.BackupFileNameEdit->setText(dialog->selectedFiles().constFirst());
}

TransferRange TransferDataFm::readRange() const
{
    TransferRange range;
    range.dates = m_c.TarCheckBox->isChecked();
    range.firstDate = m_c.FTarEdit->Date();
    range.lastDate = m_c.LTarEdit->Date();
    return range;
}

void TransferDataFm::showRange(const TransferRange &range)
{
    // With the date range off, the boxes keep what the user entered.
    if (range.dates) {
        m_c.FTarEdit->setDate(range.firstDate);
        m_c.LTarEdit->setDate(range.lastDate);
    }
}

void TransferDataFm::OkBitBtnClick()
{
    const std::optional<TransferPeriod> period = chosenPeriod();
    TransferRequest request;
    request.content = m_content;
    request.kind = kind();
    if (period)
        request.period = *period;
    // CompleteRange() takes the period as well, so the period is set first. The completed range is
    // shown before the check below, so the user sees the dates that a refusal refers to.
    request.range = CompleteRange(readRange(), request.period);
    showRange(request.range);
    // A later change of the first date is not corrected on leaving the last:
    // a range that ends before it starts is refused before any work.
    if (request.range.dates && request.range.lastDate < request.range.firstDate) {
        m_messenger.showMsg(u"خطا"_s, u"تاريخ پايان بازه انتخابي نمي تواند قبل از تاريخ شروع آن باشد."_s,
                            Msg::Information);
        m_c.LTarEdit->setFocus();
        return;
    }
    request.fileName = m_c.BackupFileNameEdit->text();

    TransferResult result;
    {
        // The wait window lives only in this block: it is gone before any result message opens.
        TWaitCopyFm wait(this);
        wait.setWindowTitle(u"انتقال اطلاعات"_s);
        wait.setInfo(u"در حال آماده سازي فايل انتقالي ، لطفا صبر كنيد ..."_s);
        wait.showModalNoWait();
        // The connection's parameters are passed on, not the connection itself, because a Qt SQL
        // connection belongs to the thread that created it and the export runs on a worker thread.
        const ConnectionParams params = CentralDm ? CentralDm->connectionParams() : ConnectionParams();
        result = RunTransferAwaiting(params, request);
    }
    switch (result.outcome) {
    case TransferResult::Done:
        m_messenger.showMsg(u"پيام"_s, u"آماده سازي فايل انتقالي انجام شد."_s, Msg::Information);
        break;
    case TransferResult::NoData:
        m_messenger.showMsg(u"پيام"_s, u"اطلاعاتي پيدا نشد."_s, Msg::Information);
        break;
    case TransferResult::Busy:
        m_messenger.showMsg(u"خطا"_s, u"انتقال اطلاعات ديگري در حال انجام است، لطفا بعدا دوباره سعي كنيد."_s,
                            Msg::Information);
        break;
    case TransferResult::Failed:
        // The raw error goes to the log, while the user is shown the text made by
        // TransferFailureText().
        qWarning("export failed: %s", qPrintable(result.error));
        m_messenger.showMsg(u"خطا"_s, TransferFailureText(result), Msg::Information);
        break;
    }
}
