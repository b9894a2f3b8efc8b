#pragma once

#include "process/SampleTypes.h"

#include <QSet>

#include <vector>

namespace tarnhalt {

// The desktop's list of running applications.
class Workspace {
public:
    virtual ~Workspace() = default;
    virtual std::vector<ListedApp> runningApplications() = 0;
};

// Always listed, although the policy never lets them be paused.
const QSet<QString>& alwaysListedBundleIDs();

bool isListable(const ListedApp& app, const QString& ownBundleID);

// The applications to sample, in the workspace's order.
std::vector<AppSeed> listRunningApplications(const QString& ownBundleID, Workspace& workspace);

}  // namespace tarnhalt
