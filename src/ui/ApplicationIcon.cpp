#include "ui/ApplicationIcon.h"

#include <QFileInfo>
#include <QHash>

namespace tarnhalt {
namespace {

constexpr int kCacheLimit = 200;

QHash<QString, QIcon>& cache()
{
    static QHash<QString, QIcon> icons;
    return icons;
}

std::function<QString(const QString&)>& lookup()
{
    static std::function<QString(const QString&)> current = [](const QString&) { return QString(); };
    return current;
}

QIcon placeholder()
{
    return QIcon::fromTheme(QStringLiteral("application-x-executable"));
}

QIcon fetch(const QString& bundlePath)
{
    const QString name = lookup()(bundlePath);
    if (name.isEmpty())
        return placeholder();
    if (QFileInfo(name).isAbsolute())
        return QIcon(name);
    return QIcon::fromTheme(name, placeholder());
}

}  // namespace

QIcon applicationIcon(const std::optional<QString>& bundlePath)
{
    if (!bundlePath)
        return placeholder();
    auto& icons = cache();
    if (const auto it = icons.constFind(*bundlePath); it != icons.constEnd())
        return *it;
    const QIcon icon = fetch(*bundlePath);
    if (icons.size() > kCacheLimit)
        icons.clear();
    icons.insert(*bundlePath, icon);
    return icon;
}

int applicationIconCacheSize()
{
    return static_cast<int>(cache().size());
}

void setIconNameLookup(std::function<QString(const QString&)> newLookup)
{
    lookup() = std::move(newLookup);
}

}  // namespace tarnhalt
