#pragma once

#include "support/Bundle.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <sys/types.h>
#include <vector>

namespace tarnhalt::test {

// A real application: a copy of the test helper in a temporary bundle
// folder, running with two helpers inside it.
struct RealApp {
    ChildProcess main;
    std::vector<pid_t> helpers;
    QString bundle;

    static RealApp start(const TempDir& dir, const QString& name)
    {
        const QString app = installHelper(dir, name + "/app");
        const QString helper = installHelper(dir, name + "/lib/helper");
        RealApp r{ChildProcess::start(app, {"spawn", helper + ":sleep", helper + ":sleep"}), {}, dir.file(name)};
        for (const QString& pid : r.main.firstLine().split(u' ').mid(1))
            r.helpers.push_back(pid.toInt());
        return r;
    }
    // Main process and both helpers run one executable, "<name>/app".
    static RealApp startOneExecutable(const TempDir& dir, const QString& name)
    {
        const QString app = installHelper(dir, name + "/app");
        RealApp r{ChildProcess::start(app, {"spawn", app + ":sleep", app + ":sleep"}), {}, dir.file(name)};
        for (const QString& pid : r.main.firstLine().split(u' ').mid(1))
            r.helpers.push_back(pid.toInt());
        return r;
    }
    std::vector<pid_t> all() const
    {
        std::vector<pid_t> list{main.pid()};
        list.insert(list.end(), helpers.begin(), helpers.end());
        return list;
    }
    bool allStopped() const
    {
        for (pid_t p : all())
            if (!isStopped(p))
                return false;
        return true;
    }
    bool noneStopped() const
    {
        for (pid_t p : all())
            if (isStopped(p))
                return false;
        return true;
    }
};

}  // namespace tarnhalt::test
