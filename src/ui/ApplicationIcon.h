#pragma once

#include <QIcon>
#include <QString>

#include <functional>
#include <optional>

namespace tarnhalt {

// An application's icon by its bundle path, from a cache shared by all rows.
// Without a bundle path, a generic placeholder.
QIcon applicationIcon(const std::optional<QString>& bundlePath);

// How many icons the cache holds; it is emptied as a whole past 200.
int applicationIconCacheSize();

// Where the icon names come from: by default the desktop entries of the
// workspace's last listing. A name is a theme icon or an absolute file.
void setIconNameLookup(std::function<QString(const QString& bundlePath)> lookup);

}  // namespace tarnhalt
