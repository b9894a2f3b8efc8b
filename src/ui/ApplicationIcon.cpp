/*
 * Resolves application icons and keeps them in one cache for the whole program, which
 * applicationIcon fills and applicationIconCacheSize measures.
 */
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

QIcon placeholder()
{
    return QIcon::fromTheme(QStringLiteral("application-x-executable"));
}

QIcon load(const QString& name)
{
    if (name.isEmpty())
        return placeholder();
    if (QFileInfo(name).isAbsolute())
        return QIcon(name);
    // A name the theme lacks yields the placeholder, which applicationIcon then caches like any
    // other result.
    return QIcon::fromTheme(name, placeholder());
}

}  // namespace

QIcon applicationIcon(const std::optional<QString>& bundlePath, const QString& iconName)
{
    if (!bundlePath)
        return placeholder();
    // Two programs run by one interpreter share a bundle path, so the name
    // is part of the key.
    const QString key = *bundlePath + u'\n' + iconName;
    auto& icons = cache();
    if (const auto it = icons.constFind(key); it != icons.constEnd())
        return *it;
    const QIcon icon = load(iconName);
    // Checked before the insert: at 200 entries the new one makes 201, and the next miss empties
    // the cache and leaves 1.
    if (icons.size() > kCacheLimit)
        icons.clear();
    icons.insert(key, icon);
    return icon;
}

int applicationIconCacheSize()
{
    return static_cast<int>(cache().size());
}

}  // namespace tarnhalt
