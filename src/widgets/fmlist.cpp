/*
 * Runs one modal pick from a queried list. ListSelect stores the request and enters exec(); the
 * show event then loads the rows through runFilter, and a change of the filter text loads them
 * again. Choosing puts the code of the current row into m_chosen before accepting, and done()
 * empties the model afterwards. The request must be set before the dialog is shown, because
 * showEvent reads it.
 */
#include "widgets/fmlist.h"
#include "ui_fmlist.h"

#include "base/centraldm.h"
#include "base/messenger.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QSqlQueryModel>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

TFmList::TFmList(TCentralDm &dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFmList>()), m_dm(dm), TempQuery(new QSqlQueryModel(this))
{
    ui->setupUi(this);
    ui->ListDBGrd->setModel(TempQuery);
    ui->ListDBGrd->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    ui->ListDBGrd->installEventFilter(this);
    // Key presses arrive at the grid itself but mouse events at its viewport, so eventFilter has
    // to watch both.
    ui->ListDBGrd->viewport()->installEventFilter(this);

    connect(ui->SelectAction, &QAction::triggered, this, &TFmList::choose);
    connect(ui->ExitAction, &QAction::triggered, this, &QDialog::reject);
    connect(ui->BitBtn2, &QPushButton::clicked, ui->SelectAction, &QAction::trigger);
    connect(ui->BitBtn1, &QPushButton::clicked, ui->ExitAction, &QAction::trigger);
    connect(ui->Edit1, &QLineEdit::textChanged, this, &TFmList::runFilter);
}

TFmList::~TFmList() = default;

int TFmList::ListSelect(const QString &kind, int P1, const QString &title, int P2)
{
    m_request = {kind, P1, P2, title};
    ui->MasterOnvanLabel->setText(title);
    m_chosen = 0;
    return exec() == QDialog::Accepted ? m_chosen : 0;
}

void TFmList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    ui->Edit1->setFocus();
    closeList();
    ui->Label1->hide();
    ui->MasterOnvanLabel->hide();
    ui->Label2->setText(ListKindCaption(m_request.kind));
    runFilter();
}

void TFmList::runFilter()
{
    QSqlError error;
    QSqlQuery query = RunListQuery(m_dm.CentralAdoConnection(), m_request, ui->Edit1->text(), &error);
    if (!query.isActive()) {
        closeList();
        m_dm.messenger().showMsg(u"خطا"_s, DbErrorText(error), Msg::Error);
        return;
    }
    // The query must be in the model before the headers are set: a header text is accepted only
    // for a column that exists.
    TempQuery->setQuery(std::move(query));
    TempQuery->setHeaderData(0, Qt::Horizontal, u"كد"_s);
    TempQuery->setHeaderData(1, Qt::Horizontal, u"عنوان"_s);
    ui->ListDBGrd->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // With no rows this index is invalid, which choose() turns into code 0.
    ui->ListDBGrd->setCurrentIndex(TempQuery->index(0, 0));
}

void TFmList::choose()
{
    const QModelIndex current = ui->ListDBGrd->currentIndex();
    // Column 0 holds the code, whichever cell is current: with row 2, column 1 current, row 2,
    // column 0 is read.
    m_chosen = current.isValid() ? TempQuery->index(current.row(), 0).data().toInt() : 0;
    accept();
}

void TFmList::closeList()
{
    TempQuery->clear();
}

void TFmList::done(int result)
{
    // m_chosen is a plain number, so emptying the model here does not disturb ListSelect's result.
    QDialog::done(result);
    closeList();
}

bool TFmList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->ListDBGrd && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            choose();
            return true;
        }
    } else if (watched == ui->ListDBGrd->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        choose();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
