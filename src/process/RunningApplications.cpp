/*
 * Turns the workspace's listed applications into seeds for sampling. Each entry must pass
 * isListable first. Those accepted get a display name, with a fallback when the reported one is
 * blank.
 */
#include "process/RunningApplications.h"

namespace tarnhalt {

const QSet<QString>& alwaysListedBundleIDs()
{
    static const QSet<QString> ids{QStringLiteral("com.apple.finder"), QStringLiteral("com.apple.dock")};
    return ids;
}

bool isListable(const ListedApp& app, const QString& ownBundleID)
{
    if (app.pid < 2 || app.isTerminated)
        return false;
    // Tested before the activation kind, so this program is listed even when its kind is other.
    if (app.bundleID && *app.bundleID == ownBundleID)
        return true;
    if (app.bundleID && alwaysListedBundleIDs().contains(*app.bundleID))
        return true;
    switch (app.activation) {
    case ActivationKind::regular: return true;
    // An accessory without a bundle path is left out, since its location cannot be checked.
    case ActivationKind::accessory: return app.bundlePath && !app.bundlePath->startsWith(QLatin1String("/System/"));
    case ActivationKind::other: return false;
    }
    return false;
}

std::vector<AppSeed> listRunningApplications(const QString& ownBundleID, Workspace& workspace)
{
    std::vector<AppSeed> seeds;
    for (const ListedApp& app : workspace.runningApplications()) {
        if (!isListable(app, ownBundleID))
            continue;
        QString name;
        if (app.name)
            name = app.name->trimmed();
        // A name of spaces alone trims to empty and falls back like a missing one.
        if (name.isEmpty())
            name = app.bundleID ? *app.bundleID : QStringLiteral("Application");
        seeds.push_back(AppSeed{app.pid, app.bundleID, name, app.bundlePath, app.iconName});
    }
    return seeds;
}

}  // namespace tarnhalt
