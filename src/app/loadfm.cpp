#include "app/loadfm.h"
#include "ui_loadfm.h"

#include "widgets/programicon.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

TLoadFm::TLoadFm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , ui(std::make_unique<Ui::TLoadFm>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    ui->LogoImage->setPixmap(ProgramLogo(96));
}

TLoadFm::~TLoadFm() = default;

void TLoadFm::showAndPaint()
{
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = rect();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
}
