#include "widgets/fmprogress.h"
#include "ui_fmprogress.h"

#include <QShowEvent>

#include <algorithm>

TFmProgress::TFmProgress(QWidget *parent)
    : BusyWindow(parent)
    , ui(std::make_unique<Ui::TFmProgress>())
{
    ui->setupUi(this);
}

TFmProgress::~TFmProgress() = default;

void TFmProgress::setInfo(const QString &text)
{
    ui->InfoLabel->setText(text);
    if (isVisible())
        ui->InfoLabel->repaint();
}

QString TFmProgress::info() const
{
    return ui->InfoLabel->text();
}

void TFmProgress::setProgress(int percent)
{
    ui->Gauge->setValue(std::clamp(percent, 0, 100));
    if (isVisible())
        ui->Gauge->repaint();
}

int TFmProgress::progress() const
{
    return ui->Gauge->value();
}

void TFmProgress::showEvent(QShowEvent *event)
{
    // A window restored from minimised is shown again by the system; only a
    // show by the owner starts a new run.
    if (!event->spontaneous())
        ui->Gauge->setValue(0);
    BusyWindow::showEvent(event);
}
