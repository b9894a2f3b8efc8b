#pragma once

#include "freeze/Signaller.h"
#include "policy/FreezePolicy.h"
#include "process/FreezeRecord.h"
#include "process/ProcessFacts.h"

#include <variant>
#include <vector>

namespace tarnhalt {

// The only place that sends SIGSTOP and SIGCONT. Before every signal it reads
// the process again and checks that the pid still names the recorded process.
class ProcessSignals {
public:
    struct Failure {
        enum class Kind {
            denied,      // the policy refused the process
            signal,      // the signal failed with `error`
            exited,      // the process no longer exists
            reused,      // the pid now belongs to another process
            unverified,  // the process exists but its facts or path are unreadable
        };
        Kind kind = Kind::exited;
        FreezeDenial denial = FreezeDenial::unverified;  // for denied
        int error = 0;                                   // errno, for signal

        static Failure denied(FreezeDenial d) { return {Kind::denied, d, 0}; }
        static Failure signal(int e) { return {Kind::signal, FreezeDenial::unverified, e}; }
        static Failure of(Kind k) { return {k, FreezeDenial::unverified, 0}; }

        friend bool operator==(const Failure& a, const Failure& b)
        {
            return a.kind == b.kind && (a.kind != Kind::denied || a.denial == b.denial) &&
                   (a.kind != Kind::signal || a.error == b.error);
        }
    };

    using StopResult = std::variant<ProcessIdentity, Failure>;

    struct ResumeResult {
        int resumedCount = 0;
        std::vector<ProcessIdentity> failed;  // still there, not continued
    };

    ProcessSignals(const ProcessFacts& facts, const Signaller& signaller) : facts_(facts), signaller_(signaller) {}

    // Why stop() would refuse the process now, without signalling anything:
    // it is gone, replaced, unverifiable or denied by the policy.
    std::optional<Failure> refusal(const ProcessIdentity& identity, const std::optional<QString>& bundleID,
                                   const FreezePolicy& policy) const;
    // Stops one recorded process when it is still that process and the
    // policy allows it; returns the identity as just verified.
    StopResult stop(const ProcessIdentity& identity, const std::optional<QString>& bundleID,
                    const FreezePolicy& policy) const;
    // Continues every process of the record that is verifiably the recorded one.
    ResumeResult resumeRecord(const FreezeRecord& record) const;
    // Continues each verified identity; reports nothing. Undoes a partial freeze.
    void continueVerified(const std::vector<ProcessIdentity>& identities) const;

private:
    enum class Check { ok, gone, failed, skip };
    struct Verified {
        Check check = Check::gone;
        std::unique_ptr<ProcessHandle> handle;
        bool wasStopped = false;
    };
    Verified verifyForContinue(const ProcessIdentity& identity) const;

    const ProcessFacts& facts_;
    const Signaller& signaller_;
};

}  // namespace tarnhalt
