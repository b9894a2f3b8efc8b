/*
 * Supplies the tray picture and its spoken label from one flag. The icon method wraps a copy of
 * the value in an icon engine, and the engine asks picture for an image at the exact pixel size
 * each time it has to draw. That method tries the SVG first and falls back to the stored PNG
 * renditions.
 */
#include "ui/MenuBarIcon.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

// The resources live in a static library: nothing would pull them in.
static void initMenuBarIconResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function stands
    // outside.
    Q_INIT_RESOURCE(MenuBarIcons);
}

namespace tarnhalt {
namespace {

QString resource(const QString& name, const QString& suffix)
{
    // The comma expression registers the resources the first time a path is built, before anything
    // can read from it.
    static const bool initialised = (initMenuBarIconResources(), true);
    Q_UNUSED(initialised);
    return QStringLiteral(":/icons/") + name + suffix;
}

class MenuBarIconEngine final : public QIconEngine {
public:
    explicit MenuBarIconEngine(MenuBarIcon icon) : icon_(icon) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        // At most 18 logical pixels, less in a smaller cell. A 22 x 22 cell gives a frame of 18
        // with a margin of 2; at a density of 2 the picture is drawn 36 pixels wide and still
        // covers 18 logical ones.
        const int frame = std::min({MenuBarIcon::kSize, rect.width(), rect.height()});
        if (frame <= 0)
            return;
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QImage picture = icon_.picture(static_cast<int>(std::lround(frame * dpr)));
        picture.setDevicePixelRatio(dpr);
        const QPoint corner(rect.x() + (rect.width() - frame) / 2, rect.y() + (rect.height() - frame) / 2);
        painter->drawImage(corner, picture);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // The result is square: a request for 24 x 18 yields 18 x 18.
        const int side = std::min(size.width(), size.height());
        if (side <= 0)
            return {};
        return QPixmap::fromImage(icon_.picture(side));
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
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

    QString key() const override { return QStringLiteral("MenuBarIcon"); }
    QIconEngine* clone() const override { return new MenuBarIconEngine(icon_); }

private:
    MenuBarIcon icon_;
};

}  // namespace

QString MenuBarIcon::imageName() const
{
    return frozen ? QStringLiteral("MenuBarIconActive") : QStringLiteral("MenuBarIcon");
}

QString MenuBarIcon::accessibilityLabel() const
{
    return frozen ? QStringLiteral("Tarnhalt, applications paused") : QStringLiteral("Tarnhalt");
}

QImage MenuBarIcon::picture(int pixels) const
{
    QImageReader reader(resource(imageName(), QStringLiteral(".svg")));
    reader.setScaledSize(QSize(pixels, pixels));
    QImage drawn = reader.read();
    if (!drawn.isNull())
        return drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Any size above 18 starts from the 2x rendition, so 24 pixels are scaled from the larger
    // picture.
    const QImage stored = storedRendition(pixels > kSize ? 2 : 1);
    if (stored.width() == pixels)
        return stored;
    return stored.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage MenuBarIcon::storedRendition(int scale) const
{
    const QImage stored(resource(imageName(), QStringLiteral("@%1x.png").arg(scale >= 2 ? 2 : 1)));
    return stored.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QIcon MenuBarIcon::icon() const
{
    // QIcon takes ownership of the engine. The engine holds a copy, so changing frozen later does
    // not alter an icon already handed out.
    return QIcon(new MenuBarIconEngine(*this));
}

}  // namespace tarnhalt
