#include "widgets/windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QPoint KeptInside(const QRect &frame, const QRect &available)
{
    QPoint at = frame.topLeft();
    // Right and bottom first: a frame larger than the area keeps its
    // top-left corner (title bar and the start of its text) visible.
    at.setX(std::max(available.left(), std::min(at.x(), available.right() - frame.width() + 1)));
    at.setY(std::max(available.top(), std::min(at.y(), available.bottom() - frame.height() + 1)));
    return at;
}

void PlaceOnOwnerScreen(QWidget *window, const QPoint &topLeft, const QWidget *owner)
{
    QScreen *screen = owner ? owner->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        window->move(topLeft);
        return;
    }
    // move() places the frame; a window not yet shown has none, and then
    // its geometry stands for it.
    const QRect wanted(topLeft, window->frameGeometry().size());
    window->move(KeptInside(wanted, screen->availableGeometry()));
}
