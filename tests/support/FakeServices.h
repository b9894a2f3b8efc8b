#pragma once

#include "core/MonitorServices.h"
#include "prefs/LoginItemController.h"
#include "process/RunningApplications.h"

#include <functional>
#include <vector>

namespace tarnhalt::test {

// A workspace that lists what the test says.
class StaticWorkspace : public Workspace {
public:
    std::vector<ListedApp> apps;
    std::vector<ListedApp> runningApplications() override { return apps; }
};

class FakeLoginService : public LoginItemService {
public:
    int current = 0;
    Status status() const override { return static_cast<Status>(current); }
    std::optional<QString> registerItem() override
    {
        current = 1;
        return std::nullopt;
    }
    std::optional<QString> unregisterItem() override
    {
        current = 0;
        return std::nullopt;
    }
};

// Reports no figures. `during`, when set, runs inside each sampling pass, on
// the pass's thread, after the pass has read every process; set it before any
// pass starts.
class NoMemorySource : public SystemMemorySource {
public:
    std::function<void()> during;
    std::optional<MemoryStats> read() const override
    {
        if (during)
            during();
        return std::nullopt;
    }
};

}  // namespace tarnhalt::test
