#include "app/loadfm.h"
#include "ui_loadfm.h"

#include "widgets/programicon.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QScreen>

TLoadFm::TLoadFm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , ui(std::make_unique<Ui::TLoadFm>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // The title's purple by its palette: a style sheet would put the splash
    // under the style-sheet style, which the start would wait for.
    QPalette title = ui->TitleLabel->palette();
    title.setColor(QPalette::WindowText, QColor(128, 0, 128));
    ui->TitleLabel->setPalette(title);
    ui->LogoImage->setPixmap(ProgramLogo(96));
    // No taskbar shows a splash: one small picture of the emblem is its icon,
    // not every size of the program's icon drawn and sent to the display.
    setWindowIcon(QIcon(ProgramLogo(16)));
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
