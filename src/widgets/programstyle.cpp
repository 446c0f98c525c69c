#include "widgets/programstyle.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionMenuItem>

#include <memory>

namespace {

// The gap between icon and text that QPushButton::sizeHint() reserves.
constexpr int kIconSpacing = 4;

} // namespace

ProgramStyle::ProgramStyle() = default;

void ProgramStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    // A combo laid out left to right holds a path, in its box and in its
    // list: the painter takes the application's direction (and the list's
    // items their options' too), which would move the slashes to the far end.
    const bool comboItem = element == CE_MenuItem && qobject_cast<const QComboBox *>(widget);
    if ((element == CE_ComboBoxLabel || comboItem) && option
        && (comboItem ? widget->layoutDirection() : option->direction) == Qt::LeftToRight
        && painter->layoutDirection() != Qt::LeftToRight) {
        std::unique_ptr<QStyleOption> leftToRight;
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option))
            leftToRight = std::make_unique<QStyleOptionMenuItem>(*item);
        else if (const auto *label = qstyleoption_cast<const QStyleOptionComboBox *>(option))
            leftToRight = std::make_unique<QStyleOptionComboBox>(*label);
        if (leftToRight) {
            leftToRight->direction = Qt::LeftToRight;
            painter->save();
            painter->setLayoutDirection(Qt::LeftToRight);
            QProxyStyle::drawControl(element, leftToRight.get(), painter, widget);
            painter->restore();
            return;
        }
    }
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element != CE_PushButtonLabel || !button || button->direction != Qt::RightToLeft
        || button->icon.isNull() || button->text.isEmpty()) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }

    QRect area = button->rect;
    if (button->features & QStyleOptionButton::HasMenu) {
        // The menu arrow stands on the left of a right-to-left button.
        area.setLeft(area.left() + proxy()->pixelMetric(PM_MenuButtonIndicator, button, widget));
    }

    QIcon::Mode mode = (button->state & State_Enabled) ? QIcon::Normal : QIcon::Disabled;
    if (mode == QIcon::Normal && (button->state & State_HasFocus))
        mode = QIcon::Active;
    const QIcon::State state = (button->state & State_On) ? QIcon::On : QIcon::Off;
    const QPixmap pixmap = button->icon.pixmap(button->iconSize, painter->device()->devicePixelRatio(), mode, state);
    const QSize iconSize = pixmap.deviceIndependentSize().toSize();

    int flags = Qt::AlignVCenter | Qt::TextShowMnemonic;
    if (!proxy()->styleHint(SH_UnderlineShortcut, button, widget))
        flags |= Qt::TextHideMnemonic;
    const int textWidth = button->fontMetrics.boundingRect(area, flags, button->text).width();
    const int labelWidth = iconSize.width() + kIconSpacing + textWidth;
    const int labelLeft = area.left() + qMax(0, (area.width() - labelWidth) / 2);

    QRect iconRect(0, area.top() + (area.height() - iconSize.height()) / 2, iconSize.width(), iconSize.height());
    iconRect.moveRight(qMin(labelLeft + labelWidth - 1, area.right()));
    QRect textRect = area;
    textRect.setRight(iconRect.left() - kIconSpacing - 1);

    painter->drawPixmap(iconRect.topLeft(), pixmap);
    // AlignAbsolute: a right-to-left painter would otherwise turn "right"
    // into "left", which is how the text came to sit on the wrong edge.
    proxy()->drawItemText(painter, textRect, flags | Qt::AlignRight | Qt::AlignAbsolute, button->palette,
                          button->state & State_Enabled, button->text, QPalette::ButtonText);
}

void ApplyProgramStyle(QApplication &app)
{
    Q_UNUSED(app);
    QApplication::setStyle(new ProgramStyle);
}
