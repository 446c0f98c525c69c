#pragma once

#include <QIcon>
#include <QPixmap>

// The program's emblem, drawn rather than shipped as an image: the splash's
// logo, the window icon and the notification-area icon.
QPixmap ProgramLogo(int size);
QIcon ProgramIcon();
