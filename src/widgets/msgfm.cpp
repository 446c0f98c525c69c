#include "widgets/msgfm.h"
#include "ui_msgfm.h"

#include "platform/persiantext.h"
#include "widgets/windowplacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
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

QScreen *screenFor(const QWidget *window)
{
    // The owner's screen; a window without one goes where the user works.
    const QWidget *owner = window->parentWidget();
    QScreen *screen = owner ? owner->screen() : QGuiApplication::screenAt(QCursor::pos());
    return screen ? screen : QGuiApplication::primaryScreen();
}

QScrollArea *makeScrollable(QLabel *label)
{
    QWidget *holder = label->parentWidget();
    auto *area = new QScrollArea(holder);
    area->setObjectName(label->objectName() + u"Area"_s);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setBackgroundRole(QPalette::Window);
    area->viewport()->setBackgroundRole(QPalette::Window);
    area->setSizePolicy(label->sizePolicy());
    if (QLayout *layout = holder->layout()) {
        if (QLayoutItem *old = layout->replaceWidget(label, area))
            delete old;
    }
    area->setWidget(label);
    return area;
}

namespace {

// The layouts from the text up to the box learn the text's new size now,
// not at the next event: the box's size is taken from them at once.
void relayout(QWidget *box, QWidget *changed)
{
    for (QWidget *w = changed->parentWidget(); w && w != box; w = w->parentWidget()) {
        if (w->layout()) {
            w->layout()->invalidate();
            w->layout()->activate();
        }
        w->updateGeometry();
    }
    box->layout()->invalidate();
    box->layout()->activate();
}

} // namespace

void fitText(QWidget *box, QScrollArea *area, QLabel *label)
{
    const QScreen *screen = screenFor(box);
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The widest line as it stands, then wrapped at two thirds of the screen.
    const QFontMetrics metrics(label->font());
    int natural = 0;
    for (const QString &line : label->text().split(u'\n'))
        natural = qMax(natural, metrics.horizontalAdvance(line));
    const QMargins margins = label->contentsMargins();
    natural += 2 * label->margin() + margins.left() + margins.right() + 2;
    const int widest = qMax(200, qMin(available.width() * 2 / 3, available.width() - 160));
    int width = qMin(natural, widest);
    // A short text still spans the box's least width, so that it stands
    // centred in it rather than beside a gap.
    area->setFixedWidth(width);
    relayout(box, area);
    const int beside = box->sizeHint().width() - width;
    width = qMax(width, box->minimumWidth() - beside);
    const int wrapped = label->heightForWidth(width) > 0 ? label->heightForWidth(width) : label->sizeHint().height();
    const int height = qMax(wrapped, label->minimumHeight());

    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFixedSize(width, height);
    relayout(box, area);
    // What the box needs beside the text, its title bar and frame included.
    const int frame = box->isVisible() && box->frameGeometry().height() > box->height()
                          ? box->frameGeometry().height() - box->height()
                          : box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box) + 8;
    const int chrome = box->sizeHint().height() - height + frame;
    const int room = available.height() - chrome - 8;
    if (height > room && room > metrics.height()) {
        const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area->setFixedSize(width + bar, room);
    }
    // Not adjustSize(): it keeps a window within two thirds of the screen,
    // which squeezed the text of a long message until it was cut off.
    relayout(box, area);
    box->resize(box->sizeHint().expandedTo(box->minimumSize()));
}

void centreOnScreen(QWidget *window)
{
    QScreen *screen = screenFor(window);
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
    m_textArea = MsgBox::makeScrollable(ui->InfoLabel);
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
    // The box fits each text anew, and its screen.
    MsgBox::fitText(this, m_textArea, ui->InfoLabel);
}

void TMsgFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A box restored from minimised stays where it is.
    if (!event->spontaneous())
        MsgBox::centreOnScreen(this);
}
