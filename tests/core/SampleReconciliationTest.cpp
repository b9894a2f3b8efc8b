/*
 * Checks reconcile(), which sets one sampling pass against the freeze records and decides which
 * listed applications count as frozen. It is given the snapshots, the records, the passes in which
 * records were made, the number of the current pass and the process facts. Its result holds the
 * updated applications, the new record list if it changed, and the records given up. The first
 * test varies one stopped application with one helper case by case; the later ones cover pid
 * reuse, unlisted applications and several records at once. The last one exercises RecordPasses
 * alone.
 */
#include "core/SampleReconciliation.h"
#include "support/FakeProcessFacts.h"
#include "support/FakeScopeFreezer.h"
#include "support/ReusedPid.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tarnhalt;
using tarnhalt::test::FakeProcessFacts;

namespace {

// Applications stopped with signals: no scope is ever frozen.
const tarnhalt::test::FakeScopeFreezer kNoScopes;

// The start time, here 1000 seconds and 5 microseconds, is part of the identity. The tests shift
// it to stand for another process under the same pid.
const ProcessIdentity kMain{100, 1000, 5, "/opt/Editor/editor"};
const ProcessIdentity kHelper{101, 1001, 0, "/opt/Editor/helper"};
const FreezeRecord kRecord{"org.example.Editor", "Editor", kMain, {kHelper}, Timestamp{}};

// The recorded main process, stopped.
void addMain(FakeProcessFacts& facts, const ProcessIdentity& main = kMain)
{
    BasicProcess& p = facts.add(main.pid, 1, main.executablePath);
    p.startSeconds = main.startSeconds;
    p.startMicroseconds = main.startMicroseconds;
    // The facts keep the main process stopped even in cases whose snapshot says it runs. Those
    // cases still expect "not frozen", so the snapshot's isStopped has to decide, not this status.
    p.status = kStatusStopped;
}

ApplicationSnapshot editor(bool stopped)
{
    ApplicationSnapshot s;
    s.pid = kMain.pid;
    s.name = "Editor";
    s.main = kMain;
    s.isStopped = stopped;
    return s;
}

}  // namespace

TEST(SampleReconciliation, WhichRecordsStillDescribeAPausedApplication)
{
    struct Case {
        const char* what;
        std::function<void(ApplicationSnapshot&, FakeProcessFacts&, RecordPasses&)> change;
        bool frozen;
        bool kept;
        bool givenUp = false;  // its main process is gone: the helpers are to be continued
    };
    const Case cases[] = {
        {"still the stopped process", [](auto&, auto&, auto&) {}, true, true},
        {"running again", [](auto& app, auto&, auto&) { app.isStopped = false; }, false, false},
        {"running again, a helper still stopped",
         [](auto& app, auto& facts, auto&) {
             app.isStopped = false;
             // One recorded helper that is still stopped is enough to keep the record, although
             // the application no longer shows as frozen.
             facts.processes[101].status = kStatusStopped;
         },
         false, true},
        {"running again, a stopped process now holds the helper's pid",
         [](auto& app, auto& facts, auto&) {
             app.isStopped = false;
             facts.processes[101].status = kStatusStopped;
             // The start moves from 1001 to 1002, so pid 101 no longer matches kHelper and its
             // being stopped says nothing about the record.
             facts.processes[101].startSeconds += 1;
         },
         false, false},
        {"restarted under the same pid",
         [](auto& app, auto& facts, auto&) {
             // Snapshot and facts both move from 5 to 6 microseconds: they agree with each other,
             // but no longer with the record.
             app.main->startMicroseconds += 1;
             facts.processes[100].startMicroseconds += 1;
         },
         false, false, true},
        {"ended, a helper still stopped",
         [](auto&, auto& facts, auto&) {
             // The snapshot still lists the process as stopped, but the facts no longer have it.
             // The stopped helper does not keep the record here; the record goes to givenUp
             // instead.
             facts.processes.remove(100);
             facts.processes[101].status = kStatusStopped;
         },
         false, false, true},
        {"identity unreadable this pass", [](auto& app, auto&, auto&) { app.main.reset(); }, false, true},
        {"frozen after the pass began",
         [](auto& app, auto&, auto& passes) {
             app.isStopped = false;
             // The record was made in pass 3, the pass being reconciled, so the snapshot's
             // "running" may be older than the freeze and must not undo it.
             passes.recordMade(kMain, 3);
         },
         true, true},
        {"frozen before the pass began",
         [](auto& app, auto&, auto& passes) {
             app.isStopped = false;
             // Pass 2 is earlier than pass 3, so the snapshot was taken after the freeze and its
             // "running" counts.
             passes.recordMade(kMain, 2);
         },
         false, false},
    };
    for (const Case& c : cases) {
        FakeProcessFacts facts;
        addMain(facts);
        // The helper has to start out not stopped, or the plain "running again" case would keep
        // its record.
        facts.add(101, 100, kHelper.executablePath).startSeconds = kHelper.startSeconds;
        RecordPasses passes;
        ApplicationSnapshot app = editor(true);
        c.change(app, facts, passes);
        const Reconciled r = reconcile({app}, {kRecord}, passes, 3, facts, kNoScopes);
        ASSERT_EQ(r.applications.size(), 1u) << c.what;
        EXPECT_EQ(r.applications[0].isFrozen, c.frozen) << c.what;
        EXPECT_EQ(r.applications[0].record, c.frozen ? std::optional(kRecord) : std::nullopt) << c.what;
        // This matters for "frozen after the pass began", where the snapshot came in as not
        // stopped: a frozen application must be shown as stopped too.
        if (c.frozen) {
            EXPECT_TRUE(r.applications[0].isStopped) << c.what;
        }
        // No list means the records are unchanged. As kRecord is the only one, dropping it gives
        // an empty list, which is not the same as no list.
        EXPECT_EQ(r.records, c.kept ? std::nullopt : std::optional(std::vector<FreezeRecord>{})) << c.what;
        EXPECT_EQ(r.givenUp, c.givenUp ? std::vector<FreezeRecord>{kRecord} : std::vector<FreezeRecord>{}) << c.what;
    }
}

// A helper is judged on one reading: stopped and still the recorded one when
// read, although its pid passes to an unreadable process right after.
TEST(SampleReconciliation, AStoppedHelperIsJudgedOnOneReading)
{
    tarnhalt::test::ReusedPidFacts facts;
    BasicProcess& helper = facts.add(101, 100, kHelper.executablePath);
    helper.startSeconds = kHelper.startSeconds;
    helper.status = kStatusStopped;
    BasicProcess other = helper;
    other.startSeconds += 1000;
    other.status = kStatusSleeping;
    facts.reusedPID = 101;
    // A second reading of pid 101 would find a sleeping process with start 2001. Mixing the two
    // readings would lose a record whose helper was stopped.
    facts.laterHolders = {{other, {}}};
    addMain(facts);
    const Reconciled r = reconcile({editor(false)}, {kRecord}, RecordPasses{}, 1, facts, kNoScopes);
    EXPECT_FALSE(r.records);
    EXPECT_FALSE(r.applications[0].isFrozen);
}

TEST(SampleReconciliation, ARecordOfAnApplicationNoLongerListedStays)
{
    FakeProcessFacts facts;
    // The recorded process still exists under pid 100; it is only absent from the list, which is
    // no reason to drop its record.
    addMain(facts);
    ApplicationSnapshot other = editor(false);
    other.pid = 200;
    other.main->pid = 200;
    const Reconciled r = reconcile({other}, {kRecord}, RecordPasses{}, 1, facts, kNoScopes);
    EXPECT_FALSE(r.records);
    EXPECT_FALSE(r.applications[0].isFrozen);
}

// Records belong to their main process by its whole identity: a record of
// an earlier process under the same pid is not the listed one's.
TEST(SampleReconciliation, RecordsAreMatchedByTheWholeIdentityOfTheirMainProcess)
{
    FakeProcessFacts facts;
    // Two records share the main process kMain and differ in name only. The listed application
    // runs and no helper is stopped, so both must go, while the one for pid 300 stays.
    FreezeRecord second = kRecord;
    second.name = "Editor again";
    FreezeRecord kept = kRecord;
    kept.main.pid = 300;
    addMain(facts);
    addMain(facts, kept.main);
    const Reconciled r = reconcile({editor(false)}, {kRecord, kept, second}, RecordPasses{}, 1, facts, kNoScopes);
    EXPECT_EQ(r.records, std::optional(std::vector<FreezeRecord>{kept}));

    // The listed process under the pid of a gone one's record: that record
    // is given up, the listed one's shown.
    FreezeRecord earlier = kRecord;
    // Start 900 against the listed 1000. This record also comes first in the list, so a match by
    // pid alone would pick it.
    earlier.main.startSeconds -= 100;
    earlier.helpers = {{102, 900, 0, kHelper.executablePath}};
    const Reconciled again = reconcile({editor(true)}, {earlier, kRecord}, RecordPasses{}, 1, facts, kNoScopes);
    EXPECT_EQ(again.applications[0].record, std::optional(kRecord));
    EXPECT_EQ(again.records, std::optional(std::vector<FreezeRecord>{kRecord}));
    EXPECT_EQ(again.givenUp, std::vector<FreezeRecord>{earlier});
}

TEST(SampleReconciliation, RecordPassesForgetProcessesNoRecordNames)
{
    RecordPasses passes;
    FreezeRecord r200 = kRecord;
    r200.main.pid = 200;
    FreezeRecord reused = kRecord;
    reused.main.startSeconds += 1;
    passes.recordMade(kMain, 4);
    passes.recordMade(r200.main, 4);
    // Same pid and same pass, but start 1001 instead of 1000: the entry for kMain must not answer
    // for it.
    EXPECT_FALSE(passes.madeSince(reused.main, 4));
    passes.keepOnly({r200});
    EXPECT_FALSE(passes.madeSince(kMain, 4));
    // The pass itself counts: a record made in pass 4 is "since" 4 but not since 5.
    EXPECT_TRUE(passes.madeSince(r200.main, 4));
    EXPECT_FALSE(passes.madeSince(r200.main, 5));
}
