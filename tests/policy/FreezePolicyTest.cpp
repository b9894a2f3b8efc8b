/*
 * Checks which processes the freeze policy refuses to pause, and which reason wins when several
 * apply. The cases start from an ordinary target, alter a field or two, and pass the result to
 * denial(), which answers with a FreezeDenial, or with nullopt when pausing is allowed. The first
 * test fixes the order of the reasons, the second the messages and name lookups, and the third
 * runs desktop service names through the policy in two fields.
 */
#include "policy/FreezePolicy.h"

#include <gtest/gtest.h>

using namespace tarnhalt;

namespace {

// Serves as both the policy's user and the target's uid, so a target counts as owned until a case
// changes one of them.
constexpr std::uint32_t kMe = 1000;

// The baseline passes every rule when nothing is protected, so a denial comes from what a case
// changed. Pass std::nullopt for a program without a bundle. The values are positional: reordering
// SignalTarget's fields would silently shift them.
SignalTarget app(std::optional<QString> bundleID = QStringLiteral("org.example.Editor"))
{
    return SignalTarget{4242, kMe, "editor", "/opt/editor/editor", std::move(bundleID), false, false};
}

// Works on its own copy, and the default argument is built again at each call, so one case's
// change can't leak into the next.
template <typename F>
SignalTarget with(F change, SignalTarget t = app())
{
    change(t);
    return t;
}

}  // namespace

TEST(FreezePolicy, RulesAndTheirPrecedence)
{
    // The baseline's bundle is protected here, and so is com.apple.finder, which is essential as
    // well and shows which of the two reasons is given.
    const FreezePolicy policy{"org.tarnhalt.Tarnhalt", kMe, {"org.example.Editor", "com.apple.finder"}};
    const FreezePolicy unprotected{"org.tarnhalt.Tarnhalt", kMe, {}};
    using D = std::optional<FreezeDenial>;
    struct Case {
        const char* what;
        // A reference, so the policy must outlive the table. The case with uid 0 binds a
        // temporary, which lives as long as the array because the elements are brace-initialised.
        const FreezePolicy& policy;
        SignalTarget target;
        D expected;
    };
    // Cases that break two rules pin the order: thisApp, essentialSystem, notOwned, userProtected,
    // unverified. For example, a protected app with uid 77 gives notOwned, and a protected app
    // with an empty path gives userProtected.
    const Case cases[] = {
        {"ordinary application", unprotected, app(), std::nullopt},
        {"pid 1", unprotected, with([](auto& t) { t.pid = 1; }), FreezeDenial::thisApp},
        {"self", unprotected, with([](auto& t) {
             // Uid 0 alone would give notOwned; adding it shows that the self check comes first.
             t.isSelf = true;
             t.uid = 0;
         }),
         FreezeDenial::thisApp},
        {"own bundle as another user", unprotected, with([](auto& t) {
             t.bundleID = "org.tarnhalt.Tarnhalt";
             t.uid = 77;
         }),
         FreezeDenial::thisApp},
        {"essential bundle also protected", policy, with([](auto& t) { t.bundleID = "com.apple.finder"; }),
         FreezeDenial::essentialSystem},
        {"linux shell bundle", unprotected, with([](auto& t) { t.bundleID = "org.gnome.Shell"; }),
         FreezeDenial::essentialSystem},
        {"kernel system flag as the user", unprotected, with([](auto& t) { t.isSystem = true; }),
         FreezeDenial::essentialSystem},
        {"essential comm without bundle", unprotected,
         with([](auto& t) { t.comm = "WindowServer"; }, app(std::nullopt)), FreezeDenial::essentialSystem},
        {"linux essential comm", unprotected, with([](auto& t) { t.comm = "gnome-shell"; }),
         FreezeDenial::essentialSystem},
        {"truncated 15-byte comm", unprotected, with([](auto& t) { t.comm = "gnome-session-b"; }),
         FreezeDenial::essentialSystem},
        {"shorter prefix is not truncation", unprotected, with([](auto& t) { t.comm = "gnome-sess"; }), std::nullopt},
        {"own executable named launchd", unprotected, with([](auto& t) { t.executablePath = "/home/u/bin/launchd"; }),
         FreezeDenial::essentialSystem},
        {"essential before ownership", unprotected, with([](auto& t) {
             // Xorg often runs as root, so the user should read that it is essential, not that it
             // belongs to someone else.
             t.comm = "Xorg";
             t.uid = 0;
         }),
         FreezeDenial::essentialSystem},
        {"root process", unprotected, with([](auto& t) { t.uid = 0; }), FreezeDenial::notOwned},
        {"root process when we are root", FreezePolicy{"org.tarnhalt.Tarnhalt", 0, {}},
         with([](auto& t) { t.uid = 0; }), FreezeDenial::notOwned},
        {"other user's protected app", policy, with([](auto& t) { t.uid = 77; }), FreezeDenial::notOwned},
        {"protected", policy, app(), FreezeDenial::userProtected},
        {"no bundle is never protected", policy, app(std::nullopt), std::nullopt},
        {"protection before verification", policy, with([](auto& t) { t.executablePath.clear(); }),
         FreezeDenial::userProtected},
        {"empty path", unprotected, with([](auto& t) { t.executablePath.clear(); }), FreezeDenial::unverified},
        {"empty comm", unprotected, with([](auto& t) { t.comm.clear(); }), FreezeDenial::unverified},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.policy.denial(c.target), c.expected) << c.what;
}

TEST(FreezePolicy, MessagesAndBuiltInLists)
{
    EXPECT_EQ(message(FreezeDenial::thisApp), "Tarnhalt does not pause itself.");
    EXPECT_EQ(message(FreezeDenial::essentialSystem), "This is an essential system process.");
    EXPECT_EQ(message(FreezeDenial::userProtected), "You protected this application.");
    EXPECT_EQ(message(FreezeDenial::notOwned), "Tarnhalt only pauses applications running as you.");
    EXPECT_EQ(message(FreezeDenial::unverified),
              "Tarnhalt could not verify this application, so it will not pause it.");
    // Bundle IDs are matched with case: the same ID with a capital D is not found.
    EXPECT_TRUE(essentialBundleIDs().contains("com.apple.dock"));
    EXPECT_FALSE(essentialBundleIDs().contains("com.apple.Dock"));
    // "at-spi-bus-laun" is at-spi-bus-launcher cut to 15 bytes, so the lookup must accept cut
    // names as well as full ones.
    for (const char* name : {"launchd", "auditd", "systemd", "Xwayland", "plasmashell", "pipewire", "at-spi-bus-laun",
                             "kwin_wayland", "dbus-broker"})
        EXPECT_TRUE(isEssentialProcessName(name)) << name;
    // An empty name must not match as a prefix of a listed one; a target with an empty comm is
    // then denied as unverified, not as essential.
    EXPECT_FALSE(isEssentialProcessName(""));
    EXPECT_FALSE(isEssentialProcessName("firefox"));
}

// The desktop's shared services: pausing one hangs every program that waits
// for it. Each name is tried as the kernel's command name (cut to 15 bytes)
// and as the executable's file name.
TEST(FreezePolicy, DesktopServicesAreEssential)
{
    // With nothing protected and the baseline owned, only the altered name can cause a denial.
    const FreezePolicy policy{"org.tarnhalt.Tarnhalt", kMe, {}};
    struct Case {
        const char* name;
        bool essential;
    };
    const Case cases[] = {
        {"xdg-desktop-portal", true},
        {"xdg-desktop-portal-gnome", true},
        {"xdg-desktop-portal-gtk", true},
        {"xdg-document-portal", true},
        {"xdg-permission-store", true},
        {"gsd-media-keys", true},
        {"gsd-xsettings", true},
        {"gnome-keyring-daemon", true},
        {"evolution-source-registry", true},
        {"evolution-calendar-factory", true},
        {"evolution-addressbook-factory", true},
        {"gvfsd", true},
        {"gvfsd-fuse", true},
        {"gvfs-udisks2-volume-monitor", true},
        {"at-spi-bus-launcher", true},
        {"at-spi2-registryd", true},
        {"ibus-daemon", true},
        {"ibus-engine-simple", true},
        {"fcitx", true},
        {"fcitx5", true},
        {"polkit-gnome-authentication-agent-1", true},
        {"polkit-kde-authentication-agent-1", true},
        {"lxpolkit", true},
        {"xscreensaver", true},
        {"light-locker", true},
        {"i3lock", true},
        {"swaylock", true},
        {"gnome-screensaver", true},
        {"dunst", true},
        {"mako", true},
        {"xfce4-notifyd", true},
        {"notification-daemon", true},
        {"xfce4-panel", true},
        {"wrapper-2.0", true},  // the panel's plugin host
        {"lxqt-panel", true},
        {"trayer", true},
        {"tint2", true},
        {"waybar", true},
        {"polybar", true},
        // Applications and tools with similar names stay freezable.
        {"evolution", false},
        {"gsd", false},
        {"ibus", false},
        {"dunstify", false},
        {"polybar-msg", false},
        {"tint2conf", false},
        {"xdg-open", false},
        {"xdg-desktop-p", false},  // shorter than 15 bytes: not a cut name
        {"xdg-desktop-pox", false},
        {"firefox", false},
    };
    using D = std::optional<FreezeDenial>;
    for (const Case& c : cases) {
        // The explicit D gives both branches a common type; a bare FreezeDenial and std::nullopt
        // have none, and the line would not compile.
        const D expected = c.essential ? D(FreezeDenial::essentialSystem) : std::nullopt;
        // Cuts bytes before decoding, as the kernel does. "xdg-desktop-portal-gtk" becomes
        // "xdg-desktop-por", while "xdg-desktop-pox" is also 15 bytes long but must match nothing.
        const QString name = QString::fromUtf8(QByteArray(c.name).left(15));
        EXPECT_EQ(policy.denial(with([&](auto& t) { t.comm = name; })), expected) << "comm " << c.name;
        // Here comm stays "editor" and the name is uncut, so the verdict rests on the last part of
        // the path.
        EXPECT_EQ(policy.denial(with([&](auto& t) { t.executablePath = QStringLiteral("/usr/libexec/") + c.name; })),
                  expected)
            << "executable " << c.name;
    }
}
