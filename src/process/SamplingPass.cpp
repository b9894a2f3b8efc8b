#include "process/SamplingPass.h"

#include "process/SignalTargetOf.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tarnhalt {
namespace {

// Nanoseconds of CPU time between two readings, or nothing when the product
// would overflow.
std::optional<std::uint64_t> nanoseconds(std::uint64_t units, const CPUTimebase& tb)
{
    const unsigned __int128 ns = static_cast<unsigned __int128>(units) * tb.numer / tb.denom;
    if (ns > std::numeric_limits<std::uint64_t>::max())
        return std::nullopt;
    return static_cast<std::uint64_t>(ns);
}

struct CPUWindow {
    bool open = false;
    double elapsedNs = 0;
};

ApplicationSnapshot snapshotOf(const AppSeed& seed, const ProcessTable& table, const ChildrenMap& children,
                               const CPUBaseline& baseline, const CPUWindow& window, const FreezePolicy& policy,
                               const ProcessFacts& facts, const CPUTimebase& timebase, const WalkBound& bound,
                               QHash<ProcessKey, std::uint64_t>& newTicks)
{
    ApplicationSnapshot s;
    s.pid = seed.pid;
    s.bundleID = seed.bundleID;
    s.name = seed.name;
    s.bundlePath = seed.bundlePath;
    s.iconName = seed.iconName;

    std::vector<WalkedProcess> members =
        walkApplication(seed.pid, seed.bundlePath, treeOf(table, children), facts, bound).members;
    if (members.empty()) {
        s.denial = FreezeDenial::unverified;
        return s;
    }

    const BasicProcess* mainFacts = nullptr;
    QString mainPath;
    double cpu = 0;
    bool cpuKnown = false;
    for (const WalkedProcess& m : members) {
        const BasicProcess& p = m.facts;
        const bool isMain = p.pid == seed.pid;
        if (isMain)
            mainFacts = &p;
        // The path and the usage come from one reading of the process; one
        // that started after the table was read has only taken over the pid.
        const auto reading = facts.read(p.pid, {.executablePath = isMain, .usage = true});
        if (!reading || reading->facts.startSeconds != p.startSeconds ||
            reading->facts.startMicroseconds != p.startMicroseconds)
            continue;
        if (isMain) {
            if (reading->executablePath) {
                s.main = ProcessIdentity{p.pid, p.startSeconds, p.startMicroseconds, *reading->executablePath};
                mainPath = *reading->executablePath;
            }
        } else if (m.path) {
            s.helpers.push_back(ProcessIdentity{p.pid, p.startSeconds, p.startMicroseconds, *m.path});
        }

        const auto& usage = reading->usage;
        if (!usage)
            continue;
        const ProcessKey key{p.pid, p.startSeconds, p.startMicroseconds};
        newTicks.insert(key, usage->cpuTime);
        s.memory += usage->anonymousBytes;
        s.memoryKnown = true;

        if (!baseline.takenAt || !window.open || timebase.numer == 0 || timebase.denom == 0)
            continue;
        const auto prev = baseline.ticks.constFind(key);
        if (prev == baseline.ticks.constEnd() || usage->cpuTime < *prev)
            continue;
        const auto ns = nanoseconds(usage->cpuTime - *prev, timebase);
        if (!ns)
            continue;
        const double percent = static_cast<double>(*ns) / window.elapsedNs * 100.0;
        if (std::isfinite(percent) && percent >= 0) {
            cpu += percent;
            cpuKnown = true;
        }
    }
    if (cpuKnown)
        s.cpuPercent = cpu;

    // The main process is always first when the walk found anything.
    // The policy refuses this program's own bundle ID by itself.
    s.denial = policy.denial(signalTargetOf(*mainFacts, mainPath, seed.bundleID, facts.ownPID()));
    s.isStopped = mainFacts->isStopped();
    return s;
}

}  // namespace

ChildrenMap childrenOf(const ProcessTable& table)
{
    ChildrenMap children;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        children[it->ppid].push_back(it->pid);
    // By pid, so that helpers keep their order from one pass to the next.
    for (auto& list : children)
        std::sort(list.begin(), list.end());
    return children;
}

ProcessTree treeOf(const ProcessTable& table, const ChildrenMap& children)
{
    return {[&table](std::int32_t pid) {
                const auto it = table.constFind(pid);
                return it == table.constEnd() ? std::nullopt : std::optional(*it);
            },
            [&children](std::int32_t pid) { return children.value(pid); }};
}

std::vector<BasicProcess> collectProcesses(const AppSeed& seed, const ProcessTable& table, const ChildrenMap& children,
                                           const ProcessFacts& facts, const WalkBound& bound)
{
    std::vector<BasicProcess> result;
    for (WalkedProcess& m : walkApplication(seed.pid, seed.bundlePath, treeOf(table, children), facts, bound).members)
        result.push_back(std::move(m.facts));
    return result;
}

SampleBatch captureSample(const std::vector<AppSeed>& seeds, const CPUBaseline& baseline, const FreezePolicy& policy,
                          Timestamp now, const ProcessFacts& facts, const SystemMemorySource& memory,
                          const WalkBound& bound)
{
    const ProcessTable table = processTable(facts);
    const ChildrenMap children = childrenOf(table);

    CPUWindow window;
    if (baseline.takenAt) {
        const double elapsed = secondsBetween(*baseline.takenAt, now);
        window.open = elapsed > 0.05 && elapsed <= 15.0;
        window.elapsedNs = elapsed * 1e9;
    }
    const CPUTimebase timebase = facts.timebase();

    SampleBatch batch;
    batch.applications.reserve(seeds.size());
    for (const AppSeed& seed : seeds)
        batch.applications.push_back(
            snapshotOf(seed, table, children, baseline, window, policy, facts, timebase, bound, batch.baseline.ticks));
    batch.memory = readSystemMemory(memory);
    batch.baseline.takenAt = now;
    batch.sampledAt = now;
    return batch;
}

}  // namespace tarnhalt
