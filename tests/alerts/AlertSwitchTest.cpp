/*
 * Checks how switching alerts on and off interacts with a notification service that answers later.
 * Switching on only sends a request; the answer then either enables the setting, renews the gate
 * and starts sampling, or leaves a message. Switching off acts at once and makes a pending answer
 * void. The fixture keeps the callbacks, so a test decides when, in which order and whether an
 * answer arrives.
 */
#include "alerts/AlertSwitch.h"
#include "platform/linux/LinuxPlatform.h"
#include "prefs/AppSettings.h"
#include "support/FakeNotificationCenter.h"
#include "support/TempDir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tarnhalt;
using namespace tarnhalt::test;
using namespace std::chrono_literals;

namespace {

// A switch over real settings in a temporary folder, a gate that has seen
// something, and a log of what it asks of the sampling cycle.
struct SwitchFixture {
    // The order of the members matters: the settings refer to the store and the switch to the
    // settings, the center and the gate. Destruction runs backwards, so the switch goes first and
    // the folder last.
    TempDir dir;
    std::unique_ptr<KeyValueStore> storeFile = makeSettingsStore(dir.file("settings.conf"));
    KeyValueStore& store = *storeFile;
    AppSettings settings{store};
    FakeNotificationCenter center;
    AlertGate gate{3, 900};
    // Held by pointer so that a test can destroy the switch while a request is still open.
    std::unique_ptr<AlertSwitch> alerts = std::make_unique<AlertSwitch>(settings, center, gate);
    QStringList cycle;

    SwitchFixture()
    {
        // Differs from the gate's 900 seconds, so a renewed gate can be told from the old one by
        // its cool-down.
        settings.setCooldownMinutes(30);
        gate.lastFired.insert("org.example.Busy#10", Timestamp(1700000000s));
        gate.evaluate({{"org.example.Busy#10", "Busy", 99.0, 0, false}}, Timestamp(1700000001s), 80, 1000);
        alerts->reschedule = [this] { cycle << "reschedule"; };
        alerts->sampleNow = [this] { cycle << "sampleNow"; };
    }

    // Answers the latest request. Answered callbacks stay in the list, so its size counts all
    // requests so far.
    void answer(bool granted)
    {
        ASSERT_FALSE(center.requests.empty());
        center.requests.back()(granted);
    }
};

}  // namespace

TEST(AlertSwitch, RefusalLeavesAlertsOffWithTheMessageUntilTheSwitchIsUsedAgain)
{
    SwitchFixture f;
    QSignalSpy errors(f.alerts.get(), &AlertSwitch::errorChanged);
    const AlertGate before = f.gate;

    f.alerts->set(true);
    ASSERT_EQ(f.center.requests.size(), 1u);
    EXPECT_FALSE(f.settings.alertsEnabled());  // not before the answer
    f.answer(false);
    EXPECT_EQ(f.alerts->error(), "Notifications are unavailable: no notification service answers on this desktop.");
    EXPECT_FALSE(f.settings.alertsEnabled());
    // Just one signal so far: switching on with no message to clear did not emit any.
    EXPECT_EQ(errors.size(), 1);

    // On again: the message goes at once and the service is asked again.
    f.alerts->set(true);
    EXPECT_EQ(f.alerts->error(), std::nullopt);
    EXPECT_EQ(errors.size(), 2);
    ASSERT_EQ(f.center.requests.size(), 2u);
    f.answer(false);
    EXPECT_EQ(f.alerts->error(), kAlertsRefusedMessage);
    EXPECT_EQ(errors.size(), 3);

    // A refusal touches neither the sampling cycle nor what the gate remembers.
    EXPECT_TRUE(f.cycle.isEmpty());
    EXPECT_EQ(f.gate, before);
}

TEST(AlertSwitch, GrantTurnsAlertsOnWithAFreshGateAndSamplesAtOnce)
{
    SwitchFixture f;
    f.alerts->set(true);
    f.answer(false);
    f.alerts->set(true);
    f.answer(true);
    EXPECT_TRUE(f.settings.alertsEnabled());
    EXPECT_EQ(f.alerts->error(), std::nullopt);
    // No streaks, no past firings, and the 30 minutes from the settings as 1800 seconds.
    EXPECT_EQ(f.gate, AlertGate(3, 1800.0));
    // The order counts: the new schedule is asked for before the immediate sample.
    EXPECT_EQ(f.cycle, (QStringList{"reschedule", "sampleNow"}));
}

TEST(AlertSwitch, OffClearsTheMessageKeepsTheGateAndOutranksALateAnswer)
{
    SwitchFixture f;
    f.alerts->set(true);
    f.answer(false);
    const AlertGate before = f.gate;

    f.alerts->set(true);
    f.alerts->set(false);
    EXPECT_EQ(f.alerts->error(), std::nullopt);
    // Switching off reschedules even though the grant had not arrived and the setting was still
    // off.
    EXPECT_EQ(f.cycle, QStringList{"reschedule"});
    // The user switched off before the service answered: they stay off.
    f.answer(true);
    EXPECT_FALSE(f.settings.alertsEnabled());
    EXPECT_EQ(f.gate, before);
    EXPECT_EQ(f.cycle, QStringList{"reschedule"});

    // Of two requests only the later one counts.
    f.alerts->set(true);
    f.alerts->set(true);
    ASSERT_EQ(f.center.requests.size(), 4u);
    // Index 2 is the earlier of the two new requests. Its refusal is outdated and must not leave a
    // message while the later one is open.
    f.center.requests[2](false);
    EXPECT_EQ(f.alerts->error(), std::nullopt);
    f.center.requests[3](true);
    EXPECT_TRUE(f.settings.alertsEnabled());
}

TEST(AlertSwitch, AnAnswerAfterTheSwitchIsGoneIsDropped)
{
    SwitchFixture f;
    f.alerts->set(true);
    // The center still holds the callback, so it runs after the switch is destroyed and must
    // change nothing, even though the answer is a grant.
    f.alerts.reset();
    f.answer(true);
    EXPECT_FALSE(f.settings.alertsEnabled());
    EXPECT_TRUE(f.cycle.isEmpty());
}
