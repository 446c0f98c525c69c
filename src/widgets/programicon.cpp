#include "widgets/programicon.h"

#include "widgets/appfont.h"

#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

using namespace Qt::StringLiterals;

namespace {

// The letter of the emblem as an outline, made once from one font size and
// scaled to each size drawn: one font for every size instead of one per size.
struct Letter
{
    QPainterPath outline; // baseline at 0, at a size of 100 pixels
    qreal width = 0;
    qreal ascent = 0;
    qreal height = 0;
};

const Letter &letter()
{
    static const Letter made = [] {
        QFont font = ProgramFont(QFont());
        font.setBold(true);
        font.setPixelSize(100);
        const QString text = u"و"_s; // the first letter of the program's name
        const QFontMetricsF metrics(font);
        Letter l;
        l.outline.addText(0, 0, font, text);
        l.width = metrics.horizontalAdvance(text);
        l.ascent = metrics.ascent();
        l.height = metrics.height();
        return l;
    }();
    return made;
}

} // namespace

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
    // Centred in the box as a line of text in a bold font of 0.62 of the size.
    const Letter &l = letter();
    const qreal scale = int(size * 0.62) / 100.0;
    painter.translate(box.center().x() - l.width * scale / 2,
                      box.center().y() - l.height * scale / 2 + l.ascent * scale);
    painter.scale(scale, scale);
    painter.fillPath(l.outline, Qt::white);
    return pixmap;
}

namespace {

const QList<QSize> kIconSizes{{16, 16}, {22, 22}, {32, 32}, {48, 48}, {64, 64}, {128, 128}};

// Draws the emblem at the size asked for, when it is asked for, once per
// size for the whole program: the start does not wait for sizes no window
// has shown yet.
class ProgramIconEngine final : public QIconEngine
{
public:
    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMax(1, qMin(size.width(), size.height()));
        const QString key = u"varskad-logo-%1"_s.arg(side);
        QPixmap logo;
        if (!QPixmapCache::find(key, &logo)) {
            logo = ProgramLogo(side);
            QPixmapCache::insert(key, logo);
        }
        return logo;
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(size.width(), size.height());
        return {side, side};
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return kIconSizes; }
    QIconEngine *clone() const override { return new ProgramIconEngine; }
    QString key() const override { return u"varskad-logo"_s; }
};

} // namespace

QIcon ProgramIcon()
{
    return QIcon(new ProgramIconEngine);
}
