#include "core/FreezeWorkflow.h"

#include "core/MonitorLog.h"
#include "core/UserSentences.h"
#include "freeze/Ledger.h"
#include "freeze/ScopeMembership.h"

#include <algorithm>
#include <cerrno>

namespace tarnhalt {
namespace {

// A record belongs to its application by the main process's whole
// identity: another process under a reused pid has records of its own.
std::vector<FreezeRecord> without(std::vector<FreezeRecord> records, const ProcessIdentity& main)
{
    std::erase_if(records, [&main](const FreezeRecord& r) { return r.main == main; });
    return records;
}

WorkflowOutcome failed(ActionOutcome::Kind kind, const QString& notice)
{
    WorkflowOutcome outcome;
    outcome.kind = kind;
    outcome.notice = notice;
    return outcome;
}

// A process of the application could not be stopped.
WorkflowOutcome failed(const ProcessSignals::Failure& failure, const QString& name)
{
    using Kind = ActionOutcome::Kind;
    const Kind kind = [&failure] {
        switch (failure.kind) {
        case ProcessSignals::Failure::Kind::denied: return Kind::denied;
        case ProcessSignals::Failure::Kind::signal: return Kind::signalFailed;
        case ProcessSignals::Failure::Kind::exited: return Kind::exited;
        case ProcessSignals::Failure::Kind::reused: return Kind::restarted;
        case ProcessSignals::Failure::Kind::unverified: return Kind::unverified;
        }
        return Kind::signalFailed;
    }();
    return failed(kind, sentences::freezeFailure(failure, name));
}

}  // namespace

FreezeWorkflow::FreezeWorkflow(const ProcessFacts& facts, const Signaller& signaller, const ScopeFreezer& scopes,
                               QString ledgerPath, StopLimits limits)
    : facts_(facts), signals_(facts, signaller), scopes_(scopes), ledgerPath_(std::move(ledgerPath)), limits_(limits)
{
}

std::optional<ActionOutcome> FreezeWorkflow::freezeRefusal(const ApplicationSnapshot& s, bool pausingOff)
{
    using Kind = ActionOutcome::Kind;
    if (pausingOff)
        return ActionOutcome{Kind::pausingOff, sentences::pausingOff()};
    if (s.denial)
        return ActionOutcome{Kind::denied, message(*s.denial)};
    if (!s.main)
        return ActionOutcome{Kind::unverified, sentences::notVerified(s.name)};
    return std::nullopt;
}

std::optional<WorkflowOutcome> FreezeWorkflow::refusal(const ApplicationSnapshot& s, const FreezePolicy& policy) const
{
    // An application the sample already refused, or whose main process the
    // policy refuses now, gets no signal at all: not even its helpers are
    // stopped and continued again.
    if (const auto refused = freezeRefusal(s, false))
        return failed(refused->kind, refused->sentence);
    if (const auto refused = signals_.refusal(*s.main, s.bundleID, policy))
        return failed(*refused, s.name);
    return std::nullopt;
}

FreezeWorkflow::ScopeFreeze FreezeWorkflow::beginScopeFreeze(const ApplicationSnapshot& s,
                                                             const std::vector<ApplicationSnapshot>& listing,
                                                             const std::vector<FreezeRecord>& records,
                                                             const FreezePolicy& policy)
{
    if (auto refused = refusal(s, policy))
        return {std::nullopt, std::move(refused)};
    const auto main = facts_.basicProcess(s.pid);
    if (!main)
        return {};
    const auto scope = scopes_.scopeOf(s.pid, main->uid, limits_.bound.maxProcesses);
    if (!scope)
        return {};
    // The processes found at freezing, for the row and the notices; they
    // are never signalled, the scope is thawed whole.
    const std::optional<std::vector<ProcessIdentity>> members = scopeHoldsOnly(*scope, s, listing, facts_, policy);
    if (!members)
        return {};
    FreezeRecord record = recordOf(s, *s.main, *members);
    record.scope = scope->identity;
    // A cgroup's inode names it only within one boot.
    if (record.bootID.isEmpty())
        return {};
    // Recorded first, so that a crash while the kernel freezes leaves a
    // record that the next launch thaws.
    std::vector<FreezeRecord> updated = without(records, *s.main);
    updated.push_back(record);
    if (const auto error = write(updated)) {
        logMonitorError(QStringLiteral("Pause record failed: ") + *error);
        return {std::nullopt, failed(ActionOutcome::Kind::unrecorded, sentences::notLeftPaused(s.name))};
    }
    if (scopes_.setFrozen(scope->identity, true) != ScopeWrite::written) {
        // Refused: signals will do, as for any other application.
        scopes_.setFrozen(scope->identity, false);
        if (const auto error = write(records))
            logMonitorError(QStringLiteral("Pause record failed: ") + *error);
        return {};
    }
    pending_.push_back(record);
    return {record, std::nullopt};
}

WorkflowOutcome FreezeWorkflow::finishScopeFreeze(const FreezeRecord& pending, bool settled, const QString& name,
                                                  const std::vector<FreezeRecord>& records)
{
    std::erase_if(pending_, [&](const FreezeRecord& r) { return r.main == pending.main; });
    WorkflowOutcome outcome;
    std::vector<FreezeRecord> updated = without(records, pending.main);
    if (settled) {
        updated.push_back(pending);
        if (!write(updated)) {
            outcome.records = std::move(updated);
            outcome.row = WorkflowOutcome::Row{pending.main.pid, pending};
            return outcome;
        }
        // The record written before the freeze stays until the thaw below
        // is written, then goes with the rewrite.
        outcome = failed(ActionOutcome::Kind::unrecorded, sentences::notLeftPaused(name));
    } else {
        // A task that sleeps in the kernel never freezes: nothing is left
        // frozen in part.
        outcome = failed(ActionOutcome::Kind::unsettled,
                         sentences::freezeFailure(ProcessSignals::Failure::signal(ETIMEDOUT), name));
    }
    if (pending.scope)
        scopes_.setFrozen(*pending.scope, false);
    const WorkflowOutcome saved = persist(records);
    if (saved.notice) {
        outcome.pausingOff = saved.pausingOff;
        outcome.notice = saved.notice;
    }
    return outcome;
}

ProcessSignals::ResumeResult FreezeWorkflow::resumeRecord(const FreezeRecord& record) const
{
    if (!record.scope)
        return signals_.resumeRecord(record);
    // From another boot, or of no known boot: whatever cgroup has that inode
    // now is another one, and is left alone.
    if (record.bootID.isEmpty() || record.bootID != facts_.bootID())
        return {};
    const bool wasFrozen = scopes_.isFrozen(*record.scope);
    switch (scopes_.setFrozen(*record.scope, false)) {
    case ScopeWrite::written: return {wasFrozen ? 1 : 0, {}};
    case ScopeWrite::gone:
    case ScopeWrite::replaced: return {};
    case ScopeWrite::refused: break;
    }
    return {0, {record.main}};
}

WorkflowOutcome FreezeWorkflow::freeze(const ApplicationSnapshot& s, const std::vector<FreezeRecord>& records,
                                       const FreezePolicy& policy) const
{
    if (auto refused = refusal(s, policy))
        return *refused;

    // Before each round of stops the ledger names what the round will
    // stop, so that a crash in the middle leaves nothing stopped and
    // unrecorded; the model sees the record only once the freeze is done.
    bool ledgerTouched = false;
    const BeforeStopRound beforeRound = [&](const ProcessIdentity& main, const std::vector<ProcessIdentity>& helpers) {
        std::vector<FreezeRecord> provisional = without(records, main);
        provisional.push_back(recordOf(s, main, helpers));
        if (const auto error = write(provisional)) {
            logMonitorError(QStringLiteral("Pause record failed: ") + *error);
            return false;
        }
        ledgerTouched = true;
        return true;
    };
    const ApplicationStop stop = stopApplication(s, signals_, facts_, policy, limits_, beforeRound);
    if (stop.kind != ApplicationStop::Kind::stopped && ledgerTouched) {
        // Everything runs again: the record goes.
        if (const auto error = write(records))
            logMonitorError(QStringLiteral("Could not remove a pause record: ") + *error);
    }
    using Kind = ActionOutcome::Kind;
    switch (stop.kind) {
    case ApplicationStop::Kind::stopped: break;
    case ApplicationStop::Kind::failed: return failed(*stop.failure, s.name);
    case ApplicationStop::Kind::pastBound: return failed(Kind::tooManyProcesses, sentences::tooManyProcesses(s.name));
    case ApplicationStop::Kind::keptStarting:
        return failed(Kind::keptStarting, sentences::keptStartingProcesses(s.name));
    case ApplicationStop::Kind::unrecorded: return failed(Kind::unrecorded, sentences::notLeftPaused(s.name));
    case ApplicationStop::Kind::unsettled:
        // A process that never came to rest could still start others.
        return failed(Kind::unsettled, sentences::freezeFailure(ProcessSignals::Failure::signal(EAGAIN), s.name));
    }
    const ProcessIdentity& main = *stop.main;
    const std::vector<ProcessIdentity>& stopped = stop.helpers;

    const FreezeRecord record = recordOf(s, main, stopped);
    std::vector<FreezeRecord> updated = without(records, main);
    updated.push_back(record);
    if (const auto error = write(updated)) {
        // A paused application without a recovery record must not remain.
        std::vector<ProcessIdentity> all{main};
        all.insert(all.end(), stopped.begin(), stopped.end());
        signals_.continueVerified(all);
        logMonitorError(QStringLiteral("Pause record failed: ") + *error);
        return failed(Kind::unrecorded, sentences::notLeftPaused(s.name));
    }
    WorkflowOutcome outcome;
    outcome.records = std::move(updated);
    outcome.row = WorkflowOutcome::Row{s.pid, record};
    return outcome;
}

FreezeRecord FreezeWorkflow::recordOf(const ApplicationSnapshot& s, const ProcessIdentity& main,
                                      const std::vector<ProcessIdentity>& helpers) const
{
    return {s.bundleID.value_or(QString()), s.name, main, helpers, now(), facts_.bootID().value_or(QString())};
}

std::optional<FreezeRecord> FreezeWorkflow::recordToResume(const ApplicationSnapshot& s,
                                                           const std::vector<FreezeRecord>& records)
{
    if (s.record)
        return s.record;
    if (!s.main)
        return std::nullopt;
    const auto r = std::ranges::find(records, *s.main, &FreezeRecord::main);
    if (r == records.end())
        return std::nullopt;
    return *r;
}

WorkflowOutcome FreezeWorkflow::resume(const ApplicationSnapshot& s, const FreezeRecord& record,
                                       const std::vector<FreezeRecord>& records) const
{
    WorkflowOutcome outcome;
    std::vector<FreezeRecord> kept = records;
    if (!resumeRecord(record).failed.empty()) {
        outcome = failed(ActionOutcome::Kind::notResumed, sentences::notResumed(s.name));
    } else {
        kept = without(records, record.main);
        outcome.records = kept;
        outcome.row = WorkflowOutcome::Row{s.pid, std::nullopt};
    }
    // Rewritten either way: a kept record stays in the ledger for the retry.
    const WorkflowOutcome saved = persist(kept);
    if (saved.notice) {
        outcome.pausingOff = saved.pausingOff;
        outcome.notice = saved.notice;
    }
    return outcome;
}

void FreezeWorkflow::continueHelpers(const std::vector<FreezeRecord>& records) const
{
    // A scope is thawed whole, its main process gone or not.
    for (const FreezeRecord& r : records)
        resumeRecord(r);
}

WorkflowOutcome FreezeWorkflow::persist(const std::vector<FreezeRecord>& records) const
{
    WorkflowOutcome outcome;
    // A ledger that could not be read at launch is the user's to inspect.
    if (ledgerUnreadable_)
        return outcome;
    if (const auto error = write(records)) {
        outcome.pausingOff = true;
        outcome.notice = sentences::recordsNotSaved();
        logMonitorError(QStringLiteral("Save failed: ") + *error);
    }
    return outcome;
}

WorkflowOutcome FreezeWorkflow::recover()
{
    WorkflowOutcome outcome;
    auto unreadable = [&](const QString& notice, const QString& error) {
        ledgerUnreadable_ = true;
        outcome.pausingOff = true;
        outcome.notice = notice;
        logMonitorError(QStringLiteral("Ledger unreadable: ") + error);
        return outcome;
    };
    const LedgerContents contents = readLedger(ledgerPath_);
    switch (contents.kind) {
    case LedgerContents::Kind::noRecords: return outcome;
    case LedgerContents::Kind::unreadable: return unreadable(sentences::ledgerUnreadable(), contents.error);
    case LedgerContents::Kind::records: break;
    }
    if (contents.records.empty())
        return outcome;

    std::vector<FreezeRecord> kept;
    QStringList resumed;
    const std::optional<QString> boot = facts_.bootID();
    for (const FreezeRecord& r : contents.records) {
        // Its start times count from another boot: whatever matches them
        // now is another process, and nothing of the record can be paused.
        if (!r.bootID.isEmpty() && boot && r.bootID != *boot)
            continue;
        const auto result = resumeRecord(r);
        if (!result.failed.empty())
            kept.push_back(r);
        if (result.resumedCount > 0)
            resumed.append(r.name);
    }
    outcome.records = kept;
    // The processes already run again; only the records could not be saved.
    if (const auto error = write(kept))
        return unreadable(sentences::recoveredButNotSaved(), *error);
    outcome.notice = sentences::recovered(resumed);
    return outcome;
}

WorkflowOutcome FreezeWorkflow::resumeAtQuit(const std::vector<FreezeRecord>& records)
{
    // Scopes told to freeze are thawed too: their records are in the ledger.
    std::vector<FreezeRecord> all = records;
    all.insert(all.end(), pending_.begin(), pending_.end());
    pending_.clear();
    std::vector<FreezeRecord> kept;
    for (const FreezeRecord& r : all)
        if (!resumeRecord(r).failed.empty())
            kept.push_back(r);
    if (!ledgerUnreadable_) {
        if (const auto error = write(kept))
            logMonitorError(QStringLiteral("Could not clear pause records on quit: ") + *error);
    }
    WorkflowOutcome outcome;
    outcome.records = std::move(kept);
    return outcome;
}

std::optional<QString> FreezeWorkflow::write(std::vector<FreezeRecord> records) const
{
    for (const FreezeRecord& r : pending_)
        if (std::ranges::none_of(records, [&](const FreezeRecord& kept) { return kept.main == r.main; }))
            records.push_back(r);
    return writeLedger(records, ledgerPath_);
}

}  // namespace tarnhalt
