#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace tarnhalt {

// Where the cgroup2 hierarchy is mounted: the cgroup shown at `mountPoint`
// is `root` (as /proc/<pid>/cgroup names cgroups).
struct Cgroup2Mount {
    QString root;
    QString mountPoint;

    friend bool operator==(const Cgroup2Mount&, const Cgroup2Mount&) = default;
};

// The first cgroup2 mount in the text of /proc/self/mountinfo. On a hybrid
// system that is /sys/fs/cgroup/unified, on a pure one /sys/fs/cgroup.
std::optional<Cgroup2Mount> cgroup2MountFrom(const QByteArray& mountinfo);

// The cgroup2 path of a process, from the "0::" line of /proc/<pid>/cgroup.
// Nothing without one, or when its cgroup was removed.
std::optional<QString> cgroup2PathFrom(const QByteArray& procCgroup);

// The folder of `path` below the mount; nothing when the mount does not show it.
std::optional<QString> folderOf(const Cgroup2Mount& mount, const QString& path);

// Whether `path` is an application unit of the user manager of `uid`:
// …/user@<uid>.service/app.slice/[<slice>.slice/…]<unit>.scope or .service,
// as GNOME, KDE Plasma and Flatpak start applications in.
bool isApplicationUnitPath(const QString& path, std::uint32_t uid);

}  // namespace tarnhalt
