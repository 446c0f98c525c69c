/*
 * A busy window with one information line, redrawn as soon as it changes if the window is showing.
 */
#include "widgets/waitfm.h"
#include "ui_waitfm.h"

TWaitFm::TWaitFm(QWidget *parent)
    : BusyWindow(parent)
    , ui(std::make_unique<Ui::TWaitFm>())
{
    ui->setupUi(this);
}

// Defined here, where the Ui class is complete, as unique_ptr needs.
TWaitFm::~TWaitFm() = default;

void TWaitFm::setInfo(const QString &text)
{
    ui->InfoLabel->setText(text);
    if (isVisible())
        ui->InfoLabel->repaint();
}

QString TWaitFm::info() const
{
    return ui->InfoLabel->text();
}
