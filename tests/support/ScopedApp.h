#pragma once

#include "platform/linux/LinuxPlatform.h"
#include "support/Bundle.h"
#include "support/ChildProcess.h"
#include "support/DelegatedCgroup.h"
#include "support/TempDir.h"

#include <QUuid>

#include <optional>
#include <vector>

namespace tarnhalt::test {

// A real application started in an application scope of its own in the
// delegated tree, as a desktop launches one: the main process is moved into
// the scope before it starts anything, so that every process it starts is
// born there. All of them run "<name>/app".
struct ScopedApp {
    ChildProcess main;
    QString bundle;
    QString unit;
    QString folder;  // of the scope
    QString path;    // as /proc/<pid>/cgroup names it

    // `args`: the test helper's mode and its arguments, "app" standing for
    // the application's own executable.
    static std::optional<ScopedApp> start(const TempDir& dir, const QString& name, QStringList args)
    {
        const QString unit =
            QStringLiteral("app-test-%1-%2.scope").arg(name, QUuid::createUuid().toString(QUuid::Id128).left(8));
        const QString folder = DelegatedCgroup::makeUnit(unit);
        if (folder.isEmpty())
            return std::nullopt;
        const QString app = installHelper(dir, name + "/app");
        for (QString& a : args)
            a.replace(QLatin1String("app:"), app + u':');
        const QString path = DelegatedCgroup::managerPath() + "/app.slice/" + unit;
        ChildProcess main = ChildProcess::start(app, QStringList{"in-cgroup", path} + args);
        if (main.firstLine() != QLatin1String("waiting") || !DelegatedCgroup::move(main.pid(), folder))
            return std::nullopt;
        if (!main.readLine(std::chrono::seconds(20)).startsWith(QLatin1String("ready")))
            return std::nullopt;
        return ScopedApp{std::move(main), dir.file(name), unit, folder, path};
    }

    std::vector<pid_t> pids() const
    {
        std::vector<pid_t> out;
        QFile f(folder + "/cgroup.procs");
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    out.push_back(line.toInt());
        return out;
    }
    QByteArray file(const char* name) const
    {
        QFile f(folder + u'/' + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    }
    bool frozen() const { return file("cgroup.events").split('\n').contains("frozen 1"); }
    // Total CPU time of the scope's processes, in the kernel's units.
    std::uint64_t cpuTime() const
    {
        std::uint64_t total = 0;
        for (pid_t pid : pids())
            if (const auto r = linuxPlatform().facts.read(pid, {.usage = true}); r && r->usage)
                total += r->usage->cpuTime;
        return total;
    }
};

}  // namespace tarnhalt::test
