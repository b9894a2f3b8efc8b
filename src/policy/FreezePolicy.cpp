#include "policy/FreezePolicy.h"

namespace tarnhalt {
namespace {

// Linux keeps a process's command name in a 16-byte buffer with a final zero.
constexpr qsizetype kCommBytes = 15;

QSet<QString> makeSet(std::initializer_list<const char*> names)
{
    QSet<QString> set;
    for (const char* n : names)
        set.insert(QString::fromUtf8(n));
    return set;
}

// The processes a desktop cannot do without, by purpose. A pattern ending in
// "*" is a prefix; every other is a whole name. Each is matched against the
// kernel's command name and against the executable's file name.
//
// - macOS: the system daemons under their macOS names.
// - Session and display: init, the display servers, shells, window managers
//   and session managers. Pausing one freezes the whole screen.
// - Message buses: every desktop program talks through them.
// - Audio: every program that plays or records sound waits on the server.
// - Display managers and login: the greeter and the login session.
// - Portals: sandboxed programs open files, take screenshots and ask for
//   permissions through them; a paused portal hangs every caller.
// - Settings: the settings daemons (gsd-*, xfsettingsd, kded) and the
//   configuration stores (dconf, xfconf) that every program reads.
// - Secrets and accounts: keyrings, agents and the evolution-* factories
//   behind calendars and address books; callers block until they answer.
// - Files: GVfs serves mounts, trash and remote folders to file choosers.
// - Accessibility: the AT-SPI bus and the screen reader.
// - Input methods: a paused IBus or Fcitx swallows every key press.
// - Authentication agents: polkit asks for passwords through them.
// - Screen lockers and idle watchers: pausing one leaves the screen unlocked
//   or locked for good.
// - Notification daemons: every notification, Tarnhalt's own included.
// - Panels and trays: they host Tarnhalt's own icon, the way back to resume.
constexpr const char* kEssentialProcessPatterns[] = {
    // macOS
    "WindowServer",
    "loginwindow",
    "launchd",
    "kernel_task",
    "sysmond",
    "kernelmanagerd",
    "watchdogd",
    "logd",
    "opendirectoryd",
    "securityd",
    "trustd",
    "notifyd",
    "configd",
    "powerd",
    "fseventsd",
    "coreservicesd",
    "distnoted",
    "cfprefsd",
    "UserEventAgent",
    "launchservicesd",
    "runningboardd",
    "syslogd",
    "auditd",
    // Session and display
    "systemd",
    "init",
    "Xorg",
    "Xwayland",
    "Xvfb",
    "gnome-shell",
    "gnome-shell-calendar-server",
    "gnome-session-binary",
    "gnome-session-ctl",
    "gnome-session",
    "mutter",
    "plasmashell",
    "kwin_x11",
    "kwin_wayland",
    "ksmserver",
    "xembedsniproxy",
    "xfwm4",
    "xfce4-session",
    "xfdesktop",
    "lxsession",
    "lxqt-session",
    "cinnamon",
    "cinnamon-session",
    "mate-session",
    "marco",
    "openbox",
    "i3",
    "sway",
    "Hyprland",
    // Message buses
    "dbus-daemon",
    "dbus-broker",
    "dbus-broker-launch",
    // Audio
    "pipewire",
    "pipewire-*",
    "wireplumber",
    "pulseaudio",
    // Display managers and login
    "gdm",
    "gdm-x-session",
    "gdm-wayland-session",
    "sddm",
    "lightdm",
    "systemd-logind",
    // Portals
    "xdg-desktop-portal*",
    "xdg-document-portal",
    "xdg-permission-store",
    // Settings
    "gsd-*",
    "xfsettingsd",
    "xfconfd",
    "kded*",
    "dconf-service",
    // Secrets and accounts
    "gnome-keyring-daemon",
    "kwalletd*",
    "gpg-agent",
    "ssh-agent",
    "goa-daemon",
    "goa-identity-service",
    "evolution-*",
    // Files
    "gvfsd*",
    "gvfs-*",
    // Accessibility
    "at-spi*",
    "orca",
    // Input methods
    "ibus-*",
    "fcitx*",
    // Authentication agents
    "polkit*",
    "lxpolkit",
    "xfce-polkit",
    "lxqt-policykit-agent",
    // Screen lockers and idle watchers
    "xscreensaver",
    "xscreensaver-systemd",
    "light-locker",
    "i3lock",
    "swaylock",
    "gnome-screensaver",
    "xfce4-screensaver",
    "mate-screensaver",
    "cinnamon-screensaver",
    "kscreenlocker_greet",
    "xss-lock",
    "xsecurelock",
    "slock",
    "swayidle",
    "hyprlock",
    "hypridle",
    // Notification daemons
    "dunst",
    "mako",
    "xfce4-notifyd",
    "notification-daemon",
    "mate-notification-daemon",
    "lxqt-notificationd",
    "notify-osd",
    "swaync",
    "fnott",
    // Panels and trays; wrapper-N.0 runs the Xfce panel's external plugins.
    "xfce4-panel",
    "wrapper-1.0",
    "wrapper-2.0",
    "lxqt-panel",
    "lxpanel",
    "mate-panel",
    "budgie-panel",
    "trayer",
    "stalonetray",
    "tint2",
    "waybar",
    "polybar",
    "i3bar",
    "swaybar",
};

const QSet<QString>& truncatedEssentialNames()
{
    static const QSet<QString> names = [] {
        // A prefix longer than the buffer is cut like a name: a command
        // name equal to its first 15 bytes may belong to it.
        QSet<QString> set;
        for (const QStringList& list : {essentialProcessNames().values(), essentialProcessPrefixes()})
            for (const QString& name : list) {
                const QByteArray bytes = name.toUtf8();
                if (bytes.size() > kCommBytes)
                    set.insert(QString::fromUtf8(bytes.left(kCommBytes)));
            }
        return set;
    }();
    return names;
}

}  // namespace

QString message(FreezeDenial denial)
{
    switch (denial) {
    case FreezeDenial::thisApp: return QStringLiteral("Tarnhalt does not pause itself.");
    case FreezeDenial::essentialSystem: return QStringLiteral("This is an essential system process.");
    case FreezeDenial::userProtected: return QStringLiteral("You protected this application.");
    case FreezeDenial::notOwned: return QStringLiteral("Tarnhalt only pauses applications running as you.");
    case FreezeDenial::unverified:
        return QStringLiteral("Tarnhalt could not verify this application, so it will not pause it.");
    }
    return {};
}

const QSet<QString>& essentialBundleIDs()
{
    static const QSet<QString> ids = makeSet({
        "com.apple.finder",
        "com.apple.dock",
        "com.apple.loginwindow",
        "com.apple.WindowServer",
        "com.apple.SystemUIServer",
        "com.apple.controlcenter",
        "com.apple.notificationcenterui",
        "com.apple.Spotlight",
        "com.apple.WindowManager",
        "com.apple.SecurityAgent",
        "com.apple.UserNotificationCenter",
        "com.apple.coreservices.uiagent",
        // Linux desktops: the shells, window managers and session managers.
        "org.gnome.Shell",
        "org.gnome.Shell.Extensions",
        "org.gnome.SettingsDaemon",
        "gnome-shell",
        "org.kde.plasmashell",
        "org.kde.kwin",
        "org.kde.kwin_wayland",
        "org.kde.ksmserver",
        "org.kde.krunner",
        "xfce4-panel",
        "xfce4-session",
        "xfwm4",
        "org.xfce.panel",
        "org.xfce.session",
        "org.xfce.xfwm4",
        "lxsession",
        "lxqt-panel",
        "lxqt-session",
        "sway",
        "Hyprland",
        "openbox",
    });
    return ids;
}

const QSet<QString>& essentialProcessNames()
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char* pattern : kEssentialProcessPatterns)
            if (!QByteArrayView(pattern).endsWith('*'))
                set.insert(QString::fromUtf8(pattern));
        return set;
    }();
    return names;
}

const QStringList& essentialProcessPrefixes()
{
    static const QStringList prefixes = [] {
        QStringList list;
        for (const char* pattern : kEssentialProcessPatterns) {
            const QByteArrayView p(pattern);
            if (p.endsWith('*'))
                list.append(QString::fromUtf8(p.chopped(1)));
        }
        return list;
    }();
    return prefixes;
}

bool isEssentialProcessName(const QString& name)
{
    if (name.isEmpty())
        return false;
    if (essentialProcessNames().contains(name))
        return true;
    for (const QString& prefix : essentialProcessPrefixes())
        if (name.startsWith(prefix))
            return true;
    return name.size() <= kCommBytes && name.toUtf8().size() == kCommBytes && truncatedEssentialNames().contains(name);
}

std::optional<FreezeDenial> FreezePolicy::denial(const SignalTarget& t) const
{
    if (t.pid < 2 || t.isSelf)
        return FreezeDenial::thisApp;
    if (t.bundleID) {
        if (*t.bundleID == ownBundleID)
            return FreezeDenial::thisApp;
        if (essentialBundleIDs().contains(*t.bundleID))
            return FreezeDenial::essentialSystem;
    }
    if (t.isSystem)
        return FreezeDenial::essentialSystem;
    if (isEssentialProcessName(t.comm))
        return FreezeDenial::essentialSystem;
    if (!t.executablePath.isEmpty()) {
        const QString fileName = t.executablePath.mid(t.executablePath.lastIndexOf(u'/') + 1);
        if (isEssentialProcessName(fileName))
            return FreezeDenial::essentialSystem;
    }
    if (t.uid == 0 || t.uid != currentUID)
        return FreezeDenial::notOwned;
    if (t.bundleID && userProtectedBundleIDs.contains(*t.bundleID))
        return FreezeDenial::userProtected;
    if (t.executablePath.isEmpty())
        return FreezeDenial::unverified;
    if (t.comm.isEmpty())
        return FreezeDenial::unverified;
    return std::nullopt;
}

}  // namespace tarnhalt
