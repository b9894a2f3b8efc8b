/*
 * Works out where a cgroup's folder is from the text of the kernel's proc files. The mount found
 * by cgroup2MountFrom() and the path found by cgroup2PathFrom() come together in folderOf(), while
 * isApplicationUnitPath() judges such a path by its parts. Nothing here touches the file system,
 * so a folder that is returned need not exist.
 */
#include "platform/linux/CgroupPaths.h"

#include <QList>
#include <QStringList>

namespace tarnhalt {
namespace {

// mountinfo escapes space, tab, newline and backslash as \NNN octal.
QString unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // \040 becomes a space; a backslash without three octal digits after it is kept as it is.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return QString::fromUtf8(out);
}

}  // namespace

std::optional<Cgroup2Mount> cgroup2MountFrom(const QByteArray& mountinfo)
{
    for (const QByteArray& line : mountinfo.split('\n')) {
        // A line has a varying number of optional fields before " - ", so the file system type is
        // looked for after it, while root and mount point keep their places 3 and 4 before it.
        const qsizetype dash = line.indexOf(" - ");
        if (dash < 0 || !line.mid(dash + 3).startsWith("cgroup2 "))
            continue;
        const QList<QByteArray> fields = line.left(dash).split(' ');
        if (fields.size() < 5)
            continue;
        return Cgroup2Mount{unescapeMountField(fields.at(3)), unescapeMountField(fields.at(4))};
    }
    return std::nullopt;
}

std::optional<QString> cgroup2PathFrom(const QByteArray& procCgroup)
{
    for (const QByteArray& line : procCgroup.split('\n')) {
        if (!line.startsWith("0::"))
            continue;
        const QString path = QString::fromUtf8(line.mid(3));
        if (!path.startsWith(u'/') || path.endsWith(QLatin1String(" (deleted)")))
            return std::nullopt;
        return path;
    }
    return std::nullopt;
}

std::optional<QString> folderOf(const Cgroup2Mount& mount, const QString& path)
{
    // The kernel shows a cgroup outside the reader's cgroup namespace with ".." parts, which would
    // climb out of the mount point.
    if (path.split(u'/').contains(QLatin1String("..")))
        return std::nullopt;
    // A root of "/" becomes empty and lets every absolute path through. With root /a, the path
    // /a/b gives /b below the mount point, and /ab is refused because the slash is compared too.
    QString root = mount.root;
    if (root.endsWith(u'/'))
        root.chop(1);
    if (!root.isEmpty() && path != root && !path.startsWith(root + u'/'))
        return std::nullopt;
    const QString below = path.mid(root.size());
    QString point = mount.mountPoint;
    if (point.endsWith(u'/'))
        point.chop(1);
    return below.isEmpty() || below == QLatin1String("/") ? point : point + below;
}

bool isApplicationUnitPath(const QString& path, std::uint32_t uid)
{
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    const QString manager = QStringLiteral("user@%1.service").arg(uid);
    const qsizetype at = parts.lastIndexOf(manager);
    // The manager, app.slice and a unit at the least.
    if (at < 0 || at + 2 >= parts.size() || parts.at(at + 1) != QLatin1String("app.slice"))
        return false;
    // Only slices may stand between app.slice and the last part, so a cgroup nested inside a
    // service or scope is refused.
    for (qsizetype i = at + 2; i + 1 < parts.size(); ++i)
        if (!parts.at(i).endsWith(QLatin1String(".slice")))
            return false;
    const QString& unit = parts.last();
    return unit.endsWith(QLatin1String(".scope")) || unit.endsWith(QLatin1String(".service"));
}

}  // namespace tarnhalt
