#include "core/FreezeWorkflow.h"

#include "core/MonitorLog.h"
#include "core/UserSentences.h"
#include "freeze/Ledger.h"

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

}  // namespace

FreezeWorkflow::FreezeWorkflow(const ProcessFacts& facts, const Signaller& signaller, QString ledgerPath,
                               StopLimits limits)
    : facts_(facts), signals_(facts, signaller), ledgerPath_(std::move(ledgerPath)), limits_(limits)
{
}

std::optional<QString> FreezeWorkflow::freezeRefusal(const ApplicationSnapshot& s, bool pausingOff)
{
    if (!s.main)
        return sentences::notVerified(s.name);
    if (pausingOff)
        return sentences::pausingOff();
    return std::nullopt;
}

WorkflowOutcome FreezeWorkflow::freeze(const ApplicationSnapshot& s, const std::vector<FreezeRecord>& records,
                                       const FreezePolicy& policy) const
{
    WorkflowOutcome outcome;
    if (!s.main) {
        outcome.notice = sentences::notVerified(s.name);
        return outcome;
    }
    // An application the sample already refused, or whose main process the
    // policy refuses now, gets no signal at all: not even its helpers are
    // stopped and continued again.
    if (s.denial) {
        outcome.notice = sentences::freezeFailure(ProcessSignals::Failure::denied(*s.denial), s.name);
        return outcome;
    }
    if (const auto refused = signals_.refusal(*s.main, s.bundleID, policy)) {
        outcome.notice = sentences::freezeFailure(*refused, s.name);
        return outcome;
    }

    // Before each round of stops the ledger names what the round will
    // stop, so that a crash in the middle leaves nothing stopped and
    // unrecorded; the model sees the record only once the freeze is done.
    bool ledgerTouched = false;
    const BeforeStopRound beforeRound = [&](const ProcessIdentity& main, const std::vector<ProcessIdentity>& helpers) {
        std::vector<FreezeRecord> provisional = without(records, main);
        provisional.push_back(recordOf(s, main, helpers));
        if (const auto error = writeLedger(provisional, ledgerPath_)) {
            logMonitorError(QStringLiteral("Pause record failed: ") + *error);
            return false;
        }
        ledgerTouched = true;
        return true;
    };
    const ApplicationStop stop = stopApplication(s, signals_, facts_, policy, limits_, beforeRound);
    if (stop.kind != ApplicationStop::Kind::stopped && ledgerTouched) {
        // Everything runs again: the record goes.
        if (const auto error = writeLedger(records, ledgerPath_))
            logMonitorError(QStringLiteral("Could not remove a pause record: ") + *error);
    }
    switch (stop.kind) {
    case ApplicationStop::Kind::stopped: break;
    case ApplicationStop::Kind::failed:
        outcome.notice = sentences::freezeFailure(*stop.failure, s.name);
        return outcome;
    case ApplicationStop::Kind::pastBound: outcome.notice = sentences::tooManyProcesses(s.name); return outcome;
    case ApplicationStop::Kind::keptStarting: outcome.notice = sentences::keptStartingProcesses(s.name); return outcome;
    case ApplicationStop::Kind::unrecorded: outcome.notice = sentences::notLeftPaused(s.name); return outcome;
    case ApplicationStop::Kind::unsettled:
        // A process that never came to rest could still start others.
        outcome.notice = sentences::freezeFailure(ProcessSignals::Failure::signal(EAGAIN), s.name);
        return outcome;
    }
    const ProcessIdentity& main = *stop.main;
    const std::vector<ProcessIdentity>& stopped = stop.helpers;

    const FreezeRecord record = recordOf(s, main, stopped);
    std::vector<FreezeRecord> updated = without(records, main);
    updated.push_back(record);
    if (const auto error = writeLedger(updated, ledgerPath_)) {
        // A paused application without a recovery record must not remain.
        std::vector<ProcessIdentity> all{main};
        all.insert(all.end(), stopped.begin(), stopped.end());
        signals_.continueVerified(all);
        outcome.notice = sentences::notLeftPaused(s.name);
        logMonitorError(QStringLiteral("Pause record failed: ") + *error);
        return outcome;
    }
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
    if (!signals_.resumeRecord(record).failed.empty()) {
        outcome.notice = sentences::notResumed(s.name);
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
    for (const FreezeRecord& r : records)
        signals_.resumeRecord(r);
}

WorkflowOutcome FreezeWorkflow::persist(const std::vector<FreezeRecord>& records) const
{
    WorkflowOutcome outcome;
    // A ledger that could not be read at launch is the user's to inspect.
    if (ledgerUnreadable_)
        return outcome;
    if (const auto error = writeLedger(records, ledgerPath_)) {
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
        const auto result = signals_.resumeRecord(r);
        if (!result.failed.empty())
            kept.push_back(r);
        if (result.resumedCount > 0)
            resumed.append(r.name);
    }
    outcome.records = kept;
    // The processes already run again; only the records could not be saved.
    if (const auto error = writeLedger(kept, ledgerPath_))
        return unreadable(sentences::recoveredButNotSaved(), *error);
    outcome.notice = sentences::recovered(resumed);
    return outcome;
}

WorkflowOutcome FreezeWorkflow::resumeAtQuit(const std::vector<FreezeRecord>& records) const
{
    std::vector<FreezeRecord> kept;
    for (const FreezeRecord& r : records)
        if (!signals_.resumeRecord(r).failed.empty())
            kept.push_back(r);
    if (!ledgerUnreadable_) {
        if (const auto error = writeLedger(kept, ledgerPath_))
            logMonitorError(QStringLiteral("Could not clear pause records on quit: ") + *error);
    }
    WorkflowOutcome outcome;
    outcome.records = std::move(kept);
    return outcome;
}

}  // namespace tarnhalt
