#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// Where a window of the given frame goes so that all of it lies inside the
// available area: moved back by what sticks out on either side, and to the
// area's top-left edge when it is larger than the area.
QPoint KeptInside(const QRect &frame, const QRect &available);

// Moves the window to the wanted top-left corner, kept wholly on the screen
// that holds its owner (the primary screen without one).
void PlaceOnOwnerScreen(QWidget *window, const QPoint &topLeft, const QWidget *owner);
