/*
 * Walks the application afresh, stops the helpers it finds and then the main process, and keeps
 * looking below stopped processes for newcomers until a look finds none. `Stopping` carries the
 * state of one such run: the helpers stopped so far, the depth of each pid seen, and the waiting
 * time already spent. Each round is offered to `beforeRound` before its first signal, so the order
 * is look, record, stop. A failure after the first signal goes through `undo`, which continues
 * what was stopped.
 */
#include "freeze/ApplicationStop.h"

#include <QHash>

#include <thread>

namespace tarnhalt {
namespace {

using Clock = std::chrono::steady_clock;
using Kind = ProcessSignals::Failure::Kind;

// Holds references to the arguments of `stopApplication`, so it must not outlive that call.
struct Stopping {
    const ApplicationSnapshot& app;
    const ProcessSignals& signals;
    const ProcessFacts& facts;
    const FreezePolicy& policy;
    const StopLimits& limits;
    // Summed over the whole run, so many slow processes share one `settleTime` instead of each
    // getting its own.
    Clock::duration waited{};  // for stopped processes to come to rest

    std::vector<ProcessIdentity> helpers;  // stopped, in the order they were
    // Also holds members that were never stopped, such as those without a readable path, so later
    // looks skip them.
    QHash<std::int32_t, int> depthOf;      // every member seen so far, by pid

    // `main` is passed only once the main process has been stopped; before that there are just
    // helpers to continue. The result carries no identities, since nothing is left stopped on
    // purpose.
    ApplicationStop undo(ApplicationStop::Kind kind, std::optional<ProcessSignals::Failure> failure,
                         const std::optional<ProcessIdentity>& main)
    {
        std::vector<ProcessIdentity> all;
        if (main)
            all.push_back(*main);
        all.insert(all.end(), helpers.begin(), helpers.end());
        signals.continueVerified(all);
        return {kind, failure, std::nullopt, {}};
    }

    // Stops one helper. A helper that ended, was replaced or cannot be
    // verified is left out; a refusal or a failed signal ends the stop.
    std::optional<ProcessSignals::Failure> stopHelper(const ProcessIdentity& id)
    {
        const auto result = signals.stop(id, app.bundleID, policy);
        if (const auto* stopped = std::get_if<ProcessIdentity>(&result)) {
            // Keeps the identity that `stop` returned as verified, which `undo` and the final
            // result then use.
            helpers.push_back(*stopped);
            return std::nullopt;
        }
        const auto& f = std::get<ProcessSignals::Failure>(result);
        if (f.kind == Kind::denied || f.kind == Kind::signal)
            return f;
        return std::nullopt;
    }

    // The children of a stopped process once it has come to rest; nothing
    // when the time to wait for that has run out, since a list read before
    // may still grow.
    std::optional<std::vector<std::int32_t>> settledChildren(std::int32_t pid)
    {
        for (;;) {
            ProcessChildren c = facts.children(pid);
            if (c.settled)
                return std::move(c.pids);
            if (waited >= limits.settleTime)
                return std::nullopt;
            const auto start = Clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Adds the measured time, because a sleep of 1 ms can last much longer on a busy
            // machine.
            waited += Clock::now() - start;
        }
    }

    struct Found {
        ProcessIdentity id;  // as read by the look
        int depth;
    };

    // New helpers below `parents`: processes that joined the application
    // since it was walked. Nothing when a parent did not come to rest.
    std::optional<std::vector<Found>> lookBelow(const std::vector<std::int32_t>& parents, const HelperRule& rule)
    {
        std::vector<Found> found;
        for (std::int32_t parent : parents) {
            const auto children = settledChildren(parent);
            if (!children)
                return std::nullopt;
            for (std::int32_t pid : *children) {
                if (depthOf.contains(pid))
                    continue;
                // The path is needed both for the rule and for the identity that is verified again
                // before the signal.
                const auto reading = facts.read(pid, {.executablePath = true});
                if (!reading || !rule.accepts(reading->facts, reading->executablePath))
                    continue;
                const BasicProcess& p = reading->facts;
                // A child is one deeper than its parent: below the main process at depth 0 it gets
                // 1, and its own child gets 2.
                found.push_back(
                    {{pid, p.startSeconds, p.startMicroseconds, *reading->executablePath}, depthOf.value(parent) + 1});
            }
        }
        return found;
    }
};

// The lambdas keep a reference to `facts`, which must outlive the tree. Each call asks for the
// current state, so the walk does not rest on the older snapshot.
ProcessTree freshTree(const ProcessFacts& facts)
{
    return {[&facts](std::int32_t pid) { return facts.basicProcess(pid); },
            [&facts](std::int32_t pid) { return facts.children(pid).pids; }};
}

}  // namespace

ApplicationStop stopApplication(const ApplicationSnapshot& s, const ProcessSignals& signals, const ProcessFacts& facts,
                                const FreezePolicy& policy, const StopLimits& limits,
                                const BeforeStopRound& beforeRound)
{
    using Result = ApplicationStop::Kind;
    Stopping run{s, signals, facts, policy, limits, {}, {}, {}};
    const WalkedApplication walked = walkApplication(s.pid, s.bundlePath, freshTree(facts), facts, limits.bound);
    if (walked.pastBound)
        return {Result::pastBound, std::nullopt, std::nullopt, {}};
    auto recorded = [&](const ProcessIdentity& main, const std::vector<ProcessIdentity>& round) {
        if (!beforeRound)
            return true;
        // Earlier helpers are included, since they are still stopped and a record of this round
        // alone would lose them.
        std::vector<ProcessIdentity> helpers = run.helpers;
        helpers.insert(helpers.end(), round.begin(), round.end());
        return beforeRound(main, helpers);
    };

    std::vector<std::int32_t> toLookBelow;
    std::vector<ProcessIdentity> firstRound;
    for (const WalkedProcess& m : walked.members) {
        run.depthOf.insert(m.facts.pid, m.depth);
        // The main process is stopped separately after the helpers. A member without a path has no
        // complete identity to verify, so it gets no signal.
        if (m.facts.pid == s.pid || !m.path)
            continue;
        firstRound.push_back({m.facts.pid, m.facts.startSeconds, m.facts.startMicroseconds, *m.path});
    }
    // Nothing is stopped yet, so this return needs no `undo`.
    if (!recorded(*s.main, firstRound))
        return {Result::unrecorded, std::nullopt, std::nullopt, {}};
    for (const ProcessIdentity& id : firstRound)
        if (const auto failure = run.stopHelper(id))
            return run.undo(Result::failed, failure, std::nullopt);
    const auto stoppedMain = signals.stop(*s.main, s.bundleID, policy);
    if (const auto* f = std::get_if<ProcessSignals::Failure>(&stoppedMain))
        return run.undo(Result::failed, *f, std::nullopt);
    const ProcessIdentity main = std::get<ProcessIdentity>(stoppedMain);
    // Covers a walk that returned no members: the main process must have a depth before its
    // children are measured against it.
    run.depthOf.insert(main.pid, 0);

    // Whatever a process started before its stop took hold is below it now.
    toLookBelow.push_back(main.pid);
    for (const ProcessIdentity& h : run.helpers)
        toLookBelow.push_back(h.pid);
    // An empty walk leaves no member to take the user ID from, so the main process is read
    // directly.
    const std::uint32_t uid = walked.members.empty() ? facts.basicProcess(main.pid).value_or(BasicProcess{}).uid
                                                     : walked.members.front().facts.uid;
    const HelperRule rule(main.pid, uid, s.bundlePath, facts.ownPID());
    // With `rounds` at 8, rounds 0 to 7 may stop newcomers; the ninth look, at round 8, must find
    // nothing or the stop is undone.
    for (int round = 0;; ++round) {
        const std::optional<std::vector<Stopping::Found>> look = run.lookBelow(toLookBelow, rule);
        if (!look)
            return run.undo(Result::unsettled, std::nullopt, main);
        const std::vector<Stopping::Found>& found = *look;
        if (found.empty())
            break;
        if (round == limits.rounds)
            return run.undo(Result::keptStarting, std::nullopt, main);
        // Parents already looked below are at rest and can start nothing more, so the next look
        // needs only this round's newly stopped processes.
        toLookBelow.clear();
        std::vector<ProcessIdentity> next;
        for (const Stopping::Found& f : found) {
            // Checked for the whole round before any of it is stopped. With 10 pids known and a
            // limit of 12, two newcomers pass (10 and 11 are below 12) and a third is refused.
            if (f.depth > limits.bound.maxDepth ||
                run.depthOf.size() + static_cast<qsizetype>(next.size()) >= limits.bound.maxProcesses)
                return run.undo(Result::pastBound, std::nullopt, main);
            next.push_back(f.id);
        }
        if (!recorded(main, next))
            return run.undo(Result::unrecorded, std::nullopt, main);
        for (const Stopping::Found& f : found) {
            run.depthOf.insert(f.id.pid, f.depth);
            const size_t before = run.helpers.size();
            if (const auto failure = run.stopHelper(f.id))
                return run.undo(Result::failed, failure, main);
            // The list grows only when the stop succeeded; a helper that ended or was replaced has
            // nothing to look below.
            if (run.helpers.size() > before)
                toLookBelow.push_back(f.id.pid);
        }
    }
    return {Result::stopped, std::nullopt, main, std::move(run.helpers)};
}

}  // namespace tarnhalt
