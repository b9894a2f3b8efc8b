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

// Every process the walks of one pass look at, read once: its facts,
// executable and usage from one reading.
class PassReadings {
public:
    PassReadings(const ProcessCensus& census, const ProcessFacts& facts) : facts_(facts)
    {
        listedParent_.reserve(static_cast<qsizetype>(census.size()));
        for (const CensusEntry& e : census) {
            listedParent_.insert(e.pid, e.ppid);
            children_[e.ppid].push_back(e.pid);
        }
        // By pid, so that helpers keep their order from one pass to the next.
        for (auto& list : children_)
            std::sort(list.begin(), list.end());
    }

    const std::optional<ProcessReading>& reading(std::int32_t pid)
    {
        auto it = readings_.find(pid);
        if (it == readings_.end())
            it = readings_.insert(pid, facts_.read(pid, {.executablePath = true, .usage = true}));
        return *it;
    }

    // The tree below `mainPID` as the walk sees it. A candidate of another
    // owner is passed over on its owner alone; one read afresh counts below
    // the member the census lists it under only while that is still its parent.
    ProcessTree treeBelow(std::int32_t mainPID)
    {
        return {[this, mainPID](std::int32_t pid) -> std::optional<BasicProcess> {
                    if (pid != mainPID) {
                        const auto& main = reading(mainPID);
                        const auto owner = facts_.ownerOf(pid);
                        if (!main || !owner || *owner != main->facts.uid)
                            return std::nullopt;
                    }
                    const auto& r = reading(pid);
                    if (!r || (pid != mainPID && r->facts.ppid != listedParent_.value(pid)))
                        return std::nullopt;
                    return r->facts;
                },
                [this](std::int32_t pid) { return children_.value(pid); },
                [this](std::int32_t pid) {
                    const auto& r = reading(pid);
                    return r ? r->executablePath : std::nullopt;
                }};
    }

private:
    const ProcessFacts& facts_;
    QHash<std::int32_t, std::int32_t> listedParent_;
    // pid to the pids whose parent the census lists it as, in ascending order.
    QHash<std::int32_t, std::vector<std::int32_t>> children_;
    QHash<std::int32_t, std::optional<ProcessReading>> readings_;
};

ApplicationSnapshot snapshotOf(const AppSeed& seed, PassReadings& readings, const CPUBaseline& baseline,
                               const CPUWindow& window, const FreezePolicy& policy, const ProcessFacts& facts,
                               const CPUTimebase& timebase, const WalkBound& bound,
                               QHash<ProcessKey, std::uint64_t>& newTicks)
{
    ApplicationSnapshot s;
    s.pid = seed.pid;
    s.bundleID = seed.bundleID;
    s.name = seed.name;
    s.bundlePath = seed.bundlePath;
    s.iconName = seed.iconName;

    std::vector<WalkedProcess> members =
        walkApplication(seed.pid, seed.bundlePath, readings.treeBelow(seed.pid), facts, bound).members;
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
        // The walk decided on this very reading: its path and usage are the
        // same process's as the facts.
        const auto& reading = readings.reading(p.pid);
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

ProcessCensus censusOf(const ProcessFacts& facts)
{
    ProcessCensus census;
    for (std::int32_t pid : facts.allPIDs())
        if (const auto p = facts.basicProcess(pid))
            census.push_back({pid, p->ppid});
    return census;
}

SampleBatch captureSample(const std::vector<AppSeed>& seeds, const CPUBaseline& baseline, const FreezePolicy& policy,
                          Timestamp now, const ProcessFacts& facts, const SystemMemorySource& memory,
                          const WalkBound& bound)
{
    return captureSample(seeds, censusOf(facts), baseline, policy, now, facts, memory, bound);
}

SampleBatch captureSample(const std::vector<AppSeed>& seeds, const std::optional<ProcessCensus>& census,
                          const CPUBaseline& baseline, const FreezePolicy& policy, Timestamp now,
                          const ProcessFacts& facts, const SystemMemorySource& memory, const WalkBound& bound)
{
    return census ? captureSample(seeds, *census, baseline, policy, now, facts, memory, bound)
                  : captureSample(seeds, baseline, policy, now, facts, memory, bound);
}

SampleBatch captureSample(const std::vector<AppSeed>& seeds, const ProcessCensus& census, const CPUBaseline& baseline,
                          const FreezePolicy& policy, Timestamp now, const ProcessFacts& facts,
                          const SystemMemorySource& memory, const WalkBound& bound)
{
    PassReadings readings(census, facts);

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
            snapshotOf(seed, readings, baseline, window, policy, facts, timebase, bound, batch.baseline.ticks));
    batch.memory = readSystemMemory(memory);
    batch.baseline.takenAt = now;
    batch.sampledAt = now;
    return batch;
}

}  // namespace tarnhalt
