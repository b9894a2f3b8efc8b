#pragma once

#include "process/ProcessFacts.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

namespace tarnhalt::test {

// Process facts from tables the test fills, for what no real process shows.
class FakeProcessFacts : public ProcessFacts {
public:
    QHash<std::int32_t, BasicProcess> processes;
    QHash<std::int32_t, QString> paths;
    QHash<std::int32_t, ProcessUsage> usages;
    std::vector<std::int32_t> order;  // listing order; by insertion when empty
    CPUTimebase base{1, 1};
    std::int32_t self = 1;
    std::optional<QString> boot = QStringLiteral("fake-boot");

    // Adds a process; returns it for further changes.
    BasicProcess& add(std::int32_t pid, std::int32_t ppid, const QString& path = {}, std::uint32_t uid = 1000)
    {
        BasicProcess p;
        p.pid = pid;
        p.ppid = ppid;
        p.uid = uid;
        p.status = kStatusSleeping;
        p.startSeconds = 100 + static_cast<std::uint64_t>(pid);
        p.comm = QStringLiteral("proc%1").arg(pid);
        processes.insert(pid, p);
        if (!path.isEmpty())
            paths.insert(pid, path);
        order.push_back(pid);
        return processes[pid];
    }

    // Called with the pid of every process read, before it is read.
    std::function<void(std::int32_t pid)> onRead;

    std::optional<ProcessReading> read(std::int32_t pid, ProcessParts parts) const override
    {
        if (onRead)
            onRead(pid);
        auto it = processes.constFind(pid);
        if (it == processes.constEnd())
            return std::nullopt;
        ProcessReading r{*it, std::nullopt, std::nullopt};
        if (parts.executablePath)
            r.executablePath = executablePath(pid);
        if (parts.usage)
            r.usage = usages.contains(pid) ? std::optional(usages.value(pid)) : std::nullopt;
        return r;
    }
    std::optional<QString> executablePath(std::int32_t pid) const override
    {
        if (!processes.contains(pid))
            return std::nullopt;
        auto it = paths.constFind(pid);
        return it == paths.constEnd() || it->isEmpty() ? std::nullopt : std::optional(*it);
    }
    // Processes whose stop never takes hold, as one stuck in the kernel.
    QSet<std::int32_t> neverAtRest;

    // From the parents in the table; settled once the process is stopped,
    // has ended or is gone.
    ProcessChildren children(std::int32_t pid) const override
    {
        ProcessChildren c;
        for (const BasicProcess& p : processes)
            if (p.ppid == pid)
                c.pids.push_back(p.pid);
        std::sort(c.pids.begin(), c.pids.end());
        const auto it = processes.constFind(pid);
        c.settled = it == processes.constEnd() || it->hasEnded() || (it->isStopped() && !neverAtRest.contains(pid));
        return c;
    }
    std::vector<std::int32_t> allPIDs() const override
    {
        std::vector<std::int32_t> pids;
        for (std::int32_t pid : order)
            if (processes.contains(pid))
                pids.push_back(pid);
        return pids;
    }
    CPUTimebase timebase() const override { return base; }
    std::int32_t ownPID() const override { return self; }
    std::optional<QString> bootID() const override { return boot; }
};

}  // namespace tarnhalt::test
