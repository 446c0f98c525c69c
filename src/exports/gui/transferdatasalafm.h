#pragma once

#include "exports/gui/transferdatafm.h"

#include <memory>

namespace Ui {
class TFmTransferDataSala;
}

// The personnel export: one line per person with the decree in force and
// twelve sums of the pay computed in the chosen dates.
class TFmTransferDataSala : public TransferDataFm
{
    Q_OBJECT

public:
    TFmTransferDataSala(Messenger &messenger, const Clock &clock, QWidget *parent = nullptr);
    ~TFmTransferDataSala() override;

private:
    std::unique_ptr<Ui::TFmTransferDataSala> ui;
};
