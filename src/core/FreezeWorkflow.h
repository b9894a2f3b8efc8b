#pragma once

#include "core/ActionOutcome.h"
#include "freeze/ApplicationStop.h"
#include "freeze/ProcessSignals.h"
#include "freeze/ScopeFreezer.h"
#include "policy/FreezePolicy.h"
#include "process/FreezeRecord.h"
#include "process/SampleTypes.h"

#include <QString>

#include <optional>
#include <vector>

namespace tarnhalt {

// What one operation of the workflow did, for the model to show. A field
// left empty changes nothing.
struct WorkflowOutcome {
    // A row whose frozen state changed: frozen with `record`, or resumed
    // when `record` is empty.
    struct Row {
        std::int32_t pid = 0;
        std::optional<FreezeRecord> record;

        friend bool operator==(const Row&, const Row&) = default;
    };

    std::optional<std::vector<FreezeRecord>> records;  // the new record list
    std::optional<Row> row;
    bool pausingOff = false;  // the ledger cannot be used: pausing turns off for the run
    std::optional<QString> notice;
    // How the freeze or resume it reports ended; done for the other operations.
    ActionOutcome::Kind kind = ActionOutcome::Kind::done;

    ActionOutcome action() const { return {kind, notice.value_or(QString())}; }

    friend bool operator==(const WorkflowOutcome&, const WorkflowOutcome&) = default;
};

// Freezing and resuming one application, launch recovery and resuming at
// quit: verified signals and the ledger, in the order that keeps a paused
// application from being forgotten. It changes no model state and emits
// nothing; the model applies what each operation returns. Main thread only.
class FreezeWorkflow {
public:
    FreezeWorkflow(const ProcessFacts& facts, const Signaller& signaller, const ScopeFreezer& scopes,
                   QString ledgerPath, StopLimits limits = {});

    // The ledger could not be read at launch: it stays untouched for the run.
    bool ledgerUnreadable() const { return ledgerUnreadable_; }

    // Why a freeze of `s` may not even begin, from what the listing says of
    // it: pausing is off, the policy refused it, or its main process is not
    // known. Nothing when it may.
    static std::optional<ActionOutcome> freezeRefusal(const ApplicationSnapshot& s, bool pausingOff);
    // Stops the whole application as it is now (see stopApplication()),
    // recording each round of stops in the ledger before it, then writes the
    // list with what was really stopped. Any failure continues what was
    // stopped and takes its record out again. For a snapshot that
    // freezeRefusal() lets through.
    WorkflowOutcome freeze(const ApplicationSnapshot& s, const std::vector<FreezeRecord>& records,
                           const FreezePolicy& policy) const;

    // A freeze through the kernel's freezer: begun when the application
    // lives in a scope of its own that holds nothing else (`listing`: every
    // listed application). Its record is in the ledger and the scope was
    // told to freeze; `pending` waits for the kernel to say it took hold.
    struct ScopeFreeze {
        std::optional<FreezeRecord> pending;
        std::optional<WorkflowOutcome> ended;  // refused, or the ledger failed: nothing was frozen
    };
    // Neither set: freeze by signals. Checks what freeze() checks first.
    // Until finishScopeFreeze(), every ledger write keeps the pending record.
    ScopeFreeze beginScopeFreeze(const ApplicationSnapshot& s, const std::vector<ApplicationSnapshot>& listing,
                                 const std::vector<FreezeRecord>& records, const FreezePolicy& policy);
    // The scope is frozen, or did not settle in time: then it is thawed, and
    // the ledger is rewritten without its record.
    WorkflowOutcome finishScopeFreeze(const FreezeRecord& pending, bool settled, const QString& name,
                                      const std::vector<FreezeRecord>& records);
    // Whether a scope freeze has taken hold, and a watch on its changes.
    bool scopeFrozen(const FreezeRecord& r) const { return r.scope && scopes_.isFrozen(*r.scope); }
    std::unique_ptr<ScopeWatch> watchScope(const FreezeRecord& r, std::function<void()> changed) const
    {
        return r.scope ? scopes_.watch(*r.scope, std::move(changed)) : nullptr;
    }

    // The record a resume of `s` acts on: its own, else the one of its main
    // process, by the whole identity.
    static std::optional<FreezeRecord> recordToResume(const ApplicationSnapshot& s,
                                                      const std::vector<FreezeRecord>& records);
    // Continues the record's processes. A record with a process that could
    // not be continued stays for the retry at quit.
    WorkflowOutcome resume(const ApplicationSnapshot& s, const FreezeRecord& record,
                           const std::vector<FreezeRecord>& records) const;

    // Continues every verified process of records whose application is
    // gone; the caller drops the records.
    void continueHelpers(const std::vector<FreezeRecord>& records) const;

    // Rewrites the ledger with `records`.
    WorkflowOutcome persist(const std::vector<FreezeRecord>& records) const;

    // At launch: continues whatever the ledger still names.
    WorkflowOutcome recover();
    // At quit: continues every recorded application, and thaws every scope
    // still freezing; sets no notice.
    WorkflowOutcome resumeAtQuit(const std::vector<FreezeRecord>& records);

private:
    // The record of a freeze of `s`, made now, in this boot.
    FreezeRecord recordOf(const ApplicationSnapshot& s, const ProcessIdentity& main,
                          const std::vector<ProcessIdentity>& helpers) const;
    std::optional<WorkflowOutcome> refusal(const ApplicationSnapshot& s, const FreezePolicy& policy) const;
    // Continues a record's processes, or thaws its scope.
    ProcessSignals::ResumeResult resumeRecord(const FreezeRecord& record) const;
    // Writes the ledger: `records`, and the scope freezes still under way,
    // whose records the model does not hold yet. The error, if it failed.
    std::optional<QString> write(std::vector<FreezeRecord> records) const;

    const ProcessFacts& facts_;
    ProcessSignals signals_;
    const ScopeFreezer& scopes_;
    QString ledgerPath_;
    StopLimits limits_;
    bool ledgerUnreadable_ = false;
    // Scope freezes between beginScopeFreeze() and finishScopeFreeze().
    std::vector<FreezeRecord> pending_;
};

}  // namespace tarnhalt
