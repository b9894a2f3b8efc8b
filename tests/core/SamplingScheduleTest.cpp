/*
 * Checks how SamplingSchedule turns the number of open windows and the settings for alerts and
 * refresh into a timer. An open window samples at the refresh interval, alerts alone at a slower
 * minimum, and neither means no timer. Opening a window also brings one early follow-up tick.
 * Ticks arrive as the due signal, which the later tests wait for in the event loop.
 */
#include "core/SamplingSchedule.h"
#include "platform/linux/LinuxPlatform.h"
#include "prefs/AppSettings.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tarnhalt;
using tarnhalt::test::TempDir;

namespace {

// The order of the members matters: each is built from the ones above it, and they are destroyed
// in reverse, so the schedule goes before its settings and the directory goes last.
struct Schedule {
    TempDir dir;
    std::unique_ptr<KeyValueStore> storeFile = makeSettingsStore(dir.file("settings.conf"));
    KeyValueStore& store = *storeFile;
    AppSettings settings{store};
    SamplingSchedule schedule{settings};
};

}  // namespace

TEST(SamplingSchedule, IntervalFollowsWindowsAndAlerts)
{
    struct Case {
        int dashboards, settingsWindows;
        bool alerts;
        qint64 refresh;
        double expected;
    };
    // With alerts alone the interval is at least 2 seconds, so a refresh of 1 gives 2 while 5
    // stays 5. With a window open a refresh of 1 is used as it is. An expected 0 stands for no
    // timer.
    const Case cases[] = {
        {0, 0, false, 2, 0},   {0, 0, true, 1, 2}, {0, 0, true, 5, 5},  {1, 0, false, 1, 1},
        {0, 1, false, 10, 10}, {1, 1, true, 1, 1}, {2, 0, false, 5, 5},
    };
    for (const Case& c : cases) {
        Schedule s;
        s.settings.setAlertsEnabled(c.alerts);
        s.settings.setRefreshSeconds(c.refresh);
        // The cases without a window make no further call on the schedule before the checks.
        s.schedule.reschedule();
        for (int i = 0; i < c.dashboards; ++i)
            s.schedule.dashboardAppeared();
        for (int i = 0; i < c.settingsWindows; ++i)
            s.schedule.settingsAppeared();
        const auto what = ::testing::Message() << c.dashboards << c.settingsWindows << c.alerts << c.refresh;
        EXPECT_EQ(s.schedule.interval(), c.expected) << what;
        EXPECT_EQ(s.schedule.timerInterval(), c.expected) << what;
        EXPECT_EQ(s.schedule.hasTimer(), c.expected > 0) << what;
    }
}

TEST(SamplingSchedule, ClosingEveryWindowFallsBackToTheAlertsRule)
{
    Schedule s;
    s.settings.setAlertsEnabled(true);
    s.settings.setRefreshSeconds(1);
    s.schedule.settingsAppeared();
    s.schedule.dashboardAppeared();
    EXPECT_EQ(s.schedule.timerInterval(), 1);
    s.schedule.dashboardDisappeared();
    EXPECT_EQ(s.schedule.timerInterval(), 1);  // the settings window is still open
    s.schedule.settingsDisappeared();
    EXPECT_EQ(s.schedule.timerInterval(), 2);

    // More disappearances than appearances leave the counts at 0.
    s.schedule.dashboardDisappeared();
    s.schedule.settingsDisappeared();
    EXPECT_EQ(s.schedule.dashboardObservers(), 0);
    EXPECT_EQ(s.schedule.settingsObservers(), 0);
    s.settings.setAlertsEnabled(false);
    // Had the counts gone below 0, this opening would only bring one back up to 0 and start no
    // timer. Alerts are off, so the timer depends on the windows alone.
    s.schedule.dashboardAppeared();
    EXPECT_EQ(s.schedule.timerInterval(), 1);
    s.schedule.dashboardDisappeared();
    EXPECT_FALSE(s.schedule.hasTimer());

    s.schedule.dashboardAppeared();
    s.schedule.stop();
    EXPECT_FALSE(s.schedule.hasTimer());
    // Stopping drops the timer but does not forget the window that is still open.
    EXPECT_EQ(s.schedule.dashboardObservers(), 1);
}

TEST(SamplingSchedule, TheTimerKeepsTicking)
{
    Schedule s;
    s.settings.setRefreshSeconds(1);
    QSignalSpy due(&s.schedule, &SamplingSchedule::due);
    s.schedule.dashboardAppeared();
    EXPECT_TRUE(due.wait(5000));
    EXPECT_TRUE(due.wait(5000));
}

// CPU figures need two samples: each opening brings one more tick half a
// second later, whatever the refresh interval, and closing every window
// (with alerts off) drops it.
TEST(SamplingSchedule, AnOpeningBringsOneFollowUpTick)
{
    Schedule s;
    // The regular tick is 10 seconds away, beyond the 5 second wait below, so the signal that
    // arrives first is the follow-up.
    s.settings.setRefreshSeconds(10);
    QSignalSpy due(&s.schedule, &SamplingSchedule::due);
    QElapsedTimer clock;
    clock.start();
    s.schedule.settingsAppeared();
    EXPECT_TRUE(s.schedule.followUpPending());
    ASSERT_TRUE(due.wait(5000));
    // The margin of 50 ms allows for a timer that fires slightly early.
    EXPECT_GE(clock.elapsed(), SamplingSchedule::kFollowUpMs - 50);
    EXPECT_FALSE(s.schedule.followUpPending());
    EXPECT_FALSE(due.wait(SamplingSchedule::kFollowUpMs * 2));  // once only
    // A change of settings keeps a pending follow-up.
    s.schedule.dashboardAppeared();
    s.schedule.reschedule();
    EXPECT_TRUE(s.schedule.followUpPending());

    due.clear();
    s.schedule.dashboardDisappeared();
    s.schedule.settingsDisappeared();
    EXPECT_FALSE(s.schedule.followUpPending());
    s.schedule.dashboardAppeared();
    // Unlike the closing above, this drops the follow-up while a window is still open.
    s.schedule.stop();
    EXPECT_FALSE(s.schedule.followUpPending());
    EXPECT_FALSE(due.wait(SamplingSchedule::kFollowUpMs * 2));
}
