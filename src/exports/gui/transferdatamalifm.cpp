/*
 * Adds a document number range to the shared export window. The base class runs the export and
 * calls the range overrides here; each lets the base handle the dates first and then treats the
 * numbers. The number boxes are reduced to digits on every change, and the last number is raised
 * to the first when its box loses focus.
 */
#include "exports/gui/transferdatamalifm.h"
#include "ui_transferdatamalifm.h"

#include "platform/persiantext.h"

#include <QEvent>
#include <QSignalBlocker>

TFmTransferDataMali::TFmTransferDataMali(Messenger &messenger, const Clock &clock, QWidget *parent)
    : TransferDataFm(TransferContent::Mali, messenger, clock, parent)
    , ui(std::make_unique<Ui::TFmTransferDataMali>())
{
    ui->setupUi(this);
    // The controls are matched by position with the fields of Controls, so two of the same type
    // swapped here would still compile. The pointers exist only after setupUi().
    bindControls({ui->DBGrid1, ui->TarCheckBox, ui->FTarEdit, ui->LTarEdit, ui->KindSqlServerRB, ui->KindCsvRB,
                  ui->BackupFileNameEdit, ui->OpenBitBtn, ui->OkBitBtn, ui->CancelBitBtn});
    ui->FShoEdit->setEnabled(false);
    ui->LShoEdit->setEnabled(false);
    connect(ui->ShoCheckBox, &QCheckBox::toggled, this, &TFmTransferDataMali::ShoCheckBoxClick);
    connect(ui->FShoEdit, &QLineEdit::textChanged, this, [this] { NumericValidation(ui->FShoEdit); });
    connect(ui->LShoEdit, &QLineEdit::textChanged, this, [this] { NumericValidation(ui->LShoEdit); });
    ui->LShoEdit->installEventFilter(this);
}

TFmTransferDataMali::~TFmTransferDataMali() = default;

void TFmTransferDataMali::showRanges()
{
    TransferDataFm::showRanges();
    ShoCheckBoxClick();
}

void TFmTransferDataMali::ShoCheckBoxClick()
{
    const bool on = ui->ShoCheckBox->isChecked();
    ui->FShoEdit->setEnabled(on);
    ui->LShoEdit->setEnabled(on);
}

// Only digits stay; Persian and Arabic-Indic digits count as digits.
void TFmTransferDataMali::NumericValidation(QLineEdit *edit)
{
    const QString text = NormalizeDigits(edit->text());
    QString digits;
    for (const QChar ch : text) {
        if (ch >= u'0' && ch <= u'9')
            digits += ch;
    }
    if (digits == edit->text())
        return;
    // setText() would otherwise emit textChanged and enter this method again.
    const QSignalBlocker detached(edit);
    // The cursor moves back by the number of characters dropped: "12a3" with the cursor at 3
    // becomes "123" with it at 2. Characters dropped behind the cursor can make this negative,
    // hence the clamp below.
    const int cursor = edit->cursorPosition() - int(edit->text().size() - digits.size());
    edit->setText(digits);
    edit->setCursorPosition(qMax(0, cursor));
}

void TFmTransferDataMali::LShoEditExit()
{
    // An empty box counts as 0, so 25 with an empty last number gives 25 to 25.
    if (ui->FShoEdit->text().toInt() > ui->LShoEdit->text().toInt())
        ui->LShoEdit->setText(ui->FShoEdit->text());
}

bool TFmTransferDataMali::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->LShoEdit && event->type() == QEvent::FocusOut)
        LShoEditExit();
    // The event is passed on, so the box still handles its own loss of focus.
    return TransferDataFm::eventFilter(watched, event);
}

TransferRange TFmTransferDataMali::readRange() const
{
    TransferRange range = TransferDataFm::readRange();
    range.numbers = ui->ShoCheckBox->isChecked();
    range.firstNumber = ui->FShoEdit->text();
    range.lastNumber = ui->LShoEdit->text();
    return range;
}

void TFmTransferDataMali::showRange(const TransferRange &range)
{
    TransferDataFm::showRange(range);
    if (range.numbers) {
        ui->FShoEdit->setText(range.firstNumber);
        ui->LShoEdit->setText(range.lastNumber);
    }
}
