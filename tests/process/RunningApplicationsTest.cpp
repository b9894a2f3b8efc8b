/*
 * Checks which running applications are offered to the user and how they become seeds. The first
 * test puts single listings to isListable; the second runs listRunningApplications over an
 * in-memory workspace and looks at filtering, order and names together.
 */
#include "process/RunningApplications.h"

#include <gtest/gtest.h>

using namespace tarnhalt;

namespace {

const QString kOwn = QStringLiteral("org.tarnhalt.Tarnhalt");

// Hands out a copy of apps, so a test fills the list before it asks for the seeds.
class ListWorkspace : public Workspace {
public:
    std::vector<ListedApp> apps;
    std::vector<ListedApp> runningApplications() override { return apps; }
};

// The defaults describe a listing with a bundle path and an ordinary process ID, so a case states
// only what it varies.
ListedApp listed(std::optional<QString> bundleID, ActivationKind activation,
                 std::optional<QString> bundlePath = QStringLiteral("/opt/App"), std::int32_t pid = 500)
{
    return ListedApp{pid, std::move(bundleID), QStringLiteral("App"), std::move(bundlePath), activation, false};
}

}  // namespace

TEST(RunningApplications, IsListable)
{
    using A = ActivationKind;
    struct Case {
        const char* what;
        ListedApp app;
        bool expected;
    };
    ListedApp terminated = listed("org.example.App", A::regular);
    terminated.isTerminated = true;
    // Regular applications pass even without a bundle ID, and the policy "other" passes just for
    // this program, the Finder and the Dock. An accessory needs a bundle path outside /System/.
    const Case cases[] = {
        {"regular", listed("org.example.App", A::regular), true},
        {"pid 1", listed("org.example.App", A::regular, "/opt/App", 1), false},
        {"terminated", terminated, false},
        {"other policy", listed("org.example.App", A::other), false},
        {"this program, other policy", listed(kOwn, A::other), true},
        {"finder, other policy", listed("com.apple.finder", A::other), true},
        {"dock, other policy", listed("com.apple.dock", A::other), true},
        {"accessory in user folder", listed("org.example.Tray", A::accessory, "/home/u/Apps/Tray"), true},
        {"accessory under /System/", listed("org.example.Tray", A::accessory, "/System/Library/Tray"), false},
        {"accessory without bundle", listed("org.example.Tray", A::accessory, std::nullopt), false},
        {"regular without bundle id", listed(std::nullopt, A::regular), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isListable(c.app, kOwn), c.expected) << c.what;
}

TEST(RunningApplications, SeedsKeepOrderAndFallBackForNames)
{
    ListWorkspace ws;
    ListedApp blank = listed("org.example.Blank", ActivationKind::regular, std::nullopt, 600);
    // A name of nothing but white space counts as missing, so the bundle ID takes its place.
    blank.name = QStringLiteral(" \n\t ");
    ListedApp nameless = listed(std::nullopt, ActivationKind::regular, std::nullopt, 700);
    // With neither name nor bundle ID, the fixed word "Application" is left.
    nameless.name = std::nullopt;
    ListedApp padded = listed("org.example.Padded", ActivationKind::regular, "/opt/P", 800);
    padded.name = QStringLiteral("  Padded App\n");
    // The unlistable entry sits in the middle, so dropping it must not disturb the order of the
    // others.
    ws.apps = {padded, listed("org.example.Hidden", ActivationKind::other), blank, nameless};
    const auto seeds = listRunningApplications(kOwn, ws);
    ASSERT_EQ(seeds.size(), 3u);
    // The name loses its surrounding white space; process ID, bundle ID and path come through
    // unchanged.
    EXPECT_EQ(seeds[0], (AppSeed{800, QStringLiteral("org.example.Padded"), "Padded App", QStringLiteral("/opt/P")}));
    EXPECT_EQ(seeds[1].name, "org.example.Blank");
    EXPECT_EQ(seeds[2].name, "Application");
}
