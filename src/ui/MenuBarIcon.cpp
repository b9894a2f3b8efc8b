#include "ui/MenuBarIcon.h"

#include <QImageReader>
#include <QPixmap>

// The resources live in a static library: nothing would pull them in.
static void initMenuBarIconResources()
{
    Q_INIT_RESOURCE(MenuBarIcons);
}

namespace tarnhalt {
namespace {

QString resource(const QString& name, const QString& suffix)
{
    static const bool initialised = (initMenuBarIconResources(), true);
    Q_UNUSED(initialised);
    return QStringLiteral(":/icons/") + name + suffix;
}

}  // namespace

QString MenuBarIcon::imageName() const
{
    return frozen ? QStringLiteral("MenuBarIconActive") : QStringLiteral("MenuBarIcon");
}

QString MenuBarIcon::accessibilityLabel() const
{
    return frozen ? QStringLiteral("Tarnhalt, applications paused") : QStringLiteral("Tarnhalt");
}

QImage MenuBarIcon::image(int scale) const
{
    QImageReader reader(resource(imageName(), QStringLiteral(".svg")));
    reader.setScaledSize(QSize(kSize, kSize) * scale);
    QImage picture = reader.read();
    if (picture.isNull())
        return storedRendition(scale);
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage MenuBarIcon::storedRendition(int scale) const
{
    const int stored = scale >= 2 ? 2 : 1;
    QImage picture(resource(imageName(), QStringLiteral("@%1x.png").arg(stored)));
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (stored != scale)
        picture = picture.scaled(QSize(kSize, kSize) * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

QIcon MenuBarIcon::icon() const
{
    QIcon icon;
    for (int scale : {1, 2})
        icon.addPixmap(QPixmap::fromImage(image(scale)));
    return icon;
}

}  // namespace tarnhalt
