/*
 * A busy window whose line of text can change while its owner's work keeps the event loop waiting.
 */
#include "widgets/waitcopyfm.h"
#include "ui_waitcopyfm.h"

TWaitCopyFm::TWaitCopyFm(QWidget *parent)
    : BusyWindow(parent)
    , ui(std::make_unique<Ui::TWaitCopyFm>())
{
    ui->setupUi(this);
}

TWaitCopyFm::~TWaitCopyFm() = default;

void TWaitCopyFm::setInfo(const QString &text)
{
    ui->InfoLabel->setText(text);
    // repaint() draws at once, where update() would wait for events.
    if (isVisible())
        ui->InfoLabel->repaint();
}

QString TWaitCopyFm::info() const
{
    return ui->InfoLabel->text();
}
