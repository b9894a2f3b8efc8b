#pragma once

#include <QIcon>
#include <QString>

#include <optional>

namespace tarnhalt {

// An application's icon, from a cache shared by all rows. The icon name (a
// theme icon or an absolute file, as the listing found it) is looked up once
// per bundle path and name; without either, a generic placeholder.
QIcon applicationIcon(const std::optional<QString>& bundlePath, const QString& iconName);

// How many icons the cache holds; it is emptied as a whole past 200.
int applicationIconCacheSize();

}  // namespace tarnhalt
