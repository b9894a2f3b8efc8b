/*
 * Checks a sampling pass over listed applications using made-up process facts: who counts as a
 * helper, how memory and CPU time add up, and when freezing is refused. The fixture holds one
 * application with a main process and a helper, and each test alters those facts before or between
 * passes. A CPU figure takes two passes, the second being given the baseline that the first
 * returned and a later time. Times are passed in as arguments, so nothing has to wait.
 */
#include "process/SamplingPass.h"
#include "support/FakeProcessFacts.h"

#include <gtest/gtest.h>

#include <set>

using namespace tarnhalt;
using namespace std::chrono_literals;
using tarnhalt::test::FakeProcessFacts;

namespace {

const QString kBundle = QStringLiteral("/opt/App");
// A fixed starting point; later passes add to it.
const Timestamp kT0 = Timestamp(1700000000s);

// Stands for a system whose memory figures cannot be read, so the batch's own memory stays absent
// while each application is still measured.
class NoMemory : public SystemMemorySource {
public:
    std::optional<MemoryStats> read() const override { return std::nullopt; }
};

// One application at pid 10 with a helper at pid 11. The seed's pid and bundle path must agree
// with the facts added in the constructor, or nothing is found to measure.
struct PassFixture {
    FakeProcessFacts facts;
    NoMemory memory;
    FreezePolicy policy{"org.tarnhalt.Tarnhalt", 1000, {}};
    std::vector<AppSeed> seeds{{10, QStringLiteral("org.example.App"), QStringLiteral("App"), kBundle}};

    PassFixture()
    {
        facts.add(10, 1, kBundle + "/app");
        facts.add(11, 10, kBundle + "/helper");
        // Memory first, then CPU time.
        facts.usages[10] = {1000, 0};
        facts.usages[11] = {500, 0};
    }
    // Leaves out the census, so the pass finds the candidates by itself. Facts changed between two
    // calls are seen by the second.
    SampleBatch pass(const CPUBaseline& baseline, Timestamp at)
    {
        return captureSample(seeds, baseline, policy, at, facts, memory);
    }
};

constexpr std::uint64_t kSecond = 1000000000ULL;  // CPU units are nanoseconds here

}  // namespace

TEST(CaptureSample, MeasuresMemoryHelpersAndDenial)
{
    PassFixture f;
    const SampleBatch b = f.pass({}, kT0);
    ASSERT_EQ(b.applications.size(), 1u);
    const ApplicationSnapshot& s = b.applications[0];
    // 1000 of the main process plus 500 of the helper.
    EXPECT_EQ(s.memory, 1500u);
    EXPECT_TRUE(s.memoryKnown);
    EXPECT_FALSE(s.cpuPercent);  // first pass: empty baseline
    // The fake gives a process the start second 100 plus its pid, hence 110 here and 111 for the
    // helper.
    EXPECT_EQ(s.main, (ProcessIdentity{10, 110, 0, kBundle + "/app"}));
    EXPECT_EQ(s.helpers, (std::vector<ProcessIdentity>{{11, 111, 0, kBundle + "/helper"}}));
    EXPECT_FALSE(s.denial);
    EXPECT_FALSE(s.isStopped);
    EXPECT_FALSE(s.isFrozen);
    EXPECT_FALSE(s.record);
    EXPECT_EQ(s.id(), "org.example.App#10");
    EXPECT_EQ(b.baseline.takenAt, kT0);
    EXPECT_EQ(b.sampledAt, kT0);
    // One entry for each measured process, the main one and its helper.
    EXPECT_EQ(b.baseline.ticks.size(), 2);
    EXPECT_FALSE(b.memory);
}

TEST(CaptureSample, DegradesWhatCannotBeRead)
{
    PassFixture f;
    f.facts.paths.remove(10);  // main path unreadable
    f.facts.paths.remove(11);  // helper path unreadable: not a helper at all
    f.facts.usages.clear();    // nothing measurable
    f.facts.processes[10].status = kStatusStopped;
    // No process has pid 77, and this seed has neither bundle ID nor bundle path.
    f.seeds.push_back({77, std::nullopt, QStringLiteral("Gone"), std::nullopt});
    const SampleBatch b = f.pass({}, kT0);
    const ApplicationSnapshot& s = b.applications[0];
    EXPECT_FALSE(s.main);
    EXPECT_TRUE(s.helpers.empty());
    // Tells "unknown" apart from a real zero, as the memory figure is 0 in both.
    EXPECT_FALSE(s.memoryKnown);
    EXPECT_EQ(s.memory, 0u);
    EXPECT_EQ(s.denial, FreezeDenial::unverified);
    // The state comes from the process record, which is still readable although the path is not.
    EXPECT_TRUE(s.isStopped);

    const ApplicationSnapshot& gone = b.applications[1];
    // Comparing the whole snapshot covers every field. An application whose process is gone stays
    // in the list, with nothing known about it.
    EXPECT_EQ(gone, (ApplicationSnapshot{77,
                                         std::nullopt,
                                         "Gone",
                                         std::nullopt,
                                         0,
                                         false,
                                         std::nullopt,
                                         false,
                                         false,
                                         FreezeDenial::unverified,
                                         std::nullopt,
                                         {},
                                         std::nullopt}));
    // Without a bundle ID the name takes its place in front of the pid.
    EXPECT_EQ(gone.id(), "Gone#77");
}

TEST(CaptureSample, OwnEntryIsMeasuredAndRefused)
{
    PassFixture f;
    f.facts.self = 10;
    EXPECT_EQ(f.pass({}, kT0).applications[0].denial, FreezeDenial::thisApp);
    // Moves this program to another pid, so the refusal below can rest only on the bundle ID.
    f.facts.self = 5;
    f.seeds[0].bundleID = "org.tarnhalt.Tarnhalt";
    const auto s = f.pass({}, kT0).applications[0];
    EXPECT_EQ(s.denial, FreezeDenial::thisApp);
    EXPECT_TRUE(s.memoryKnown);
}

TEST(CaptureSample, CPUPercentAgainstThePreviousPass)
{
    struct Case {
        const char* what;
        std::chrono::microseconds elapsed;
        std::uint64_t mainUsed, helperUsed;
        // Empty means no figure could be given, which is not the same as 0.0 for an idle
        // application.
        std::optional<double> expected;
    };
    // The figure is the CPU time used by both processes divided by the time elapsed: 2 s plus 0.5
    // s within 1 s gives 250, so it is not capped at 100. An interval of 50 ms gives nothing while
    // 51 ms does, and 15 s still counts while 20 s does not.
    const Case cases[] = {
        {"half a core", 1s, kSecond / 2, 0, 50.0},
        {"several cores", 1s, 2 * kSecond, kSecond / 2, 250.0},
        {"idle is zero, not absent", 1s, 0, 0, 0.0},
        {"0.05 s is too soon", 50ms, kSecond / 100, 0, std::nullopt},
        {"just over 0.05 s", 51ms, 0, 0, 0.0},
        {"15 s is still open", 15s, 15 * kSecond, 0, 100.0},
        {"20 s is too late", 20s, kSecond, 0, std::nullopt},
        {"clock went back", -1s, kSecond, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        PassFixture f;
        // Starting above zero makes sure that the difference between passes is used and not the
        // total.
        f.facts.usages[10].cpuTime = 5 * kSecond;
        f.facts.usages[11].cpuTime = 7 * kSecond;
        const SampleBatch first = f.pass({}, kT0);
        f.facts.usages[10].cpuTime += c.mainUsed;
        f.facts.usages[11].cpuTime += c.helperUsed;
        const SampleBatch second = f.pass(first.baseline, kT0 + c.elapsed);
        EXPECT_EQ(second.applications[0].cpuPercent, c.expected) << c.what;
        // Fresh ticks are recorded either way, so the next pass has a baseline.
        EXPECT_EQ(second.baseline.ticks.size(), 2) << c.what;
        // No CPU time is used after the second pass, so this one must give exactly 0, even where
        // the second had no figure.
        const SampleBatch third = f.pass(second.baseline, kT0 + c.elapsed + 1s);
        EXPECT_EQ(third.applications[0].cpuPercent, 0.0) << c.what;
    }
}

TEST(CaptureSample, NoFigureFromStaleOrBackwardTicks)
{
    PassFixture f;
    f.facts.usages[10].cpuTime = 5 * kSecond;
    f.facts.usages[11].cpuTime = 5 * kSecond;
    const SampleBatch first = f.pass({}, kT0);

    f.facts.usages[10].cpuTime = 4 * kSecond;  // went backwards
    // The start time is part of a process's key, so the old ticks of pid 11 do not apply to the
    // new process.
    f.facts.processes[11].startSeconds += 1;   // pid 11 reused by a new process
    f.facts.usages[11].cpuTime = 6 * kSecond;
    const SampleBatch second = f.pass(first.baseline, kT0 + 1s);
    // Neither process has a usable difference, so the figure is absent and not zero.
    EXPECT_FALSE(second.applications[0].cpuPercent);

    // With the main process measured normally and the helper new, only the
    // main process counts.
    f.facts.usages[10].cpuTime = 4 * kSecond + kSecond / 4;
    const SampleBatch third = f.pass(second.baseline, kT0 + 2s);
    // The main process went from 4 s to 4.25 s within one second. Pid 11 stands at 6 s in both
    // passes and adds nothing.
    EXPECT_EQ(third.applications[0].cpuPercent, 25.0);
}

// The census only names candidates: who is a helper is decided on facts read
// in the pass, and nothing outside the listed applications is read at all.
TEST(CaptureSample, ReadsOnlyCandidatesAndDecidesOnFreshFacts)
{
    PassFixture f;
    f.facts.add(12, 1, kBundle + "/helper");                       // listed under 10, since handed to init
    f.facts.add(13, 10, kBundle + "/helper", 2000);                // another user's
    f.facts.add(14, 11, kBundle + "/helper");                      // a helper's helper
    f.facts.add(15, 10, QStringLiteral("/usr/bin/other"));         // a new process under a listed pid
    f.facts.add(16, 10, kBundle + "/helper").flags = kFlagSystem;  // a kernel thread
    for (std::int32_t pid = 100; pid < 200; ++pid)
        f.facts.add(pid, 1, QStringLiteral("/usr/bin/unrelated"));
    f.facts.usages[14] = {250, 0};
    // Pairs of pid and parent as they were listed earlier. Pid 12 still appears under 10 here,
    // although its fresh facts name 1 as the parent.
    ProcessCensus census{{10, 1}, {11, 10}, {12, 10}, {13, 10}, {14, 11}, {15, 10}, {16, 10}};
    for (std::int32_t pid = 100; pid < 200; ++pid)
        census.push_back({pid, 1});

    // A multiset keeps repeats, so a process read twice would show up in the comparison.
    std::multiset<std::int32_t> read;
    f.facts.onRead = [&](std::int32_t pid) { read.insert(pid); };
    const SampleBatch b = captureSample(f.seeds, census, {}, f.policy, kT0, f.facts, f.memory);
    const ApplicationSnapshot& s = b.applications.at(0);
    EXPECT_EQ(s.helpers,
              (std::vector<ProcessIdentity>{{11, 111, 0, kBundle + "/helper"}, {14, 114, 0, kBundle + "/helper"}}));
    // 1000 + 500 + 250, the last from pid 14, the helper's helper.
    EXPECT_EQ(s.memory, 1750u);
    // Each candidate of the user's once; the other user's process and every
    // process below no member not at all.
    EXPECT_EQ(read, (std::multiset<std::int32_t>{10, 11, 12, 14, 15, 16}));

    // Without a census the pass finds the same.
    f.facts.onRead = nullptr;
    EXPECT_EQ(f.pass({}, kT0).applications.at(0).helpers, s.helpers);
}
