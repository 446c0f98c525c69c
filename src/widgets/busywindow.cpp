#include "widgets/busywindow.h"

#include "widgets/msgfm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QShowEvent>

BusyWindow::BusyWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
}

void BusyWindow::showAndPaint()
{
    show();
    raise();
    // Let the layout settle and the window system map the window, but take
    // no user input: the caller's work must not be re-entered.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
}

void BusyWindow::showModalNoWait()
{
    if (windowModality() != Qt::ApplicationModal) {
        hide();
        setWindowModality(Qt::ApplicationModal);
    }
    showAndPaint();
}

void BusyWindow::reject()
{
    // Esc reaches QDialog as a rejection; the window stays until its owner ends it.
}

void BusyWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        MsgBox::centreOnScreen(this);
}

void BusyWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
}
