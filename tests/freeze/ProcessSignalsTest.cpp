/*
 * Checks that a process is stopped or continued only while it still is the recorded one, by pid,
 * start time and executable path together. Most of the tests signal real child processes and watch
 * their state. The last one uses made-up facts and a recording signaller, as a pid changing hands
 * between two readings cannot be timed with real processes. A stop gives either the identity of
 * the stopped process or a Failure, and that identity is what resumeRecord and continueVerified
 * later compare with the living process.
 */
#include "freeze/ProcessSignals.h"
#include "platform/linux/LinuxPlatform.h"
#include "process/ProcessReaders.h"
#include "support/ChildProcess.h"
#include "support/FakeSignaller.h"
#include "support/HelperPath.h"
#include "support/ReusedPid.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace tarnhalt;
using namespace tarnhalt::test;
using Kind = ProcessSignals::Failure::Kind;

namespace {

// The uid is that of the test run, so the children it starts count as the user's own. The empty
// last member lists the applications the user protects; one test fills it to get a refusal.
FreezePolicy policy()
{
    return FreezePolicy{"org.tarnhalt.Tarnhalt", static_cast<std::uint32_t>(::getuid()), {}};
}

// Reads through the same facts that ProcessSignals is given, so both see equal start times and
// paths. If a reading fails, the test is marked as failed, but an identity with zeros and an empty
// path still comes back, so that the caller need not handle an optional.
ProcessIdentity identityOf(pid_t pid)
{
    const auto p = readBasicProcess(pid, linuxPlatform().facts);
    const auto path = readExecutablePath(pid, linuxPlatform().facts);
    EXPECT_TRUE(p && path);
    return ProcessIdentity{pid, p ? p->startSeconds : 0, p ? p->startMicroseconds : 0, path.value_or(QString())};
}

// An empty result means that the stop went through and the variant holds an identity.
std::optional<Kind> failureKind(const ProcessSignals::StopResult& r)
{
    if (const auto* f = std::get_if<ProcessSignals::Failure>(&r))
        return f->kind;
    return std::nullopt;
}

}  // namespace

TEST(ProcessSignals, StopsAndResumesARealProcess)
{
    auto child = ChildProcess::helper({"sleep"});
    // The helper prints this from its own program, so the identity read next carries the helper's
    // path and not that of a child still before its exec.
    ASSERT_EQ(child.firstLine(), "ready");
    const ProcessIdentity id = identityOf(child.pid());
    const ProcessSignals signals(linuxPlatform().facts, linuxPlatform().signaller);
    const auto result = signals.stop(id, QStringLiteral("org.example.App"), policy());
    ASSERT_EQ(failureKind(result), std::nullopt);
    EXPECT_EQ(std::get<ProcessIdentity>(result), id);
    // The state may change a little after the signal was sent, so it is polled and not read once.
    EXPECT_TRUE(waitUntil([&] { return isStopped(child.pid()); }));

    const FreezeRecord record{"org.example.App", "App", id, {}, now()};
    auto resumed = signals.resumeRecord(record);
    EXPECT_EQ(resumed.resumedCount, 1);
    EXPECT_TRUE(resumed.failed.empty());
    EXPECT_TRUE(waitUntil([&] { return !isStopped(child.pid()); }));

    // Already running: continued again, not counted.
    resumed = signals.resumeRecord(record);
    EXPECT_EQ(resumed.resumedCount, 0);
    EXPECT_TRUE(resumed.failed.empty());
}

TEST(ProcessSignals, NeverSignalsOnTrust)
{
    auto child = ChildProcess::helper({"sleep"});
    ASSERT_EQ(child.firstLine(), "ready");
    const ProcessIdentity id = identityOf(child.pid());
    const ProcessSignals signals(linuxPlatform().facts, linuxPlatform().signaller);

    // Each copy differs in a single part, one by a microsecond and the other by its path, which
    // shows that either difference alone is enough to refuse.
    ProcessIdentity restarted = id;
    restarted.startMicroseconds += 1;
    ProcessIdentity otherProgram = id;
    otherProgram.executablePath = "/usr/bin/other";
    EXPECT_EQ(failureKind(signals.stop(restarted, std::nullopt, policy())), Kind::reused);
    EXPECT_EQ(failureKind(signals.stop(otherProgram, std::nullopt, policy())), Kind::reused);

    const auto self = signals.stop(identityOf(::getpid()), std::nullopt, policy());
    EXPECT_EQ(std::get<ProcessSignals::Failure>(self), ProcessSignals::Failure::denied(FreezeDenial::thisApp));
    // The start times are plain zeros and not read from init: pid 1 is refused whatever identity
    // comes with it.
    const auto init = signals.stop(ProcessIdentity{1, 0, 0, "/sbin/init"}, std::nullopt, policy());
    EXPECT_EQ(std::get<ProcessSignals::Failure>(init), ProcessSignals::Failure::denied(FreezeDenial::essentialSystem));
    const auto protectedApp = signals.stop(
        id, QStringLiteral("org.example.Kept"),
        FreezePolicy{"org.tarnhalt.Tarnhalt", static_cast<std::uint32_t>(::getuid()), {"org.example.Kept"}});
    EXPECT_EQ(std::get<ProcessSignals::Failure>(protectedApp),
              ProcessSignals::Failure::denied(FreezeDenial::userProtected));
    // Covers the three refused calls that named this child's pid.
    EXPECT_FALSE(isStopped(child.pid()));

    // A record of processes that are not the recorded ones, or pids 0 and 1.
    const FreezeRecord record{"", "App", restarted, {otherProgram, {0, 0, 0, "/k"}, {1, 0, 0, "/sbin/init"}}, now()};
    const auto resumed = signals.resumeRecord(record);
    EXPECT_EQ(resumed.resumedCount, 0);
    // Two of the four entries fail. The first two carry the child's pid but not its identity, so
    // the recorded processes count as gone and nothing is left to continue. Pids 0 and 1 are
    // reported as failures instead; a signal to pid 0 would reach the caller's whole process
    // group.
    ASSERT_EQ(resumed.failed.size(), 2u);
    EXPECT_EQ(resumed.failed[0].pid, 0);
    EXPECT_EQ(resumed.failed[1].pid, 1);

    child.kill();
    // With nobody under the pid the answer is exited, not reused. Resuming a record of such a
    // process is no failure either.
    EXPECT_EQ(failureKind(signals.stop(id, std::nullopt, policy())), Kind::exited);
    const auto gone = signals.resumeRecord(FreezeRecord{"", "App", id, {}, now()});
    EXPECT_EQ(gone.resumedCount, 0);
    EXPECT_TRUE(gone.failed.empty());
}

TEST(ProcessSignals, ContinueVerifiedUndoesAPartialFreeze)
{
    auto a = ChildProcess::helper({"sleep"});
    auto b = ChildProcess::helper({"sleep"});
    const ProcessSignals signals(linuxPlatform().facts, linuxPlatform().signaller);
    std::vector<ProcessIdentity> stopped;
    for (const ChildProcess* c : {&a, &b}) {
        const auto r = signals.stop(identityOf(c->pid()), std::nullopt, policy());
        ASSERT_EQ(failureKind(r), std::nullopt);
        stopped.push_back(std::get<ProcessIdentity>(r));
    }
    EXPECT_TRUE(waitUntil([&] { return isStopped(a.pid()) && isStopped(b.pid()); }));
    // Has the pid of b but starts one second later, so it stands for a different process.
    ProcessIdentity wrong = stopped[1];
    wrong.startSeconds += 1;
    signals.continueVerified({stopped[0], wrong, {1, 0, 0, "/sbin/init"}});
    EXPECT_TRUE(waitUntil([&] { return !isStopped(a.pid()); }));
    EXPECT_TRUE(isStopped(b.pid()));  // not verifiably the recorded process
    // With the true start time b continues, so the changed second alone had held it back.
    signals.continueVerified({stopped[1]});
    EXPECT_TRUE(waitUntil([&] { return !isStopped(b.pid()); }));
}

// Every check judges the facts and the executable path of one reading of the
// process: the pid passes to an unreadable process of another user right
// after the first open, so a second open would pair the recorded process's
// facts with no path at all.
TEST(ProcessSignals, JudgesOneReadingWhenThePidIsReusedMeanwhile)
{
    const auto uid = static_cast<std::uint32_t>(::getuid());
    // Pid 500 first belongs to a stopped editor of this user, then to a sleeping process of uid +
    // 1 that started 1000 seconds later and has no readable path. The identity returned is the
    // editor's. Setting self to 99 keeps pid 500 from being taken for the application's own.
    const auto setUp = [uid](ReusedPidFacts& facts) {
        facts.self = 99;
        BasicProcess& editor = facts.add(500, 1, "/opt/Editor/editor", uid);
        editor.status = kStatusStopped;
        BasicProcess other = editor;
        other.uid = uid + 1;
        other.status = kStatusSleeping;
        other.startSeconds += 1000;
        facts.reusedPID = 500;
        facts.laterHolders = {{other, {}}};
        return ProcessIdentity{500, editor.startSeconds, editor.startMicroseconds, "/opt/Editor/editor"};
    };
    const std::optional<QString> bundle = QStringLiteral("org.example.Editor");
    {
        // The handle was opened first, so it reaches the recorded process,
        // which has ended since.
        ReusedPidFacts facts;
        const FakeSignaller signaller(facts);
        const ProcessIdentity id = setUp(facts);
        EXPECT_EQ(failureKind(ProcessSignals(facts, signaller).stop(id, bundle, policy())), Kind::exited);
        // The new holder of the pid must not receive the signal meant for the editor.
        EXPECT_TRUE(signaller.sent.empty());
    }
    {
        ReusedPidFacts facts;
        const FakeSignaller signaller(facts);
        const ProcessIdentity id = setUp(facts);
        // Judged by the first reading alone, user, start time and path all fit, so there is
        // nothing to refuse.
        EXPECT_EQ(ProcessSignals(facts, signaller).refusal(id, bundle, policy()), std::nullopt);
    }
    {
        // Ended before it could be continued: nothing failed.
        ReusedPidFacts facts;
        const FakeSignaller signaller(facts);
        const ProcessIdentity id = setUp(facts);
        const auto resumed =
            ProcessSignals(facts, signaller).resumeRecord(FreezeRecord{*bundle, "Editor", id, {}, now()});
        EXPECT_EQ(resumed.resumedCount, 0);
        EXPECT_TRUE(resumed.failed.empty());
        EXPECT_TRUE(signaller.sent.empty());
    }
}
