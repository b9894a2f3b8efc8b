/*
 * Draws small symbols as vector shapes and wraps them as icons. paintSymbol fits a square into the
 * caller's box, saves the painter and hands over to one shape function, which sets the pen and
 * brush it needs and measures everything as a fraction of that square. symbolIcon runs the same
 * drawing into two pixmaps and keeps the finished icon in a static table. That table has no lock,
 * so symbolIcon belongs on the GUI thread, as QPixmap does.
 */
#include "ui/style/Symbols.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <numbers>

namespace tarnhalt {
namespace {

QPen strokePen(const QColor& color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void snowflake(QPainter& p, const QRectF& r, const QColor& color, double weight)
{
    const QPointF c = r.center();
    const double radius = r.width() / 2.0;
    // The stroke follows the size but stops at 1.0: at width 10 and weight 1 the product is 0.95
    // and the floor applies.
    p.setPen(strokePen(color, std::max(1.0, r.width() * 0.095 * weight)));
    for (int arm = 0; arm < 6; ++arm) {
        // Arms are 60 degrees apart. As y grows downwards, taking off a quarter turn points arm 0
        // straight up.
        const double a = arm * std::numbers::pi / 3.0 - std::numbers::pi / 2.0;
        const QPointF dir(std::cos(a), std::sin(a));
        const QPointF tip = c + dir * radius;
        p.drawLine(c, tip);
        // A small V two thirds out on every arm.
        const QPointF fork = c + dir * (radius * 0.58);
        for (double side : {-1.0, 1.0}) {
            // Each prong leaves the arm at 45 degrees. It reaches 0.58 + 0.36 * 0.71, about 0.83
            // of the radius along the arm, and so ends short of the tip.
            const double b = a + side * std::numbers::pi / 4.0;
            p.drawLine(fork, fork + QPointF(std::cos(b), std::sin(b)) * (radius * 0.36));
        }
    }
}

void ellipsis(QPainter& p, const QRectF& r, const QColor& color, double weight)
{
    // A diameter, halved below because drawEllipse takes radii. At width 100 and weight 1 the dots
    // are 16 wide with centres 34 apart, so the outer ones end 42 from the centre, inside the
    // square's 50.
    const double dot = r.width() * 0.16 * weight;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (int i = -1; i <= 1; ++i) {
        const QPointF c = r.center() + QPointF(i * r.width() * 0.34, 0);
        p.drawEllipse(c, dot / 2.0, dot / 2.0);
    }
}

void xmark(QPainter& p, const QRectF& r, const QColor& color, double weight)
{
    const QRectF box = r.adjusted(r.width() * 0.2, r.height() * 0.2, -r.width() * 0.2, -r.height() * 0.2);
    p.setPen(strokePen(color, std::max(1.0, r.width() * 0.12 * weight)));
    p.drawLine(box.topLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomLeft());
}

void magnifyingGlass(QPainter& p, const QRectF& r, const QColor& color, double weight)
{
    // At width 100 the lens has radius 30 around (42, 42), and the handle runs from about (63, 63)
    // to (90, 90).
    const double w = std::max(1.0, r.width() * 0.11 * weight);
    const double lens = r.width() * 0.3;
    const QPointF c = r.topLeft() + QPointF(r.width() * 0.42, r.height() * 0.42);
    p.setPen(strokePen(color, w));
    // Without this the lens would be filled with whatever brush the caller had set.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, lens, lens);
    // The rim point at 45 degrees lies radius / sqrt(2) along both axes, so the handle starts on
    // the circle and does not cross the lens.
    const double d = lens / std::numbers::sqrt2;
    p.drawLine(c + QPointF(d, d), r.topLeft() + QPointF(r.width() * 0.9, r.height() * 0.9));
}

void lockFill(QPainter& p, const QRectF& r, const QColor& color, double weight)
{
    const double w = r.width();
    // At width 100 the body spans x 18 to 82 and y 44 to 92; the shackle's legs stand at x 28 and
    // 72 and its top is at y 10.
    const QRectF body(r.left() + w * 0.18, r.top() + r.height() * 0.44, w * 0.64, r.height() * 0.48);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(body, w * 0.1, w * 0.1);
    const double shackle = w * 0.22;
    const QRectF arc(r.center().x() - shackle, r.top() + r.height() * 0.1, shackle * 2, shackle * 2.3);
    p.setPen(strokePen(color, std::max(1.0, w * 0.11 * weight)));
    // The body needed a brush and no pen; the shackle is the reverse, or the open path would be
    // filled.
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(arc.left(), body.top());
    path.lineTo(arc.left(), arc.top() + shackle);
    // Qt counts angles anticlockwise from three o'clock: starting at 180 and sweeping -180 goes
    // from the left leg over the top to the right one.
    path.arcTo(QRectF(arc.left(), arc.top(), shackle * 2, shackle * 2), 180, -180);
    path.lineTo(arc.right(), body.top());
    p.drawPath(path);
}

void appDashed(QPainter& p, const QRectF& r, const QColor& color, double weight)
{
    QPen pen = strokePen(color, std::max(1.0, r.width() * 0.045 * weight));
    // Dash lengths are in pen widths, so the pattern grows with the symbol: a 4.5 wide pen gives
    // dashes of 11.25 and gaps of 9.
    pen.setDashPattern({2.5, 2.0});
    // Replaces strokePen's round caps, which would add half a pen width to both ends of a dash and
    // cut the gaps from 2.0 to 1.0.
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double inset = r.width() * 0.1;
    p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), r.width() * 0.2, r.width() * 0.2);
}

void chevronUpDown(QPainter& p, const QRectF& r, const QColor& color, double weight)
{
    // Wide, shallow chevrons with a clear gap: narrow ones close into a ring
    // at menu sizes.
    p.setPen(strokePen(color, std::max(1.3, r.width() * 0.11 * weight)));
    p.setBrush(Qt::NoBrush);
    const double x = r.center().x(), half = r.width() * 0.3, rise = r.height() * 0.19;
    const double gap = r.height() * 0.15;
    // At side 100 the upper chevron runs from y 35 up to 16 and the lower one from 65 down to 84,
    // leaving 30 between their open ends.
    const double up = r.center().y() - gap, down = r.center().y() + gap;
    p.drawPolyline(QPolygonF({QPointF(x - half, up), QPointF(x, up - rise), QPointF(x + half, up)}));
    p.drawPolyline(QPolygonF({QPointF(x - half, down), QPointF(x, down + rise), QPointF(x + half, down)}));
}

}  // namespace

void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color, double weight)
{
    // A 30 x 20 box gives a 20 x 20 square, 5 in from the left and right.
    const double side = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - side / 2.0, box.center().y() - side / 2.0, side, side);
    // The shape functions change pen and brush freely; save and restore keep that, and the render
    // hint, from the caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (symbol) {
    case Symbol::snowflake: snowflake(painter, r, color, weight); break;
    case Symbol::ellipsis: ellipsis(painter, r, color, weight); break;
    case Symbol::xmark: xmark(painter, r, color, weight); break;
    case Symbol::magnifyingGlass: magnifyingGlass(painter, r, color, weight); break;
    case Symbol::lockFill: lockFill(painter, r, color, weight); break;
    case Symbol::appDashed: appDashed(painter, r, color, weight); break;
    case Symbol::chevronUpDown: chevronUpDown(painter, r, color, weight); break;
    }
    painter.restore();
}

QIcon symbolIcon(Symbol symbol, int size, const QColor& color, double weight)
{
    // One icon per look: a new QIcon for every row update would leave a new
    // entry in Qt's pixmap cache each time it is drawn, and the cache grows
    // by thousands before it evicts any. Rows ask for a handful of looks.
    static QHash<QString, QIcon> made;
    // Whatever alters the pixels must be in the key, or two looks would share one icon. rgba()
    // includes the alpha.
    const QString key =
        QStringLiteral("%1/%2/%3/%4").arg(static_cast<int>(symbol)).arg(size).arg(color.rgba()).arg(weight);
    if (const auto it = made.constFind(key); it != made.constEnd())
        return *it;
    // Checked before the insert, so the table peaks at 65 entries and then starts afresh. Icons
    // handed out earlier stay valid, as QIcon shares its data by reference count.
    if (made.size() > 64)
        made.clear();
    QIcon icon;
    for (const double ratio : {1.0, 2.0}) {
        // Size 16 gives pixmaps of 16 and 32 pixels. With the ratio set, the painter works in
        // logical units, so the same 16 x 16 box fills both.
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        // A new QPixmap holds undefined pixels until it is filled.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paintSymbol(p, symbol, QRectF(0, 0, size, size), color, weight);
        // Painting has to finish before the icon takes a copy of the pixmap.
        p.end();
        icon.addPixmap(pixmap);
    }
    made.insert(key, icon);
    return icon;
}

}  // namespace tarnhalt
