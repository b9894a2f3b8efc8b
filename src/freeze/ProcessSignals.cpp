#include "freeze/ProcessSignals.h"

#include "process/SignalTargetOf.h"

#include <cerrno>
#include <csignal>

namespace tarnhalt {
namespace {

// The facts and executable path of `pid`, from one reading so that both
// describe the same process. A process that has ended but is not yet reaped
// counts as gone: it has no executable to verify and nothing to stop or
// continue.
std::optional<ProcessReading> liveReading(const ProcessFacts& facts, std::int32_t pid)
{
    auto r = facts.read(pid, {.executablePath = true});
    if (r && r->facts.hasEnded())
        return std::nullopt;
    return r;
}

}  // namespace

ProcessSignals::StopResult ProcessSignals::stop(const ProcessIdentity& identity, const std::optional<QString>& bundleID,
                                                const FreezePolicy& policy) const
{
    using Kind = Failure::Kind;
    if (identity.pid < 2)
        return Failure::denied(FreezeDenial::essentialSystem);

    // The handle is opened before the facts are read: a process that matches
    // now is the one the handle holds.
    int error = 0;
    auto handle = signaller_.open(identity.pid, error);
    if (!handle)
        return error == ESRCH ? Failure::of(Kind::exited) : Failure::signal(error);

    if (auto refused = refusal(identity, bundleID, policy))
        return *refused;
    if (const int e = handle->send(SIGSTOP); e != 0)
        return e == ESRCH ? Failure::of(Kind::exited) : Failure::signal(e);
    return identity;
}

std::optional<ProcessSignals::Failure> ProcessSignals::refusal(const ProcessIdentity& identity,
                                                               const std::optional<QString>& bundleID,
                                                               const FreezePolicy& policy) const
{
    using Kind = Failure::Kind;
    if (identity.pid < 2)
        return Failure::denied(FreezeDenial::essentialSystem);
    const auto reading = liveReading(facts_, identity.pid);
    if (!reading || !reading->executablePath)  // read again only to tell why
        return liveReading(facts_, identity.pid) ? Failure::of(Kind::unverified) : Failure::of(Kind::exited);
    const BasicProcess& facts = reading->facts;
    const QString& path = *reading->executablePath;
    if (!identity.matches(facts.startSeconds, facts.startMicroseconds, path))
        return Failure::of(Kind::reused);
    if (auto denial = policy.denial(signalTargetOf(facts, path, bundleID, facts_.ownPID())))
        return Failure::denied(*denial);
    return std::nullopt;
}

ProcessSignals::Verified ProcessSignals::verifyForContinue(const ProcessIdentity& identity) const
{
    Verified v;
    if (identity.pid < 2) {
        v.check = Check::failed;
        return v;
    }
    int error = 0;
    v.handle = signaller_.open(identity.pid, error);
    if (!v.handle) {
        v.check = error == ESRCH ? Check::gone : Check::failed;
        return v;
    }
    const auto reading = liveReading(facts_, identity.pid);
    if (!reading) {
        v.check = Check::gone;
        return v;
    }
    if (!reading->executablePath) {
        v.check = Check::failed;
        return v;
    }
    const BasicProcess& facts = reading->facts;
    // Another process holds the pid now: it is left alone.
    if (!identity.matches(facts.startSeconds, facts.startMicroseconds, *reading->executablePath)) {
        v.check = Check::skip;
        return v;
    }
    v.check = Check::ok;
    v.wasStopped = facts.isStopped();
    return v;
}

ProcessSignals::ResumeResult ProcessSignals::resumeRecord(const FreezeRecord& record) const
{
    ResumeResult result;
    std::vector<const ProcessIdentity*> all{&record.main};
    for (const ProcessIdentity& h : record.helpers)
        all.push_back(&h);
    for (const ProcessIdentity* identity : all) {
        Verified v = verifyForContinue(*identity);
        if (v.check == Check::failed) {
            result.failed.push_back(*identity);
            continue;
        }
        if (v.check != Check::ok)
            continue;
        const int e = v.handle->send(SIGCONT);
        if (e == 0) {
            if (v.wasStopped)
                ++result.resumedCount;
        } else if (e != ESRCH) {  // ended meanwhile: nothing left to resume
            result.failed.push_back(*identity);
        }
    }
    return result;
}

void ProcessSignals::continueVerified(const std::vector<ProcessIdentity>& identities) const
{
    for (const ProcessIdentity& identity : identities) {
        if (identity.pid < 2)
            continue;
        Verified v = verifyForContinue(identity);
        if (v.check == Check::ok)
            v.handle->send(SIGCONT);
    }
}

}  // namespace tarnhalt
