/*
 * Paints the emblem in code and wraps it in an icon that draws itself on demand. ProgramIcon()
 * hands QIcon an engine; a request for a pixmap goes to the engine, which looks in QPixmapCache by
 * side length and calls ProgramLogo() when nothing is found there. ProgramLogo() paints a rounded
 * box with a border and fills the letter's outline over it. The outline is built from the point
 * table on first use and then shared, so later sizes differ just in the scale applied.
 */
#include "widgets/programicon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <iterator>

using namespace Qt::StringLiterals;

namespace {

// The letter of the emblem (the first of the program's name, "و") as the
// outline of Noto Sans Arabic Bold at 100 pixels, baseline at 0, kept here
// so that the start does not load a large bold font for one letter; it is
// scaled to each size drawn.
struct Letter
{
    QPainterPath outline;
    // These three measure the letter as a line of text in the same units as the outline: ascent
    // runs from the top of the line down to the baseline, height covers the whole line.
    // ProgramLogo() centres by them, not by the outline's own bounds.
    qreal width = 0;
    qreal ascent = 0;
    qreal height = 0;
};

struct OutlinePoint
{
    int type; // QPainterPath::ElementType
    qreal x;
    qreal y;
};

// A curve takes three consecutive rows: a type 2 row with the first control point, then two type 3
// rows with the second control point and the end. The second type 0 row begins an inner contour,
// which the path's default odd-even fill leaves open as a hole.
constexpr OutlinePoint kLetterOutline[] = {
    {0, 5.703125, 23.0},
    {1, 2.796875, 9.0},
    {2, 9.203125, 8.197916666666666},
    {3, 14.5546875, 7.1484375},
    {3, 18.8515625, 5.8515625},
    {2, 23.1484375, 4.5546875},
    {3, 26.333333333333332, 2.3697916666666665},
    {3, 28.40625, -0.703125},
    {2, 27.46875, -0.3697916666666667},
    {3, 26.450520833333332, -0.1015625},
    {3, 25.3515625, 0.1015625},
    {2, 24.252604166666668, 0.3046875},
    {3, 23.067708333333332, 0.40625},
    {3, 21.796875, 0.40625},
    {2, 18.661458333333332, 0.40625},
    {3, 15.794270833333334, -0.11197916666666667},
    {3, 13.1953125, -1.1484375},
    {2, 10.596354166666666, -2.1848958333333335},
    {3, 8.53125, -3.8020833333333335},
    {3, 7.0, -6.0},
    {2, 5.46875, -8.197916666666666},
    {3, 4.703125, -11.0625},
    {3, 4.703125, -14.59375},
    {2, 4.703125, -17.864583333333332},
    {3, 5.236979166666667, -21.033854166666668},
    {3, 6.3046875, -24.1015625},
    {2, 7.372395833333333, -27.169270833333332},
    {3, 8.854166666666666, -29.919270833333332},
    {3, 10.75, -32.3515625},
    {2, 12.645833333333334, -34.783854166666664},
    {3, 14.84375, -36.716145833333336},
    {3, 17.34375, -38.1484375},
    {2, 19.84375, -39.580729166666664},
    {3, 22.494791666666668, -40.296875},
    {3, 25.296875, -40.296875},
    {2, 28.630208333333332, -40.296875},
    {3, 31.546875, -39.463541666666664},
    {3, 34.046875, -37.796875},
    {2, 36.546875, -36.130208333333336},
    {3, 38.630208333333336, -33.947916666666664},
    {3, 40.296875, -31.25},
    {2, 41.963541666666664, -28.552083333333332},
    {3, 43.231770833333336, -25.635416666666668},
    {3, 44.1015625, -22.5},
    {2, 44.971354166666664, -19.364583333333332},
    {3, 45.40625, -16.364583333333332},
    {3, 45.40625, -13.5},
    {2, 45.40625, -5.96875},
    {3, 43.8046875, 0.4296875},
    {3, 40.6015625, 5.6953125},
    {2, 37.3984375, 10.9609375},
    {3, 32.830729166666664, 15.044270833333334},
    {3, 26.8984375, 17.9453125},
    {2, 20.966145833333332, 20.846354166666668},
    {3, 13.901041666666666, 22.53125},
    {3, 5.703125, 23.0},
    {0, 18.5, -17.40625},
    {2, 18.5, -14.604166666666666},
    {3, 20.598958333333332, -13.203125},
    {3, 24.796875, -13.203125},
    {2, 27.005208333333332, -13.203125},
    {3, 29.171875, -13.5},
    {3, 31.296875, -14.09375},
    {2, 31.171875, -15.895833333333334},
    {3, 30.859375, -17.6796875},
    {3, 30.359375, -19.4453125},
    {2, 29.859375, -21.2109375},
    {3, 29.140625, -22.661458333333332},
    {3, 28.203125, -23.796875},
    {2, 27.265625, -24.932291666666668},
    {3, 26.098958333333332, -25.5},
    {3, 24.703125, -25.5},
    {2, 22.838541666666668, -25.5},
    {3, 21.338541666666668, -24.6171875},
    {3, 20.203125, -22.8515625},
    {2, 19.067708333333332, -21.0859375},
    {3, 18.5, -19.270833333333332},
    {3, 18.5, -17.40625},
};

// The path is built once, on the first call, by the initialiser of the local static; later calls
// return the same object by reference.
const Letter &letter()
{
    static const Letter made = [] {
        Letter l;
        const auto n = std::size(kLetterOutline);
        for (std::size_t i = 0; i < n; ++i) {
            const OutlinePoint &e = kLetterOutline[i];
            switch (e.type) {
            case QPainterPath::MoveToElement:
                l.outline.moveTo(e.x, e.y);
                break;
            case QPainterPath::LineToElement:
                l.outline.lineTo(e.x, e.y);
                break;
            case QPainterPath::CurveToElement:
                // The bound keeps the two look-ahead reads inside the table. Index 2, for example,
                // is a curve that also uses rows 3 and 4; i becomes 4 here and the loop's own step
                // moves it to 5, the next curve.
                if (i + 2 < n) {
                    const OutlinePoint &c2 = kLetterOutline[i + 1];
                    const OutlinePoint &end = kLetterOutline[i + 2];
                    l.outline.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
                    i += 2;
                }
                break;
            default:
                break;
            }
        }
        l.width = 49.796875;
        l.ascent = 137.40625;
        l.height = 211.203125;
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
    // The margin leaves room for the border, which is stroked half outside the path. At size 64
    // the box starts at 2.56 and the pen is 3.2 wide, so the stroke reaches out 1.6 and stays
    // inside the pixmap.
    const QRectF box(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
    QPainterPath path;
    path.addRoundedRect(box, size * 0.2, size * 0.2);
    painter.fillPath(path, QColor(128, 0, 128));
    // The lower limit keeps the border at least one pixel wide: at size 16 the 5 percent would be
    // 0.8.
    painter.setPen(QPen(QColor(255, 215, 0), qMax(1.0, size * 0.05)));
    painter.drawPath(path);
    // Centred in the box as a line of text in a bold font of 0.62 of the size.
    const Letter &l = letter();
    // The font size is cut to a whole number before it becomes a scale: size 64 gives 39.68, then
    // 39, then 0.39.
    const qreal scale = int(size * 0.62) / 100.0;
    // The painter's origin moves to the left end of the baseline, since the outline has its
    // baseline at 0. This must come before scale(): the offsets are already multiplied by the
    // scale and count in pixmap pixels.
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
        // The emblem is square, so the smaller side decides: a request for 48 by 22 gives 22. The
        // floor of 1 keeps an empty size from asking for a null pixmap.
        const int side = qMax(1, qMin(size.width(), size.height()));
        const QString key = u"varskad-logo-%1"_s.arg(side);
        QPixmap logo;
        // The key holds nothing but the side, so mode and state share one picture and all engines
        // share the entries. An entry the cache has dropped is simply drawn again.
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
    // The engine has no state of its own, so a new one is a full copy.
    QIconEngine *clone() const override { return new ProgramIconEngine; }
    QString key() const override { return u"varskad-logo"_s; }
};

} // namespace

QIcon ProgramIcon()
{
    // QIcon takes ownership of the engine and deletes it.
    return QIcon(new ProgramIconEngine);
}
