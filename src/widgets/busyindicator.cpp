/*
 * Draws a ring of twelve dots whose darkest one moves a place each time a timer fires. Showing the
 * widget starts the timer and hiding it stops it. A tick only advances the step and requests a
 * repaint; painting derives everything else from the current size, palette and layout direction.
 */
#include "widgets/busyindicator.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace {
constexpr int Dots = 12;
constexpr int IntervalMs = 80;
} // namespace

BusyIndicator::BusyIndicator(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &BusyIndicator::advance);
}

QSize BusyIndicator::sizeHint() const
{
    return {48, 48};
}

QSize BusyIndicator::minimumSizeHint() const
{
    return {24, 24};
}

void BusyIndicator::advance()
{
    m_step = (m_step + 1) % Dots;
    update();
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    const qreal side = std::min(width(), height());
    // At side 48 this gives 6 and a ring radius of 18; the largest dot adds 4.5, so it ends at
    // 22.5, inside the 24 available.
    const qreal dot = side / 8.0;
    const qreal radius = side / 2.0 - dot;
    const QPointF centre = QRectF(rect()).center();
    const QColor colour = palette().color(QPalette::Highlight);

    // The dot at the current step is the darkest; the trail fades behind it.
    // The direction follows the layout, so a right-to-left window turns the other way.
    const int direction = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    for (int i = 0; i < Dots; ++i) {
        // Adding Dots keeps the remainder from going negative: step 2 and dot 11 give age 3. Alpha
        // then falls from 1.0 at age 0 to 0.2 at age 11.
        const int age = (m_step - i + Dots) % Dots;
        QColor c = colour;
        c.setAlphaF(1.0 - 0.8 * age / (Dots - 1));
        painter.setBrush(c);
        const qreal angle = direction * 2.0 * std::numbers::pi * i / Dots - std::numbers::pi / 2.0;
        const QPointF at(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        const qreal r = age == 0 ? dot * 0.75 : dot * 0.5;
        painter.drawEllipse(at, r, r);
    }
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}
