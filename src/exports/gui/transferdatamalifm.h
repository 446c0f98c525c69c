#pragma once

#include "exports/gui/transferdatafm.h"

#include <memory>

namespace Ui {
class TFmTransferDataMali;
}

// The financial export: the chart of accounts and the documents of one
// period, chosen by document number and date.
class TFmTransferDataMali : public TransferDataFm
{
    Q_OBJECT

public:
    TFmTransferDataMali(Messenger &messenger, const Clock &clock, QWidget *parent = nullptr);
    ~TFmTransferDataMali() override;

    void ShoCheckBoxClick();
    void NumericValidation(QLineEdit *edit);
    void LShoEditExit();

protected:
    TransferRange readRange() const override;
    void showRange(const TransferRange &range) override;
    void showRanges() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TFmTransferDataMali> ui;
};
