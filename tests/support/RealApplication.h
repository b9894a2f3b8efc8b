#pragma once

#include "support/Bundle.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <algorithm>
#include <vector>

#include <sys/types.h>

namespace tarnhalt::test {

// A real application: a copy of the test helper in a temporary bundle
// folder, running with helpers inside it (two unless asked).
struct RealApp {
    ChildProcess main;
    std::vector<pid_t> helpers;
    QString bundle;

    static RealApp start(const TempDir& dir, const QString& name, int helpers = 2)
    {
        return spawn(dir, name, "lib/helper", helpers);
    }
    // Main process and both helpers run one executable, "<name>/app".
    static RealApp startOneExecutable(const TempDir& dir, const QString& name) { return spawn(dir, name, "app", 2); }
    // Helpers "<name>/lib/helper", one in each mode given (the test helper's
    // modes, arguments after commas).
    static RealApp startWithModes(const TempDir& dir, const QString& name, const QStringList& modes)
    {
        return spawn(dir, name, "lib/helper", modes);
    }
    // A tree of helpers of the main process's own executable: `width`
    // children to each process, `depth` levels below the main process.
    static RealApp startTree(const TempDir& dir, const QString& name, int width, int depth)
    {
        const QString app = installHelper(dir, name + "/app");
        return fromLine(ChildProcess::start(app, {"tree", QString::number(width), QString::number(depth)}),
                        dir.file(name));
    }
    std::vector<pid_t> all() const
    {
        std::vector<pid_t> list{main.pid()};
        list.insert(list.end(), helpers.begin(), helpers.end());
        return list;
    }
    bool allStopped() const { return isStopped(main.pid()) && std::all_of(helpers.begin(), helpers.end(), isStopped); }
    bool noneStopped() const
    {
        return !isStopped(main.pid()) && std::none_of(helpers.begin(), helpers.end(), isStopped);
    }

private:
    // "<name>/app" with `helpers` children, each running `helperProgram`
    // from the same folder.
    static RealApp spawn(const TempDir& dir, const QString& name, const QString& helperProgram, int helpers)
    {
        QStringList modes;
        for (int i = 0; i < helpers; ++i)
            modes << "sleep";
        return spawn(dir, name, helperProgram, modes);
    }
    static RealApp spawn(const TempDir& dir, const QString& name, const QString& helperProgram,
                         const QStringList& modes)
    {
        const QString app = installHelper(dir, name + "/app");
        const QString helper = helperProgram == "app" ? app : installHelper(dir, name + "/" + helperProgram);
        QStringList args{"spawn"};
        for (const QString& mode : modes)
            args << helper + ":" + mode;
        return fromLine(ChildProcess::start(app, args), dir.file(name));
    }
    // The main process's "ready" line lists its helpers.
    static RealApp fromLine(ChildProcess main, const QString& bundle)
    {
        RealApp r{std::move(main), {}, bundle};
        for (const QString& pid : r.main.firstLine().split(u' ').mid(1))
            r.helpers.push_back(pid.toInt());
        return r;
    }
};

}  // namespace tarnhalt::test
