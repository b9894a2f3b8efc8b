#include "core/SampleReconciliation.h"

#include <QSet>

#include <algorithm>
#include <iterator>

namespace tarnhalt {
namespace {

bool hasStoppedHelpers(const FreezeRecord& record, const ProcessFacts& facts)
{
    for (const ProcessIdentity& h : record.helpers) {
        // One reading, so that the path is that of the process found stopped.
        const auto r = facts.read(h.pid, {.executablePath = true});
        if (!r || !r->facts.isStopped() || !r->executablePath)
            continue;
        if (h.matches(r->facts.startSeconds, r->facts.startMicroseconds, *r->executablePath))
            return true;
    }
    return false;
}

// The main process has ended, or its pid belongs to another process now.
bool mainIsGone(const FreezeRecord& record, const ProcessFacts& facts)
{
    const auto r = facts.read(record.main.pid, {.executablePath = true});
    if (!r || r->facts.hasEnded())
        return true;
    if (!r->executablePath)  // unverifiable now, not known to be gone
        return false;
    return !record.main.matches(r->facts.startSeconds, r->facts.startMicroseconds, *r->executablePath);
}

}  // namespace

void RecordPasses::keepOnly(const std::vector<FreezeRecord>& records)
{
    QSet<ProcessKey> named;
    for (const FreezeRecord& r : records)
        named.insert(r.main.key());
    passes_.removeIf([&](const QHash<ProcessKey, std::uint64_t>::iterator& it) { return !named.contains(it.key()); });
}

Reconciled reconcile(std::vector<ApplicationSnapshot> applications, const std::vector<FreezeRecord>& records,
                     const RecordPasses& passes, std::uint64_t pass, const ProcessFacts& facts,
                     const ScopeFreezer& scopes)
{
    Reconciled result{{}, std::nullopt, {}};
    std::vector<FreezeRecord> live;
    for (const FreezeRecord& r : records)
        (mainIsGone(r, facts) ? result.givenUp : live).push_back(r);
    QSet<ProcessIdentity> stale;
    for (ApplicationSnapshot& app : applications) {
        if (!app.main)
            continue;
        const auto r = std::ranges::find(live, *app.main, &FreezeRecord::main);
        if (r == live.end())
            continue;
        // Frozen after this pass read the application: the batch may show it
        // running, but the freeze verified the process later.
        const bool newerThanPass = passes.madeSince(r->main, pass);
        const bool held = r->scope ? scopes.isFrozen(*r->scope) : app.isStopped;
        if (held || newerThanPass) {
            app.isFrozen = true;
            app.isStopped = true;
            app.record = *r;
        } else if (r->scope || !hasStoppedHelpers(*r, facts)) {
            stale.insert(r->main);  // the main process runs again, or its scope was thawed
        }
    }
    result.applications = std::move(applications);
    std::vector<FreezeRecord> kept;
    std::ranges::copy_if(live, std::back_inserter(kept),
                         [&](const FreezeRecord& r) { return !stale.contains(r.main); });
    if (kept.size() != records.size())
        result.records = std::move(kept);
    return result;
}

}  // namespace tarnhalt
