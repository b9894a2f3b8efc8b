/*
 * Supplies the tray picture, its names and its label, all chosen by the one frozen flag. icon()
 * wraps a copy of the struct in an icon engine, which calls picture() for the exact pixel size
 * whenever Qt paints the icon or asks for a pixmap. picture() loads the shape from the resources
 * and recolours it. Since the engine holds a copy, a later change of frozen or ink needs a new
 * icon.
 */
#include "ui/tray/MenuBarIcon.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <utility>

// The resources live in a static library: nothing would pull them in.
static void initMenuBarIconResources()
{
    // Q_INIT_RESOURCE may not be used inside a namespace, hence this function at global scope.
    Q_INIT_RESOURCE(MenuBarIcons);
}

namespace tarnhalt {
namespace {

QString resource(const QString& name, const QString& suffix)
{
    // A local static is initialised once, so the registration runs before the first path is handed
    // out and not again.
    static const bool initialised = (initMenuBarIconResources(), true);
    Q_UNUSED(initialised);
    return QStringLiteral(":/icons/") + name + suffix;
}

class MenuBarIconEngine final : public QIconEngine {
public:
    MenuBarIconEngine(MenuBarIcon icon, QColor ink, QString name) : icon_(icon), ink_(ink), name_(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        // Capped at 18 and centred: a 24 x 22 cell gives an 18 x 18 frame, 3 in from the left and
        // 2 from the top.
        const int frame = std::min({MenuBarIcon::kSize, rect.width(), rect.height()});
        if (frame <= 0)
            return;
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // Rendered in device pixels: at a ratio of 1.5 the picture is 27 pixels wide. The ratio
        // set on it next makes it cover 18 logical pixels again.
        QImage picture = icon_.picture(static_cast<int>(std::lround(frame * dpr)), ink_);
        picture.setDevicePixelRatio(dpr);
        const QPoint corner(rect.x() + (rect.width() - frame) / 2, rect.y() + (rect.height() - frame) / 2);
        painter->drawImage(corner, picture);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        if (side <= 0)
            return {};
        // Unlike paint(), this fills the requested size and has no upper limit.
        return QPixmap::fromImage(icon_.picture(side, ink_));
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        // The scale is left out: the size alone decides how many pixels are rendered.
        return pixmap(size, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(MenuBarIcon::kSize, MenuBarIcon::kSize), QSize(MenuBarIcon::kSize, MenuBarIcon::kSize) * 2};
    }

    QString iconName() override { return name_; }
    QString key() const override { return QStringLiteral("MenuBarIcon"); }
    // The caller owns the copy; QIcon asks for one when it detaches from shared data.
    QIconEngine* clone() const override { return new MenuBarIconEngine(icon_, ink_, name_); }

private:
    MenuBarIcon icon_;
    QColor ink_;
    QString name_;
};

}  // namespace

QString MenuBarIcon::imageName() const
{
    return frozen ? QStringLiteral("MenuBarIconActive") : QStringLiteral("MenuBarIcon");
}

QString MenuBarIcon::themeName() const
{
    return frozen ? QStringLiteral("org.tarnhalt.Tarnhalt-frozen-symbolic")
                  : QStringLiteral("org.tarnhalt.Tarnhalt-symbolic");
}

QString MenuBarIcon::accessibilityLabel() const
{
    return frozen ? QStringLiteral("Tarnhalt, applications paused") : QStringLiteral("Tarnhalt");
}

QImage MenuBarIcon::picture(int pixels, const QColor& ink) const
{
    QImageReader reader(resource(imageName(), QStringLiteral(".svg")));
    reader.setScaledSize(QSize(pixels, pixels));
    QImage shape = reader.read();
    // A null image means the SVG could not be read. At 27 pixels the 2x rendition is chosen, as 27
    // exceeds 18, and is resized if its width differs.
    if (shape.isNull()) {
        shape = storedRendition(pixels > kSize ? 2 : 1);
        if (shape.width() != pixels)
            shape = shape.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Only the shape's coverage counts; the colour is the tray's.
    shape = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&shape);
    // SourceIn paints the new colour weighted by the alpha already there, so empty areas stay
    // empty and soft edges stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // Rebuilt from red, green and blue, so a translucent ink does not thin the shape.
    painter.fillRect(shape.rect(), QColor(ink.red(), ink.green(), ink.blue()));
    painter.end();
    return shape;
}

QImage MenuBarIcon::storedRendition(int scale) const
{
    const QImage stored(resource(imageName(), QStringLiteral("@%1x.png").arg(scale >= 2 ? 2 : 1)));
    return stored.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QIcon MenuBarIcon::icon(const QColor& ink) const
{
    const QString name = themeName();
    // QIcon takes ownership of the engine.
    return QIcon(new MenuBarIconEngine(*this, ink, QIcon::hasThemeIcon(name) ? name : QString()));
}

}  // namespace tarnhalt
