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

const ProcessIdentity kMain{100, 1000, 5, "/opt/Editor/editor"};
const ProcessIdentity kHelper{101, 1001, 0, "/opt/Editor/helper"};
const FreezeRecord kRecord{"org.example.Editor", "Editor", kMain, {kHelper}, Timestamp{}};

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
    };
    const Case cases[] = {
        {"still the stopped process", [](auto&, auto&, auto&) {}, true, true},
        {"running again", [](auto& app, auto&, auto&) { app.isStopped = false; }, false, false},
        {"running again, a helper still stopped",
         [](auto& app, auto& facts, auto&) {
             app.isStopped = false;
             facts.processes[101].status = kStatusStopped;
         },
         false, true},
        {"running again, a stopped process now holds the helper's pid",
         [](auto& app, auto& facts, auto&) {
             app.isStopped = false;
             facts.processes[101].status = kStatusStopped;
             facts.processes[101].startSeconds += 1;
         },
         false, false},
        {"restarted under the same pid", [](auto& app, auto&, auto&) { app.main->startMicroseconds += 1; }, false,
         false},
        {"identity unreadable this pass", [](auto& app, auto&, auto&) { app.main.reset(); }, false, true},
        {"frozen after the pass began",
         [](auto& app, auto&, auto& passes) {
             app.isStopped = false;
             passes.recordMade(100, 3);
         },
         true, true},
        {"frozen before the pass began",
         [](auto& app, auto&, auto& passes) {
             app.isStopped = false;
             passes.recordMade(100, 2);
         },
         false, false},
    };
    for (const Case& c : cases) {
        FakeProcessFacts facts;
        facts.add(101, 100, kHelper.executablePath).startSeconds = kHelper.startSeconds;
        RecordPasses passes;
        ApplicationSnapshot app = editor(true);
        c.change(app, facts, passes);
        const Reconciled r = reconcile({app}, {kRecord}, passes, 3, facts, kNoScopes);
        ASSERT_EQ(r.applications.size(), 1u) << c.what;
        EXPECT_EQ(r.applications[0].isFrozen, c.frozen) << c.what;
        EXPECT_EQ(r.applications[0].record, c.frozen ? std::optional(kRecord) : std::nullopt) << c.what;
        if (c.frozen) {
            EXPECT_TRUE(r.applications[0].isStopped) << c.what;
        }
        EXPECT_EQ(r.records, c.kept ? std::nullopt : std::optional(std::vector<FreezeRecord>{})) << c.what;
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
    facts.laterHolders = {{other, {}}};
    const Reconciled r = reconcile({editor(false)}, {kRecord}, RecordPasses{}, 1, facts, kNoScopes);
    EXPECT_FALSE(r.records);
    EXPECT_FALSE(r.applications[0].isFrozen);
}

TEST(SampleReconciliation, ARecordOfAnApplicationNoLongerListedStays)
{
    FakeProcessFacts facts;
    ApplicationSnapshot other = editor(false);
    other.pid = 200;
    other.main->pid = 200;
    const Reconciled r = reconcile({other}, {kRecord}, RecordPasses{}, 1, facts, kNoScopes);
    EXPECT_FALSE(r.records);
    EXPECT_FALSE(r.applications[0].isFrozen);
}

TEST(SampleReconciliation, StaleRecordsGoWithEveryRecordOfTheirPid)
{
    FakeProcessFacts facts;
    FreezeRecord second = kRecord;
    second.name = "Editor again";
    FreezeRecord kept = kRecord;
    kept.main.pid = 300;
    const Reconciled r = reconcile({editor(false)}, {kRecord, kept, second}, RecordPasses{}, 1, facts, kNoScopes);
    EXPECT_EQ(r.records, std::optional(std::vector<FreezeRecord>{kept}));
}

TEST(SampleReconciliation, RecordPassesForgetPidsNoRecordNames)
{
    RecordPasses passes;
    passes.recordMade(100, 4);
    passes.recordMade(200, 4);
    FreezeRecord r200 = kRecord;
    r200.main.pid = 200;
    passes.keepOnly({r200});
    EXPECT_FALSE(passes.madeSince(100, 4));
    EXPECT_TRUE(passes.madeSince(200, 4));
    EXPECT_FALSE(passes.madeSince(200, 5));
}
