/*
 * Checks the two steps around the gate: application snapshots and preferences become decisions,
 * and a decision becomes the text of a notification. The local run() feeds the same snapshots to
 * alertDecisions for several passes and collects what comes out, moving the caller's clock along,
 * so consecutive calls on one gate continue one timeline. Most tests need three passes, since the
 * gates are built to fire on the third heavy one. Preferences are passed at every call and can
 * change between them.
 */
#include "alerts/AlertNotifications.h"
#include "base/TextFormatting.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarnhalt;
using namespace std::chrono_literals;
using Kind = AlertGate::Decision::Kind;
using Decision = AlertGate::Decision;

namespace {

const Timestamp kT0 = Timestamp(1700000000s);
const FigureFormat kFormat{formatBytes, formatPercent};
// Decimal, like the threshold: 2 * kGB is exactly the default memory limit.
constexpr std::uint64_t kGB = 1000000000;

// The bundle ID and the pid together give the identifier the decisions carry: "Busy" with pid 10
// becomes org.example.Busy#10.
ApplicationSnapshot snapshot(const QString& name, std::int32_t pid, std::optional<double> cpu, std::uint64_t memory,
                             bool memoryKnown = true)
{
    ApplicationSnapshot s;
    s.pid = pid;
    s.bundleID = "org.example." + name;
    s.name = name;
    s.cpuPercent = cpu;
    s.memory = memory;
    s.memoryKnown = memoryKnown;
    return s;
}

// Alerts on, at the settings' defaults: 80 % CPU, 2 GB, 15 minutes.
AlertPreferences alertsOn()
{
    AlertPreferences p;
    p.enabled = true;
    return p;
}

// Runs passes `step` apart after `t`, and returns every decision.
std::vector<Decision> run(AlertGate& gate, const std::vector<ApplicationSnapshot>& apps,
                          const AlertPreferences& preferences, int passes, Timestamp& t, std::chrono::seconds step = 1s)
{
    // The clock moves before each pass, so on return t is the time of the last pass, and a first
    // call from kT0 observes at kT0 + 1 s.
    std::vector<Decision> all;
    for (int i = 0; i < passes; ++i) {
        t += step;
        for (Decision& d : alertDecisions(gate, apps, preferences, t))
            all.push_back(std::move(d));
    }
    return all;
}

}  // namespace

TEST(AlertDecisions, AlertsOffBuildNothingAndLeaveTheGateAsItWas)
{
    AlertGate gate(3, 900);
    const std::vector<ApplicationSnapshot> apps{snapshot("Busy", 10, 95.0, 3 * kGB)};
    Timestamp t = kT0;
    EXPECT_TRUE(run(gate, apps, alertsOn(), 2, t).empty());
    // Holds a streak of two and a cool-down of 900 seconds, so the comparison below would notice a
    // change to either.
    const AlertGate before = gate;

    AlertPreferences off = alertsOn();
    off.enabled = false;
    // Differs from the gate's 15 minutes on purpose: a cool-down copied over while alerts are off
    // would show as 300 against 900.
    off.cooldownMinutes = 5;
    EXPECT_TRUE(run(gate, apps, off, 5, t).empty());
    EXPECT_EQ(gate, before);

    // The streak of two survived: the next pass with alerts on is the third.
    const auto decisions = run(gate, apps, alertsOn(), 1, t);
    ASSERT_EQ(decisions.size(), 1u);
    // Busy is over both limits, and memory takes precedence over CPU.
    EXPECT_EQ(decisions[0].kind, Kind::memory);
}

TEST(AlertDecisions, ObservationsOfTheSnapshots)
{
    struct Case {
        const char* what;
        ApplicationSnapshot app;
        std::optional<Decision> expected;
    };
    ApplicationSnapshot stopped = snapshot("Stopped", 4, 90.0, 0);
    stopped.isStopped = true;  // paused by someone else: still observed
    // Over both limits, so only its being frozen can explain the silence.
    ApplicationSnapshot frozen = snapshot("Frozen", 5, 90.0, 3 * kGB);
    frozen.isFrozen = true;
    // The unknown-memory case holds 5 GB that must not be used: if it were, the decision would be
    // of the memory kind. The 2.1 GB case lies below 2 GiB (2 147 483 648 bytes), so a threshold
    // read in binary units would miss it.
    const Case cases[] = {
        {"unknown memory is observed as 0 bytes", snapshot("Unknown", 1, 90.0, 5 * kGB, false),
         Decision{"org.example.Unknown#1", "Unknown", Kind::cpu, 90.0, 0}},
        {"2.0 GB is 2 000 000 000 bytes", snapshot("Exact", 2, 1.0, 2 * kGB),
         Decision{"org.example.Exact#2", "Exact", Kind::memory, 1.0, 2 * kGB}},
        {"one byte less is below", snapshot("Below", 3, 1.0, 2 * kGB - 1), std::nullopt},
        {"between 2 GiB and 2 GB is above", snapshot("Binary", 6, 1.0, 2 * kGB + 100000000),
         Decision{"org.example.Binary#6", "Binary", Kind::memory, 1.0, 2 * kGB + 100000000}},
        {"a stopped application is observed", stopped,
         Decision{"org.example.Stopped#4", "Stopped", Kind::cpu, 90.0, 0}},
        {"a frozen one is not", frozen, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new gate and clock for each case, so the third pass is where a decision can first
        // appear.
        AlertGate gate(3, 900);
        Timestamp t = kT0;
        const auto decisions = run(gate, {c.app}, alertsOn(), 3, t);
        if (c.expected) {
            ASSERT_EQ(decisions.size(), 1u) << c.what;
            EXPECT_EQ(decisions[0], *c.expected) << c.what;
        } else {
            EXPECT_TRUE(decisions.empty()) << c.what;
        }
    }
}

TEST(AlertDecisions, MemoryThresholdInDecimalGigabytesTruncated)
{
    // Zero is a valid threshold and differs from having none. 1e10 GB is 10^19 bytes, too large
    // for a signed 64-bit integer but within an unsigned one. 18446744074 GB is just past 2^64,
    // and converting a double out of range to an integer is undefined in C++, so such values have
    // to be turned away before the conversion.
    const std::pair<double, std::optional<std::uint64_t>> cases[] = {
        {2.0, 2000000000},
        {0.5, 500000000},
        {16.0, 16000000000},
        {1.0000000015, 1000000001},  // 1 000 000 001.5 truncated
        {0.0, 0},
        {1e10, 10000000000000000000u},
        {18446744074.0, std::nullopt},  // past 2^64 bytes
        {-0.5, std::nullopt},
        {std::nan(""), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& [gigabytes, bytes] : cases)
        EXPECT_EQ(memoryThresholdBytes(gigabytes), bytes) << gigabytes;
}

TEST(AlertDecisions, AThresholdThatCannotBeConvertedRaisesNoMemoryAlert)
{
    for (const double gigabytes : {std::nan(""), -1.0, 1e20, std::numeric_limits<double>::infinity()}) {
        AlertPreferences p = alertsOn();
        p.memoryThresholdGB = gigabytes;
        AlertGate gate(3, 900);
        Timestamp t = kT0;
        // Both use the largest possible amount of memory, which would reach a threshold clamped to
        // the maximum or wrapped to a small number. Largest must therefore stay silent, and Busy
        // must be reported for CPU, which also shows that a bad memory threshold leaves the CPU
        // alert working.
        const std::vector<ApplicationSnapshot> apps{
            snapshot("Largest", 1, 1.0, std::numeric_limits<std::uint64_t>::max()),
            snapshot("Busy", 2, 90.0, std::numeric_limits<std::uint64_t>::max()),
        };
        const auto decisions = run(gate, apps, p, 3, t);
        ASSERT_EQ(decisions.size(), 1u) << gigabytes;
        EXPECT_EQ(decisions[0].name, "Busy") << gigabytes;
        EXPECT_EQ(decisions[0].kind, Kind::cpu) << gigabytes;
    }
}

TEST(AlertDecisions, TwoApplicationsInOnePassInTheListsOrder)
{
    AlertGate gate(3, 900);
    Timestamp t = kT0;
    // Sorting by name or by pid would put Alpha before Zed, so the expected order can only come
    // from the list.
    const std::vector<ApplicationSnapshot> apps{
        snapshot("Zed", 30, 120.0, 0),
        snapshot("Quiet", 20, 0.0, 0),
        snapshot("Alpha", 10, 0.0, 3 * kGB),
    };
    const auto decisions = run(gate, apps, alertsOn(), 3, t);
    ASSERT_EQ(decisions.size(), 2u);
    EXPECT_EQ(alertNotification(decisions[0], kFormat),
              (AlertNotification{"tarnhalt.alert.org.example.Zed#30", "Zed is using a lot of CPU",
                                 "Zed has stayed around 120% of one processor core."}));
    EXPECT_EQ(alertNotification(decisions[1], kFormat),
              (AlertNotification{"tarnhalt.alert.org.example.Alpha#10", "Alpha is using a lot of memory",
                                 "Alpha is using 3 GB. Pausing it does not release that memory."}));
}

TEST(AlertDecisions, ACooldownChangeTakesEffectAtTheNextPass)
{
    AlertGate gate(3, 900);
    const std::vector<ApplicationSnapshot> apps{snapshot("Busy", 10, 95.0, 0)};
    AlertPreferences p = alertsOn();
    Timestamp t = kT0;
    ASSERT_EQ(run(gate, apps, p, 3, t).size(), 1u);
    const Timestamp reported = t;

    // Still heavy every 5 seconds for six minutes, held back by the 15.
    EXPECT_TRUE(run(gate, apps, p, 72, t, 5s).empty());
    ASSERT_EQ(t, reported + 6min);
    p.cooldownMinutes = 5;
    // At 365 seconds after the report a single pass is enough, because the streak was kept while
    // the gate held back.
    const auto decisions = run(gate, apps, p, 1, t, 5s);
    ASSERT_EQ(decisions.size(), 1u);
    // The preference is in minutes and the gate counts in seconds; the pass itself carried the new
    // value over.
    EXPECT_EQ(gate.cooldown, 300.0);
}

TEST(AlertDecisions, ADecisionWithoutACpuFigureSaysAHighShare)
{
    // Heavy on through the cool-down; the pass where it ends has no CPU
    // figure, as after a pause in sampling, and the streak lets it through.
    AlertGate gate(3, 300);
    AlertPreferences p = alertsOn();
    // Matches the gate's 300 seconds; the preference is what counts, and its default of 15 minutes
    // would hold back the last pass too.
    p.cooldownMinutes = 5;
    Timestamp t = kT0;
    ASSERT_EQ(run(gate, {snapshot("Render", 7, 300.0, 0)}, p, 3, t).size(), 1u);
    // The first alert came at 3 s. The clock jumps to 299 s, so the next three passes are at 300,
    // 301 and 302 s, at most 299 seconds after it: they refill the streak but stay silent. The
    // pass after them, at 303 s, is exactly 300 seconds on.
    t += 296s;
    EXPECT_TRUE(run(gate, {snapshot("Render", 7, 300.0, 0)}, p, 3, t).empty());
    const auto decisions = run(gate, {snapshot("Render", 7, std::nullopt, 0)}, p, 1, t);
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(alertNotification(decisions[0], kFormat).body,
              "Render has stayed around a high share of one processor core.");
}

TEST(AlertNotificationText, TitlesBodiesAndIdentifiers)
{
    struct Case {
        Decision decision;
        AlertNotification expected;
    };
    // The identifier is a fixed prefix and the application's own identifier unchanged, slashes
    // included. 9.96 comes out as 10.0%, with the decimal kept although it rounds up to ten, while
    // 150.4 loses its decimal. A memory text ignores the CPU figure, and a CPU text without one
    // falls back to words.
    const Case cases[] = {
        {{"com.example.Preview#42", "Preview", Kind::memory, 3.0, 2400000000},
         {"tarnhalt.alert.com.example.Preview#42", "Preview is using a lot of memory",
          "Preview is using 2.4 GB. Pausing it does not release that memory."}},
        {{"Worker#7", "Worker", Kind::cpu, 9.96, 0},
         {"tarnhalt.alert.Worker#7", "Worker is using a lot of CPU",
          "Worker has stayed around 10.0% of one processor core."}},
        {{"Worker#7", "Worker", Kind::cpu, 150.4, 0},
         {"tarnhalt.alert.Worker#7", "Worker is using a lot of CPU",
          "Worker has stayed around 150% of one processor core."}},
        {{"Worker#7", "Worker", Kind::cpu, std::nullopt, 0},
         {"tarnhalt.alert.Worker#7", "Worker is using a lot of CPU",
          "Worker has stayed around a high share of one processor core."}},
        {{"/opt/Tools#9", "Tools", Kind::memory, std::nullopt, 999},
         {"tarnhalt.alert./opt/Tools#9", "Tools is using a lot of memory",
          "Tools is using 999 bytes. Pausing it does not release that memory."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(alertNotification(c.decision, kFormat), c.expected) << c.expected.body.toStdString();
}

// Tarnhalt never pauses itself, so it is never the subject of an alert,
// whatever it uses.
TEST(AlertDecisions, TarnhaltItselfIsNeverAlertedAbout)
{
    AlertGate gate(3, 900);
    Timestamp t = kT0;
    // Far over both limits, so it would be reported if it were treated like the editor.
    ApplicationSnapshot self = snapshot("Tarnhalt", 40, 300.0, 9 * kGB);
    self.bundleID = "org.tarnhalt.Tarnhalt";
    self.denial = FreezeDenial::thisApp;
    // Passes 1000 seconds apart outlast the 900-second cool-down, so only the streak limits the
    // editor: it fires at passes 3 and 6.
    const auto decisions = run(gate, {self, snapshot("Editor", 10, 300.0, 0)}, alertsOn(), 6, t, 1000s);
    ASSERT_EQ(decisions.size(), 2u);  // the editor, as often as the gate lets it through
    for (const Decision& d : decisions)
        EXPECT_EQ(d.name, "Editor");
}
