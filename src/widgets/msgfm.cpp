#include "widgets/msgfm.h"
#include "ui_msgfm.h"

#include "platform/persiantext.h"
#include "widgets/windowplacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace MsgBox {

int kindForCaption(const QString &caption, int kind)
{
    const QString normalized = NormalizePersian(caption);
    if (normalized == u"خطا"_s)
        return 1;
    if (normalized == u"پيام"_s || normalized.isEmpty())
        return 2;
    if (normalized == u"هشدار"_s)
        return 0;
    return kind;
}

void applyKind(const Look &look, int kind)
{
    QLabel *image = nullptr;
    QColor colour;
    switch (kind) {
    case 0:
        image = look.warningImage;
        colour = QColor(128, 0, 128);
        break;
    case 1:
        image = look.errorImage;
        colour = QColor(128, 0, 0);
        break;
    case 2:
        image = look.informationImage;
        colour = QColor(0, 0, 128);
        break;
    case 3:
        image = look.confirmationImage;
        colour = QColor(0, 0, 128);
        break;
    default:
        return;
    }
    for (QLabel *each : {look.warningImage, look.errorImage, look.informationImage,
                         look.confirmationImage})
        each->setVisible(each == image);
    QPalette palette = look.infoLabel->palette();
    palette.setColor(QPalette::WindowText, colour);
    look.infoLabel->setPalette(palette);
}

void setImages(const Look &look, QWidget *styleSource)
{
    QStyle *style = styleSource->style();
    const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, styleSource);
    auto set = [&](QLabel *label, QStyle::StandardPixmap which) {
        label->setPixmap(style->standardIcon(which, nullptr, styleSource).pixmap(size, size));
    };
    set(look.warningImage, QStyle::SP_MessageBoxWarning);
    set(look.errorImage, QStyle::SP_MessageBoxCritical);
    set(look.informationImage, QStyle::SP_MessageBoxInformation);
    set(look.confirmationImage, QStyle::SP_MessageBoxQuestion);
}

void centreOnScreen(QWidget *window)
{
    // The owner's screen; a window without one goes where the user works.
    const QWidget *owner = window->parentWidget();
    QScreen *screen = owner ? owner->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(KeptInside(frame, screen->availableGeometry()));
}

} // namespace MsgBox

TMsgFM::TMsgFM(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , ui(std::make_unique<Ui::TMsgFM>())
{
    ui->setupUi(this);
    MsgBox::setImages({ui->InfoLabel, ui->WarningImage, ui->ErrorImage, ui->InformationImage,
                       ui->ConfirmationImage},
                      this);
    ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton, nullptr, this));
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

TMsgFM::~TMsgFM() = default;

void TMsgFM::showMessage(const QString &caption, const QString &text, int kind)
{
    setMessage(caption, text, kind);
    exec();
}

void TMsgFM::setMessage(const QString &caption, const QString &text, int kind)
{
    setWindowTitle(u"  "_s + caption);
    ui->InfoLabel->setText(text);
    MsgBox::applyKind({ui->InfoLabel, ui->WarningImage, ui->ErrorImage, ui->InformationImage,
                       ui->ConfirmationImage},
                      MsgBox::kindForCaption(caption, kind));
    ui->BitBtn1->setFocus();
    // The box fits each text anew.
    adjustSize();
}

void TMsgFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A box restored from minimised stays where it is.
    if (!event->spontaneous())
        MsgBox::centreOnScreen(this);
}
