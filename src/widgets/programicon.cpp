#include "widgets/programicon.h"

#include "widgets/appfont.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

QPixmap ProgramLogo(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
    QPainterPath path;
    path.addRoundedRect(box, size * 0.2, size * 0.2);
    painter.fillPath(path, QColor(128, 0, 128));
    painter.setPen(QPen(QColor(255, 215, 0), qMax(1.0, size * 0.05)));
    painter.drawPath(path);
    QFont font = ProgramFont(QFont());
    font.setBold(true);
    font.setPixelSize(int(size * 0.62));
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The first letter of the program's name.
    painter.drawText(box, Qt::AlignCenter, u"و"_s);
    return pixmap;
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64, 128})
        icon.addPixmap(ProgramLogo(size));
    return icon;
}
