#include "process/SamplingPass.h"
#include "support/FakeProcessFacts.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarnhalt;
using tarnhalt::test::FakeProcessFacts;

namespace {

const QString kBundle = QStringLiteral("/opt/App");

// pid to the pids whose parent it is, in ascending order, as the pass keeps
// them: the walk over a table read once.
using ChildrenMap = QHash<std::int32_t, std::vector<std::int32_t>>;

ChildrenMap childrenOf(const ProcessTable& table)
{
    ChildrenMap children;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        children[it->ppid].push_back(it->pid);
    for (auto& list : children)
        std::sort(list.begin(), list.end());
    return children;
}

ProcessTree treeOf(const ProcessTable& table, const ChildrenMap& children)
{
    return {[&table](std::int32_t pid) {
                const auto it = table.constFind(pid);
                return it == table.constEnd() ? std::nullopt : std::optional(*it);
            },
            [&children](std::int32_t pid) { return children.value(pid); }};
}

// The main process and its helpers, main first.
std::vector<BasicProcess> collectProcesses(const AppSeed& seed, const ProcessTable& table, const ChildrenMap& children,
                                           const ProcessFacts& facts, const WalkBound& bound)
{
    std::vector<BasicProcess> result;
    for (WalkedProcess& m : walkApplication(seed.pid, seed.bundlePath, treeOf(table, children), facts, bound).members)
        result.push_back(std::move(m.facts));
    return result;
}

std::vector<std::int32_t> collectedPIDs(const FakeProcessFacts& facts, const AppSeed& seed,
                                        const WalkBound& bound = kSafetyBound)
{
    const ProcessTable table = processTable(facts);
    std::vector<std::int32_t> pids;
    for (const BasicProcess& p : collectProcesses(seed, table, childrenOf(table), facts, bound))
        pids.push_back(p.pid);
    return pids;
}

bool pastBound(const FakeProcessFacts& facts, const AppSeed& seed, const WalkBound& bound)
{
    const ProcessTable table = processTable(facts);
    return walkApplication(seed.pid, seed.bundlePath, treeOf(table, childrenOf(table)), facts, bound).pastBound;
}

AppSeed seedFor(std::int32_t pid, std::optional<QString> bundlePath = kBundle)
{
    return AppSeed{pid, QStringLiteral("org.example.App"), QStringLiteral("App"), std::move(bundlePath)};
}

}  // namespace

// The bound guards against a runaway tree; everything within it counts,
// and a walk that meets it says so.
TEST(CollectProcesses, DepthStopsAtTheBound)
{
    FakeProcessFacts facts;
    facts.add(10, 1, kBundle + "/app");
    for (std::int32_t level = 1; level <= 9; ++level)
        facts.add(10 + level, 10 + level - 1, kBundle + "/helper");
    const WalkBound eightLevels{4096, 8};
    EXPECT_EQ(collectedPIDs(facts, seedFor(10), eightLevels),
              (std::vector<std::int32_t>{10, 11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_TRUE(pastBound(facts, seedFor(10), eightLevels));
    EXPECT_EQ(collectedPIDs(facts, seedFor(10)).size(), 10u);
    EXPECT_FALSE(pastBound(facts, seedFor(10), kSafetyBound));
}

TEST(CollectProcesses, EveryHelperInBreadthFirstOrderUpToTheBound)
{
    FakeProcessFacts facts;
    facts.add(10, 1, kBundle + "/app");
    facts.add(20, 10, kBundle + "/helper");  // its child comes after all siblings
    facts.add(2000, 20, kBundle + "/helper");
    for (std::int32_t i = 0; i < 100; ++i)
        facts.add(100 + i, 10, kBundle + "/helper");

    const auto all = collectedPIDs(facts, seedFor(10));
    ASSERT_EQ(all.size(), 103u);
    EXPECT_EQ(all[0], 10);
    EXPECT_EQ(all[1], 20);
    EXPECT_EQ(all[101], 100 + 99);
    EXPECT_EQ(all[102], 2000);
    EXPECT_FALSE(pastBound(facts, seedFor(10), kSafetyBound));

    const WalkBound small{48, 64};
    const auto pids = collectedPIDs(facts, seedFor(10), small);
    ASSERT_EQ(pids.size(), 48u);
    EXPECT_EQ(pids[47], 100 + 45);
    EXPECT_EQ(std::count(pids.begin(), pids.end(), 2000), 0);
    EXPECT_TRUE(pastBound(facts, seedFor(10), small));
    // Exactly as many as the bound allows is not past it.
    EXPECT_FALSE(pastBound(facts, seedFor(10), WalkBound{103, 64}));
}

TEST(CollectProcesses, OnlyTheUsersOwnHelpersInsideTheBundle)
{
    FakeProcessFacts facts;
    facts.self = 99;
    facts.add(10, 1, kBundle + "/app");
    facts.add(11, 10, kBundle + "/Contents/helper");           // helper
    facts.add(12, 10, kBundle + "/helper", 0);                 // another user (root)
    facts.add(13, 10, "/usr/bin/bash");                        // a tool outside the bundle...
    facts.add(14, 13, kBundle + "/helper");                    // ...and its child inside it
    facts.add(15, 10, kBundle + "Sibling/helper");             // "P" followed by more letters
    facts.add(16, 10, kBundle);                                // the bundle path itself
    facts.add(99, 10, kBundle + "/helper");                    // this program
    facts.add(17, 10, kBundle + "/helper").comm = "pipewire";  // essential
    facts.add(18, 10, kBundle + "/helper").flags = kFlagSystem;
    facts.add(19, 10);  // unreadable path
    facts.add(30, 10, kBundle + "/x").uid = 1000;
    facts.processes.remove(31);
    EXPECT_EQ(collectedPIDs(facts, seedFor(10)), (std::vector<std::int32_t>{10, 11, 16, 30}));

    // A bundle path that ends with "/" is not given a second one.
    EXPECT_EQ(collectedPIDs(facts, seedFor(10, kBundle + "/")), (std::vector<std::int32_t>{10, 11, 30}));
    // Without a bundle path the main process is measured alone.
    EXPECT_EQ(collectedPIDs(facts, seedFor(10, std::nullopt)), std::vector<std::int32_t>{10});
    // A main process missing from the table gives nothing.
    EXPECT_TRUE(collectedPIDs(facts, seedFor(77)).empty());
    // Root's own application keeps root's helpers.
    facts.add(40, 1, kBundle + "/app", 0);
    facts.add(41, 40, kBundle + "/helper", 0);
    EXPECT_EQ(collectedPIDs(facts, seedFor(40)), (std::vector<std::int32_t>{40, 41}));
}
