/*
 * Holds a help dialog whose title and search row its owner can adjust; it deletes itself on
 * closing, so it must be created on the heap.
 */
#include "widgets/help2fm.h"
#include "ui_help2fm.h"

#include "widgets/msgfm.h"

#include <QShowEvent>

THelp2Fm::THelp2Fm(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::THelp2Fm>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui->Action1, &QAction::triggered, this, &QWidget::close);
}

THelp2Fm::~THelp2Fm() = default;

void THelp2Fm::setTitle(const QString &text)
{
    ui->Label2->setText(text);
}

QString THelp2Fm::title() const
{
    return ui->Label2->text();
}

void THelp2Fm::setSearchRowVisible(bool visible)
{
    ui->FehrestLabel->setVisible(visible);
    ui->FehrestKeyLabel->setVisible(visible);
}

void THelp2Fm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as after minimising, and keeps the window's
    // position.
    if (!event->spontaneous())
        MsgBox::centreOnScreen(this);
}
