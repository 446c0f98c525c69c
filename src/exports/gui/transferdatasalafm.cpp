/*
 * Hands the form's widgets to the shared base, which is constructed for Sala content.
 */
#include "exports/gui/transferdatasalafm.h"
#include "ui_transferdatasalafm.h"

TFmTransferDataSala::TFmTransferDataSala(Messenger &messenger, const Clock &clock, QWidget *parent)
    : TransferDataFm(TransferContent::Sala, messenger, clock, parent)
    , ui(std::make_unique<Ui::TFmTransferDataSala>())
{
    ui->setupUi(this);
    // Must follow setupUi, which creates these widgets.
    bindControls({ui->DBGrid1, ui->TarCheckBox, ui->FTarEdit, ui->LTarEdit, ui->KindSqlServerRB, ui->KindCsvRB,
                  ui->BackupFileNameEdit, ui->OpenBitBtn, ui->OkBitBtn, ui->CancelBitBtn});
}

// Defined here because unique_ptr's deleter needs the complete Ui type, only forward-declared in
// the header.
TFmTransferDataSala::~TFmTransferDataSala() = default;
