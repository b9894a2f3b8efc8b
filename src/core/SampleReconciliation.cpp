#include "core/SampleReconciliation.h"

#include <QSet>

#include <algorithm>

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

}  // namespace

void RecordPasses::keepOnly(const std::vector<FreezeRecord>& records)
{
    passes_.removeIf([&](const QHash<std::int32_t, std::uint64_t>::iterator& it) {
        const std::int32_t pid = it.key();
        return std::none_of(records.begin(), records.end(), [pid](const FreezeRecord& r) { return r.main.pid == pid; });
    });
}

Reconciled reconcile(std::vector<ApplicationSnapshot> applications, const std::vector<FreezeRecord>& records,
                     const RecordPasses& passes, std::uint64_t pass, const ProcessFacts& facts,
                     const ScopeFreezer& scopes)
{
    QSet<std::int32_t> stalePIDs;
    for (ApplicationSnapshot& app : applications) {
        const auto r = std::ranges::find(records, app.pid, [](const FreezeRecord& rec) { return rec.main.pid; });
        if (r == records.end())
            continue;
        const bool same =
            app.main && r->main.matches(app.main->startSeconds, app.main->startMicroseconds, app.main->executablePath);
        // Frozen after this pass read the application: the batch may show it
        // running, but the freeze verified the process later.
        const bool newerThanPass = passes.madeSince(r->main.pid, pass);
        const bool held = r->scope ? scopes.isFrozen(*r->scope) : app.isStopped;
        if (same && (held || newerThanPass)) {
            app.isFrozen = true;
            app.isStopped = true;
            app.record = *r;
        } else if (app.main && !newerThanPass && (r->scope || !hasStoppedHelpers(*r, facts))) {
            // The main process runs again or was replaced.
            stalePIDs.insert(r->main.pid);
        }
    }
    Reconciled result{std::move(applications), std::nullopt};
    if (!stalePIDs.isEmpty()) {
        std::vector<FreezeRecord> kept = records;
        std::erase_if(kept, [&](const FreezeRecord& r) { return stalePIDs.contains(r.main.pid); });
        result.records = std::move(kept);
    }
    return result;
}

}  // namespace tarnhalt
