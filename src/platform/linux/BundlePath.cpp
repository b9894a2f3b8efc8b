/*
 * Finds the path that tells an application's own processes from other programs. The fixed layouts
 * of Snap and Flatpak are tried first; for anything else the executable's folder is the answer,
 * unless isSharedFolder() finds it to be one that many programs share.
 */
#include "platform/linux/BundlePath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace tarnhalt {
namespace {

bool isSharedFolder(const QString& folder)
{
    // Built on the first call and kept until the process ends, so a later change of PATH or of the
    // home folder has no effect.
    static const QSet<QString> shared = [] {
        QSet<QString> set{"/",
                          "/bin",
                          "/sbin",
                          "/lib",
                          "/lib32",
                          "/lib64",
                          "/usr",
                          "/usr/bin",
                          "/usr/sbin",
                          "/usr/lib",
                          "/usr/lib32",
                          "/usr/lib64",
                          "/usr/libexec",
                          "/usr/games",
                          "/usr/share",
                          "/usr/local",
                          "/usr/local/bin",
                          "/usr/local/sbin",
                          "/usr/local/lib",
                          "/usr/local/libexec",
                          "/usr/local/games",
                          "/opt",
                          "/snap/bin",
                          "/tmp",
                          "/home"};
        // cleanPath() drops a trailing slash, so a PATH entry /srv/tools/ matches the folder
        // /srv/tools as bundlePathFor() passes it.
        for (const QString& dir : qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts))
            set.insert(QDir::cleanPath(dir));
        const QString home = QDir::homePath();
        set << home << home + "/bin" << home + "/.local/bin" << home + "/.local" << home + "/Applications";
        return set;
    }();
    // Multiarch library folders, such as /usr/lib/x86_64-linux-gnu.
    static const QRegularExpression multiarch(QStringLiteral(R"(^(/usr)?/lib/[^/]+-linux-[^/]+$)"));
    return shared.contains(folder) || multiarch.match(folder).hasMatch();
}

}  // namespace

QString bundlePathFor(const QString& exe)
{
    if (exe.isEmpty())
        return {};
    // A Snap's whole revision tree, /snap/<name>/<revision>, is the application's.
    static const QRegularExpression snap(QStringLiteral(R"(^(/snap/[^/]+/[^/]+)/)"));
    // For example, /snap/foo/12/bin/foo gives /snap/foo/12.
    if (const auto m = snap.match(exe); m.hasMatch() && !exe.startsWith(QLatin1String("/snap/bin/")))
        return m.captured(1);
    // Inside a Flatpak sandbox the application lives below /app.
    if (exe.startsWith(QLatin1String("/app/")))
        return QStringLiteral("/app");
    const QString folder = QFileInfo(exe).path();
    // For example, /usr/bin/foo stays as it is, while /usr/lib/foo/foo gives /usr/lib/foo.
    return isSharedFolder(folder) ? exe : folder;
}

}  // namespace tarnhalt
