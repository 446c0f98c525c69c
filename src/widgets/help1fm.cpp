/*
 * Sets up a help dialog that deletes itself on closing, so it must be created on the heap, and
 * centres it when the program shows it.
 */
#include "widgets/help1fm.h"
#include "ui_help1fm.h"

#include "widgets/msgfm.h"

#include <QShowEvent>

THelp1Fm::THelp1Fm(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::THelp1Fm>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui->Action1, &QAction::triggered, this, &QWidget::close);
}

THelp1Fm::~THelp1Fm() = default;

void THelp1Fm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        MsgBox::centreOnScreen(this);
}
