#pragma once

#include "process/ProcessCensus.h"
#include "process/SampleTypes.h"

#include <QSet>

#include <optional>

#include <vector>

namespace tarnhalt {

// The desktop's list of running applications.
class Workspace {
public:
    virtual ~Workspace() = default;
    virtual std::vector<ListedApp> runningApplications() = 0;
    // The process list the last runningApplications() looked at, for a
    // sampling pass to take its candidates from instead of listing the
    // processes again; nothing when the workspace keeps none.
    virtual std::optional<ProcessCensus> lastCensus() const { return std::nullopt; }
};

// Always listed, although the policy never lets them be paused.
const QSet<QString>& alwaysListedBundleIDs();

bool isListable(const ListedApp& app, const QString& ownBundleID);

// The applications to sample, in the workspace's order.
std::vector<AppSeed> listRunningApplications(const QString& ownBundleID, Workspace& workspace);

}  // namespace tarnhalt
