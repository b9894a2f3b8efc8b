/*
 * Feeds hand-made samples to a MonitorModel whose notification center is a fake, and checks when
 * alerts are posted. Switching alerts on leaves a permission request in the fake as a callback.
 * The test answers it with true or false, and only then looks at the setting, the posted alerts or
 * the error.
 */
#include "support/ModelFixture.h"

#include <gtest/gtest.h>

using namespace tarnhalt;
using tarnhalt::test::ModelFixture;

namespace {

ApplicationSnapshot heavy(std::int32_t pid, const QString& name, std::uint64_t memory)
{
    ApplicationSnapshot s;
    s.pid = pid;
    s.bundleID = "org.example." + name;
    s.name = name;
    s.memory = memory;
    s.memoryKnown = true;
    s.cpuPercent = 5.0;
    return s;
}

// Each round is one more sample for the model's count, with the same applications and no system
// memory reading.
void applyTimes(MonitorModel& m, const std::vector<ApplicationSnapshot>& apps, int times)
{
    for (int i = 0; i < times; ++i)
        m.apply(SampleBatch{std::nullopt, apps, {}, now()});
}

QStringList titles(const tarnhalt::test::FakeNotificationCenter& center)
{
    QStringList list;
    for (const auto& n : center.posted)
        list.append(n.title);
    return list;
}

}  // namespace

TEST(Alerts, OffPostsNothingHoweverHeavyTheApplications)
{
    ModelFixture f;
    MonitorModel& m = f.make();
    // Five samples are more than the three that bring an alert when alerts are on, so the silence
    // is not for want of samples.
    applyTimes(m, {heavy(100, "Editor", 9'000'000'000)}, 5);
    EXPECT_TRUE(f.notifications.posted.empty());
    EXPECT_TRUE(f.notifications.requests.empty());
}

TEST(Alerts, GrantedAlertsPostAfterThreeSamplesInTheListsOrder)
{
    ModelFixture f;
    f.settings.setMemoryThresholdGB(2.0);
    MonitorModel& m = f.make();
    m.start();
    m.setAlertsEnabled(true);
    ASSERT_EQ(f.notifications.requests.size(), 1u);
    // Plays the desktop's answer: the saved setting is checked after the grant, not after the
    // switch alone.
    f.notifications.requests.front()(true);
    EXPECT_TRUE(f.settings.alertsEnabled());

    // 2.0 GB is 2 000 000 000 bytes: at the threshold counts, a byte less does not.
    const std::vector<ApplicationSnapshot> apps{
        heavy(100, "Editor", 2'000'000'000), heavy(200, "Viewer", 3'000'000'000), heavy(300, "Light", 1'999'999'999)};
    applyTimes(m, apps, 2);
    EXPECT_TRUE(f.notifications.posted.empty());
    // The third sample in a row completes the run for both heavy applications at once.
    applyTimes(m, apps, 1);
    EXPECT_EQ(titles(f.notifications),
              QStringList({"Editor is using a lot of memory", "Viewer is using a lot of memory"}));
    EXPECT_TRUE(f.notifications.posted[0].identifier.startsWith("tarnhalt.alert."));
    // The cool-down holds back a repeat.
    applyTimes(m, apps, 3);
    EXPECT_EQ(f.notifications.posted.size(), 2u);
}

TEST(Alerts, ARefusalShowsTheMessageAndSwitchingOnAgainClearsItAndAsksAgain)
{
    ModelFixture f;
    MonitorModel& m = f.make();
    m.start();
    m.setAlertsEnabled(true);
    ASSERT_EQ(f.notifications.requests.size(), 1u);
    // A refused request leaves the setting off and gives the reason in alertError.
    f.notifications.requests.front()(false);
    EXPECT_FALSE(f.settings.alertsEnabled());
    EXPECT_EQ(m.alertError(), "Notifications are unavailable: no notification service answers on this desktop.");

    m.setAlertsEnabled(true);
    EXPECT_EQ(m.alertError(), std::nullopt);
    // The fake keeps answered requests too, so 2 means that exactly one new one was made.
    EXPECT_EQ(f.notifications.requests.size(), 2u);
    m.openNotificationSettings();
    EXPECT_EQ(f.notifications.settingsOpened, 1);
}
