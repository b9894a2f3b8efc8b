/*
 * Checks how application IDs are derived from the names systemd gives to units, first for single
 * names and then for whole cgroup paths. The result is a list of candidates in order of
 * preference, and it is empty when a name tells nothing about an application. Desktop services and
 * sessions must come out empty, or their processes would be taken for an application.
 */
#include "platform/linux/CgroupAppID.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace tarnhalt;

TEST(CgroupAppID, UnitNames)
{
    // Plain dashes divide a name, while \x2d is a dash inside a part:
    // app-gnome-google\x2dchrome-6789.scope loses its number and yields google-chrome. The
    // launcher prefix cannot be told from an ID for certain, so the form with it follows as a
    // second candidate. In a slice name a plain dash marks nesting, so app-gnome-org.foo.slice
    // yields nothing.
    const std::pair<const char*, QStringList> cases[] = {
        {"app-gnome-org.gnome.Terminal-3456.scope", {"org.gnome.Terminal", "gnome-org.gnome.Terminal"}},
        {"app-org.kde.dolphin-a1b2c3d4e5.scope", {"org.kde.dolphin"}},
        {"app-KDE-org.kde.konsole-1234.scope", {"org.kde.konsole", "KDE-org.kde.konsole"}},
        {"app-flatpak-org.mozilla.firefox-12345.scope", {"org.mozilla.firefox", "flatpak-org.mozilla.firefox"}},
        {"flatpak-org.mozilla.firefox-12345.scope", {"org.mozilla.firefox"}},
        {"app-gnome-google\\x2dchrome-6789.scope", {"google-chrome", "gnome-google-chrome"}},
        {"app-gnome-org.gnome.Evolution\\x2dalarm\\x2dnotify-2222.scope",
         {"org.gnome.Evolution-alarm-notify", "gnome-org.gnome.Evolution-alarm-notify"}},
        {"app-org.kde.kdeconnect.daemon@autostart.service", {"org.kde.kdeconnect.daemon"}},
        {"app-gnome-org.gnome.SettingsDaemon.Color@autostart.service",
         {"org.gnome.SettingsDaemon.Color", "gnome-org.gnome.SettingsDaemon.Color"}},
        {"app-firefox.service", {"firefox"}},
        {"apps-org.gnome.Calculator-99.scope", {"org.gnome.Calculator"}},
        {"dbus-:1.2-org.kde.kdeconnect@0.service", {"org.kde.kdeconnect"}},
        {"app-org.gnome.Terminal.slice", {"org.gnome.Terminal"}},
        {"app-gnome\\x2dsession\\x2dmanager.slice", {"gnome-session-manager"}},
        {"snap.firefox.firefox-2a3b4c5d-1111-2222-3333-444455556666.scope", {"firefox_firefox"}},
        {"snap.code.code-1234.scope", {"code_code"}},
        {"session-2.scope", {}},
        {"vte-spawn-2a3b4c5d-1111-2222-3333-444455556666.scope", {}},
        {"dbus.service", {}},
        {"init.scope", {}},
        {"app.slice", {}},
        {"user@1000.service", {}},
        {"app-gnome-org.foo.slice", {}},
        {"org.gnome.Shell@wayland.service", {}},
        {"app--1234.scope", {}},
    };
    for (const auto& [unit, expected] : cases)
        EXPECT_EQ(appIDsFromUnitName(unit), expected) << unit;
}

TEST(CgroupAppID, PathsFromTheDeepestUnitUp)
{
    const QString user = "/user.slice/user-1000.slice/user@1000.service/";
    // gnome-terminal-server.service has no ID, so the slice above it answers. A vte-spawn scope in
    // the same slice ends the search without one, as it holds what was started inside the
    // terminal. The folder "sub" is no unit and is passed over.
    const std::pair<QString, QStringList> cases[] = {
        {user + "app.slice/app-gnome-org.gnome.Terminal-3456.scope",
         {"org.gnome.Terminal", "gnome-org.gnome.Terminal"}},
        {user + "app.slice/app-org.gnome.Terminal.slice/gnome-terminal-server.service", {"org.gnome.Terminal"}},
        {user + "app.slice/app-org.gnome.Terminal.slice/vte-spawn-2a3b.scope", {}},
        {user + "app.slice/app-flatpak-org.gimp.GIMP-77.scope/sub", {"org.gimp.GIMP", "flatpak-org.gimp.GIMP"}},
        {"/user.slice/user-1000.slice/session-2.scope", {}},
        {user + "session.slice/org.gnome.Shell@wayland.service", {}},
        {"/init.scope", {}},
        {"/", {}},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(appIDsFromCgroupPath(path), expected) << path.toStdString();
}
