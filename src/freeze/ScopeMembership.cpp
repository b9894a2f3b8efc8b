#include "freeze/ScopeMembership.h"

#include "process/SignalTargetOf.h"

#include <QSet>

#include <algorithm>

namespace tarnhalt {

std::optional<std::vector<ProcessIdentity>> scopeHoldsOnly(const ApplicationScope& scope, const ApplicationSnapshot& s,
                                                           const std::vector<ApplicationSnapshot>& listing,
                                                           const ProcessFacts& facts, const FreezePolicy& policy)
{
    if (!s.main || std::ranges::find(scope.pids, s.pid) == scope.pids.end())
        return std::nullopt;
    QSet<std::int32_t> others;
    for (const ApplicationSnapshot& app : listing) {
        if (app.pid == s.pid)
            continue;
        others.insert(app.pid);
        for (const ProcessIdentity& h : app.helpers)
            others.insert(h.pid);
    }
    std::vector<ProcessIdentity> members;
    for (const std::int32_t pid : scope.pids) {
        if (others.contains(pid) || pid == facts.ownPID())
            return std::nullopt;
        const auto reading = facts.read(pid, {.executablePath = true});
        if (!reading) {
            if (const auto p = facts.basicProcess(pid); p && !p->hasEnded())
                return std::nullopt;
            continue;  // ended since the scope was listed
        }
        // An ended process awaiting its parent runs nothing and has no
        // executable to read.
        if (reading->facts.hasEnded())
            continue;
        const BasicProcess& p = reading->facts;
        if (!reading->executablePath) {
            // An exiting process has lost its executable before it shows as
            // ended, and one that is not dumpable hides it: judged by what
            // its facts tell, as the user's own ordinary process.
            if (pid == s.pid || p.uid != policy.currentUID || p.isSystem() || isEssentialProcessName(p.comm))
                return std::nullopt;
            continue;
        }
        if (pid == s.pid && !s.main->matches(p.startSeconds, p.startMicroseconds, *reading->executablePath))
            return std::nullopt;
        if (policy.denial(signalTargetOf(p, *reading->executablePath, s.bundleID, facts.ownPID())))
            return std::nullopt;
        if (pid != s.pid)
            members.push_back({pid, p.startSeconds, p.startMicroseconds, *reading->executablePath});
    }
    return members;
}

}  // namespace tarnhalt
