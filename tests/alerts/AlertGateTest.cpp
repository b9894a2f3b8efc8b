/*
 * Drives the alert gate through scripted passes and checks which pass produces a decision, of
 * which kind and with which figures. A scenario is a list of passes for one application; run()
 * plays it against a gate of its own, turning each pass into an observation and a time. The gate's
 * memory between passes is what is under test: the streak counts, and the time an application last
 * fired. The last test calls the gate directly, because it looks at those two maps rather than at
 * decisions.
 */
#include "alerts/AlertGate.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnhalt;
using namespace std::chrono_literals;
using Kind = AlertGate::Decision::Kind;

namespace {

const Timestamp kT0 = Timestamp(1700000000s);
constexpr double kCpu = 80.0;
constexpr std::uint64_t kMem = 1000;

// One pass of a scenario: what the application looked like, and what the gate said.
struct Pass {
    std::optional<double> cpu;
    std::uint64_t memory;
    std::optional<Kind> fires;
    std::chrono::seconds at;  // from kT0; 0 means "one second after the previous pass"
    bool frozen;
    bool absent;  // not observed in this pass

    // The defaults let a row give only what matters, and the order is figures, outcome, time,
    // flags. For example {{}, 0, {}, 11s, false, true} is no CPU figure, no memory, nothing fired,
    // 11 seconds after kT0, not frozen, absent.
    Pass(std::optional<double> c, std::uint64_t m = 0, std::optional<Kind> f = {}, std::chrono::seconds a = {},
         bool fr = false, bool ab = false)
        : cpu(c), memory(m), fires(f), at(a), frozen(fr), absent(ab)
    {
    }
};

void run(const char* what, const std::vector<Pass>& passes, double cooldown = 900)
{
    // A gate per scenario, so no streak or cool-down leaks from one to the next. Three heavy
    // passes in a row are needed; the cool-down is in seconds.
    AlertGate gate(3, cooldown);
    Timestamp t = kT0;
    int n = 0;
    for (const Pass& p : passes) {
        ++n;
        t = p.at.count() ? kT0 + p.at : t + 1s;
        std::vector<AlertGate::Observation> obs;
        // An absent pass still calls the gate, with an empty list, and still moves the clock.
        if (!p.absent)
            obs.push_back({"app#1", "App", p.cpu, p.memory, p.frozen});
        const auto decisions = gate.evaluate(obs, t, kCpu, kMem);
        if (p.fires) {
            // A failure here leaves only this scenario, and keeps decisions[0] from being read out
            // of an empty list.
            ASSERT_EQ(decisions.size(), 1u) << what << ", pass " << n;
            // The decision carries both figures of the pass that fired, not only the one that was
            // over its threshold.
            EXPECT_EQ(decisions[0], (AlertGate::Decision{"app#1", "App", *p.fires, p.cpu, p.memory}))
                << what << ", pass " << n;
        } else {
            EXPECT_TRUE(decisions.empty()) << what << ", pass " << n;
        }
    }
}

}  // namespace

TEST(AlertGate, Streaks)
{
    // The last pass sits exactly on kCpu, so the CPU threshold is inclusive.
    run("three heavy passes", {{90.0}, {90.0}, {80.0, 0, Kind::cpu}});
    run("a light pass restarts the count", {{90.0}, {10.0}, {90.0}, {90.0}, {90.0, 0, Kind::cpu}});
    // The count goes 1, 1, 2, 3: the pass without a figure is skipped over.
    run("a missing figure neither advances nor breaks", {{90.0}, {std::nullopt}, {90.0}, {90.0, 0, Kind::cpu}});
    // Unlike a missing figure, NaN resets: the count goes 1, 2, 0, 1, 2. Had it been skipped, pass
    // 4 would have fired.
    run("NaN counts as below", {{90.0}, {90.0}, {std::nan("")}, {90.0}, {90.0}});
    run("memory equal to the threshold is heavy", {{0.0, kMem}, {0.0, kMem}, {0.0, kMem, Kind::memory}});
    // With no cool-down, only the counts can keep passes 4 and 5 silent. If the memory decision
    // left the CPU count standing, pass 4 would fire for CPU.
    run("both at once: one memory decision, then both start over",
        {{90.0, kMem},
         {90.0, kMem},
         {90.0, kMem, Kind::memory},
         {90.0, kMem},
         {90.0, kMem},
         {90.0, kMem, Kind::memory}},
        0);
    run("frozen resets and never fires", {{90.0, kMem},
                                          {90.0, kMem},
                                          {90.0, kMem, {}, {}, true},
                                          {90.0, kMem},
                                          {90.0, kMem},
                                          {90.0, kMem, Kind::memory}});
    // Being absent differs from having no CPU figure: the count drops to zero, so three more
    // passes are needed.
    run("absent from a pass loses its counts",
        {{90.0}, {90.0}, {{}, 0, {}, {}, false, true}, {90.0}, {90.0}, {90.0, 0, Kind::cpu}});
}

TEST(AlertGate, CooldownPerApplication)
{
    // It fired at 10 s, so 909 s is 899 seconds later and still held back, while 910 s is exactly
    // 900 and passes. The streak keeps standing while held back, which is why no further passes
    // are needed.
    run("held back until the cool-down has passed, then at once", {{90.0},
                                                                   {90.0},
                                                                   {90.0, 0, Kind::cpu, 10s},
                                                                   {90.0, 0, {}, 500s},
                                                                   {90.0, 0, {}, 600s},
                                                                   {90.0, 0, {}, 909s},
                                                                   {90.0, 0, Kind::cpu, 910s}});
    run("a memory decision holds back a CPU one", {{0.0, kMem},
                                                   {0.0, kMem},
                                                   {0.0, kMem, Kind::memory, 10s},
                                                   {90.0, 0, {}, 20s},
                                                   {90.0, 0, {}, 21s},
                                                   {90.0, 0, {}, 22s},
                                                   {90.0, 0, {}, 23s},
                                                   {90.0, 0, Kind::cpu, 910s}});
    // The later passes lie before the last firing, so the time since it is negative and counts as
    // still cooling down.
    run("a clock that went back holds back",
        {{90.0}, {90.0}, {90.0, 0, Kind::cpu, 1000s}, {90.0, 0, {}, 100s}, {90.0, 0, {}, 101s}, {90.0, 0, {}, 102s}});
    // Passes 12 s to 14 s rebuild a full streak, so only the remembered firing at 10 s keeps the
    // last one silent.
    run("the cool-down outlives an absence", {{90.0},
                                              {90.0},
                                              {90.0, 0, Kind::cpu, 10s},
                                              {{}, 0, {}, 11s, false, true},
                                              {90.0, 0, {}, 12s},
                                              {90.0, 0, {}, 13s},
                                              {90.0, 0, {}, 14s}});
}

TEST(AlertGate, EmptyPassClearsStreaksButNotLastFired)
{
    AlertGate gate(3, 900);
    gate.evaluate({{"a#1", "A", 90.0, 0, false}}, kT0, kCpu, kMem);
    // An application that is not observed at all, one second into its cool-down at the next pass:
    // its entry has to stay.
    gate.lastFired.insert("b#2", kT0);
    EXPECT_TRUE(gate.evaluate({}, kT0 + 1s, kCpu, kMem).empty());
    EXPECT_TRUE(gate.streaks.isEmpty());
    EXPECT_EQ(gate.lastFired.size(), 1);
    EXPECT_EQ(rawValue(Kind::memory), "memory");
    EXPECT_EQ(rawValue(Kind::cpu), "cpu");
}
