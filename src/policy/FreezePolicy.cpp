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

const QSet<QString>& truncatedEssentialNames()
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const QString& name : essentialProcessNames()) {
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
    case FreezeDenial::essentialSystem: return QStringLiteral("This is an essential macOS process.");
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
    static const QSet<QString> names = makeSet({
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
        // Linux: init, the display servers, the desktop shells and session
        // managers, the message buses, audio, display managers, accessibility.
        "systemd",
        "init",
        "Xorg",
        "Xwayland",
        "Xvfb",
        "gnome-shell",
        "gnome-session-binary",
        "gnome-session",
        "mutter",
        "plasmashell",
        "kwin_x11",
        "kwin_wayland",
        "ksmserver",
        "xfwm4",
        "xfce4-session",
        "xfce4-panel",
        "lxsession",
        "openbox",
        "sway",
        "Hyprland",
        "dbus-daemon",
        "dbus-broker",
        "dbus-broker-launch",
        "pipewire",
        "wireplumber",
        "pulseaudio",
        "gdm",
        "gdm-x-session",
        "gdm-wayland-session",
        "sddm",
        "lightdm",
        "at-spi-bus-launcher",
        "at-spi2-registryd",
        "systemd-logind",
        "polkitd",
    });
    return names;
}

bool isEssentialProcessName(const QString& name)
{
    if (name.isEmpty())
        return false;
    if (essentialProcessNames().contains(name))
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
