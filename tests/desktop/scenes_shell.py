"""Scenes of the program's shell on real desktop hosts: both tray protocols,
a tray that restarts under the program, and a second launch."""

import os
import subprocess
import time

from scenelib import (Failure, click_dbusmenu, contrast, dbusmenu_items, end_tarnhalt, ended, expect, log, name_owner,
                      picture_path, require, tray_manager,
                      require_modules, session_bus, tray_item, wait_for, wait_for_tarnhalt_on_bus)


def start_trayer(s, *options):
    process = s.start(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                       "--SetDockType", "true", "--SetPartialStrut", "false", *options], stderr=subprocess.DEVNULL)
    wait_for("the tray", lambda: s.windows("--class", "trayer"))
    return process


def embedded_icon(s):
    """The icon's geometry once a tray holds it; it reads 0,0 until then."""
    for w in s.windows("--classname", "tarnhalt"):
        g = s.geometry(w)
        if g and (g[0], g[1]) != (0, 0) and g[2] <= 64 and g[3] <= 64 and s.parent(w) != s.root():
            return w, g
    return None


def scene_xembed_tray(s):
    """An XEmbed tray (trayer): a click on the icon opens the panel under
    it; a second click closes it, and so does Escape."""
    require("Xvfb", "xdotool", "xprop", "openbox", "trayer")
    s.start_x()
    s.start_window_manager()
    start_trayer(s)
    tarnhalt = s.start_tarnhalt()

    _, icon = wait_for("the embedded tray icon", lambda: embedded_icon(s))
    centre = (icon[0] + icon[2] // 2, icon[1] + icon[3] // 2)
    log("icon at %s" % (icon,))

    s.click(*centre)
    panel = wait_for("the panel", lambda: s.shown_windows("Tarnhalt"))[0]
    # The window manager places a new window first; the panel then puts
    # itself under the icon. Wait for where it settles, not its first place.
    def inside(g):
        return g if g and g[0] >= 0 and g[0] + g[2] <= 1280 and g[1] + g[3] <= 800 else None
    try:
        g = wait_for("the panel inside the screen", lambda: inside(s.geometry(panel)), timeout=3)
    except Failure:
        g = s.geometry(panel)
        log(s.run(["xwininfo", "-id", str(panel)]).stdout)
    log("panel at %s" % (g,))
    expect(g[1] >= icon[1] + icon[3], "the panel does not hang below the icon")
    expect(g[0] <= centre[0] <= g[0] + g[2], "the panel is not under the icon")
    expect(g[0] >= 0 and g[0] + g[2] <= 1280 and g[1] + g[3] <= 800, "the panel leaves the screen")

    # A second press within the double-click interval is a double click.
    time.sleep(0.5)
    s.click(*centre)
    wait_for("the panel to close on a second click", lambda: not s.shown_windows("Tarnhalt"))

    time.sleep(0.5)
    s.click(*centre)
    panel = wait_for("the panel again", lambda: s.shown_windows("Tarnhalt"))[0]
    wait_for("the panel to take the focus",
             lambda: s.run(["xdotool", "getwindowfocus"]).stdout.strip() == str(panel))
    s.run(["xdotool", "key", "Escape"])
    wait_for("the panel to close on Escape", lambda: not s.shown_windows("Tarnhalt"))

    # Another program takes the focus: the panel goes.
    other = s.start([s.helper, "window"], stdout=subprocess.PIPE, text=True)
    expect(other.stdout.readline().strip() == "ready", "the other program opened no window")
    other_window = wait_for("the other program's window", lambda: s.windows("--classname", "tarnhalt-test"))[0]
    time.sleep(0.5)
    s.click(*centre)
    panel = wait_for("the panel once more", lambda: s.shown_windows("Tarnhalt"))[0]
    wait_for("the panel to take the focus",
             lambda: s.run(["xdotool", "getwindowfocus"]).stdout.strip() == str(panel))
    s.run(["xdotool", "windowactivate", str(other_window)])
    wait_for("the panel to close when another program takes the focus", lambda: not s.shown_windows("Tarnhalt"))
    end_tarnhalt(tarnhalt)


def icon_pixels(s, icon):
    """The embedded icon's pixels as the screen shows them, cut from a shot
    of the whole screen."""
    screen = subprocess.run(["import", "-window", "root", "miff:-"], env=s.env, capture_output=True, timeout=20)
    crop = "%dx%d+%d+%d" % (icon[2], icon[3], icon[0], icon[1])
    raw = subprocess.run(["convert", "miff:-", "-crop", crop, "+repage", "-depth", "8", "rgb:-"], input=screen.stdout,
                         capture_output=True, timeout=20).stdout
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw) - 2, 3)]


def drawn_in(pixels, colour, least=10):
    """Whether at least `least` pixels are the colour, give or take a step."""
    return sum(1 for p in pixels if all(abs(a - b) <= 6 for a, b in zip(p, colour))) >= least


def set_tray_colours(s, manager, colour):
    """Sets the four colours of _NET_SYSTEM_TRAY_COLORS to `colour`, as a tray
    that follows its theme does, or removes them when None."""
    if colour is None:
        s.run(["xprop", "-id", str(manager), "-remove", "_NET_SYSTEM_TRAY_COLORS"])
        return
    value = ",".join(str(c * 257) for c in colour * 4)
    s.run(["xprop", "-id", str(manager), "-f", "_NET_SYSTEM_TRAY_COLORS", "32c", "-set", "_NET_SYSTEM_TRAY_COLORS",
           value])


def scene_xembed_tray_colours(s):
    """On an XEmbed tray the icon is drawn in the colour the tray names on
    its manager window, follows it when the tray changes it, and falls back
    to the palette's text colour when the tray names none; read from the
    pixels of the embedded icon on a light tray."""
    require("Xvfb", "xdotool", "xprop", "openbox", "trayer", "import", "convert")
    s.start_x()
    s.start_window_manager()
    background = (0xf6, 0xf5, 0xf4)
    start_trayer(s, "--transparent", "true", "--alpha", "0", "--tint", "0x%02x%02x%02x" % background)
    manager = wait_for("the tray's manager window", lambda: tray_manager(s.env["DISPLAY"]))
    text = (0x2e, 0x34, 0x36)
    set_tray_colours(s, manager, text)
    tarnhalt = s.start_tarnhalt()
    _, icon = wait_for("the embedded tray icon", lambda: embedded_icon(s))
    log("icon at %s" % (icon,))

    pixels = wait_for("the icon in the tray's text colour", lambda: drawn_in(icon_pixels(s, icon), text) and
                      icon_pixels(s, icon))
    shown = max(set(pixels), key=pixels.count)
    log("tray shows #%02x%02x%02x behind the icon; contrast %.2f:1" % (*shown, contrast(shown, text)))
    expect(all(abs(a - b) <= 6 for a, b in zip(shown, background)), "the tray is not the light colour it was given")
    expect(contrast(shown, text) >= 4.5, "the icon's contrast on the tray is below 4.5:1")
    s.run(["import", "-window", "root", picture_path(s, "xembed-tray-light.png")])

    # The tray changes its colours while the icon shows: the icon follows.
    accent = (0xe0, 0x40, 0x20)
    set_tray_colours(s, manager, accent)
    wait_for("the icon in the tray's new colour", lambda: drawn_in(icon_pixels(s, icon), accent), interval=0.3)

    # The tray names none: the palette's text colour, not the last one named.
    set_tray_colours(s, manager, None)
    wait_for("the icon in the palette's text colour", lambda: not drawn_in(icon_pixels(s, icon), accent, least=1),
             interval=0.3)
    pixels = icon_pixels(s, icon)
    ink = max(set(pixels), key=lambda p: sum(abs(a - b) for a, b in zip(p, shown)))
    log("without tray colours the icon is #%02x%02x%02x, contrast %.2f:1" % (*ink, contrast(shown, ink)))
    expect(contrast(shown, ink) >= 4.5, "the icon in the palette's text colour has a contrast below 4.5:1")
    end_tarnhalt(tarnhalt)


def scene_sni_tray(s):
    """A StatusNotifierItem watcher with a registered host: the item is
    listed under Tarnhalt's unique bus name, Activate opens the panel at the
    pointer, and the menu works over com.canonical.dbusmenu."""
    require("Xvfb", "xdotool", "status-notifier-watcher")
    require_modules("dbus")
    import dbus
    s.start_x()
    bus = session_bus()
    s.start(["status-notifier-watcher"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("the watcher", lambda: name_owner(bus, "org.kde.StatusNotifierWatcher"))
    watcher = bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
    # The watcher registers no host; without one Qt would take XEmbed.
    watcher.RegisterStatusNotifierHost("org.kde.StatusNotifierHost-test",
                                       dbus_interface="org.kde.StatusNotifierWatcher")
    tarnhalt = s.start_tarnhalt()
    wait_for_tarnhalt_on_bus(bus, tarnhalt)
    item_name, unique = wait_for("the item in RegisteredStatusNotifierItems", lambda: tray_item(bus, tarnhalt.pid))
    log("registered as %s" % item_name)
    path = item_name[len(unique):] or "/StatusNotifierItem"
    item = bus.get_object(unique, path)
    tooltip = item.Get("org.kde.StatusNotifierItem", "ToolTip", dbus_interface="org.freedesktop.DBus.Properties")
    expect("Tarnhalt" in (str(tooltip[2]) + str(tooltip[3])), "the item's tooltip does not name Tarnhalt")

    # As a top panel would: the pointer is where the user clicked.
    s.run(["xdotool", "mousemove", "700", "12"])
    item.Activate(dbus.Int32(700), dbus.Int32(12), dbus_interface="org.kde.StatusNotifierItem")
    panel = wait_for("the panel", lambda: s.shown_windows("Tarnhalt"))[0]
    g = wait_for("the panel's geometry", lambda: s.geometry(panel))
    log("panel at %s" % (g,))
    expect(g[0] <= 700 <= g[0] + g[2] and 12 < g[1] <= 24, "the panel is not at the pointer")

    menu = bus.get_object(unique, "/MenuBar")
    items = dbusmenu_items(menu)
    log("menu: %s" % sorted(items))
    for label in ("Open Tarnhalt", "Settings…", "Resume All", "Quit Tarnhalt"):
        expect(label in items, "the menu has no item " + label)
    expect(not items["Resume All"][1].get("enabled", True), "Resume All is enabled with nothing paused")

    click_dbusmenu(menu, items, "Settings…")
    wait_for("the settings window", lambda: s.shown_windows("Tarnhalt Settings"))
    click_dbusmenu(menu, items, "Quit Tarnhalt")
    try:
        status = tarnhalt.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("Quit Tarnhalt did not end the program")
    expect(status == 0, "Tarnhalt ended with status %d" % status)


def scene_second_launch(s):
    """Starting Tarnhalt again shows the running copy's dashboard window and
    ends: whether the second copy finds the lock held or only the bus name
    taken (another data folder). No tray: the first runs in the
    background."""
    require("Xvfb", "xdotool")
    require_modules("dbus")
    import dbus
    s.start_x()
    bus = session_bus()
    first = s.start_tarnhalt("--background")
    wait_for_tarnhalt_on_bus(bus, first)
    expect(not s.shown_windows("Tarnhalt"), "a window opened in the background")

    second = s.start_tarnhalt()
    try:
        status = second.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("the second copy kept running")
    expect(status == 0, "the second copy ended with status %d" % status)
    wait_for("the first copy's dashboard window", lambda: s.shown_windows("Tarnhalt"))
    expect(first.poll() is None, "the first copy ended")

    # A copy with data of its own takes its own lock, finds the name taken
    # and ends without starting: it writes no records.
    other = dict(s.env)
    other["XDG_DATA_HOME"] = os.path.join(s.folder, "other-data")
    third = s.start_tarnhalt(env=other)
    try:
        status = third.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("the third copy kept running")
    expect(status == 0, "the third copy ended with status %d" % status)
    expect(not os.path.exists(os.path.join(other["XDG_DATA_HOME"], "Tarnhalt", "frozen.json")),
           "the third copy wrote records")

    app = bus.get_object("org.tarnhalt.Tarnhalt", "/org/tarnhalt/Tarnhalt")
    app.ActivateAction("settings", dbus.Array([], signature="v"), dbus.Dictionary({}, signature="sv"),
                       dbus_interface="org.freedesktop.Application")
    wait_for("the settings window", lambda: s.shown_windows("Tarnhalt Settings"))
    end_tarnhalt(first)




def scene_tray_restart(s):
    """The XEmbed tray ends and starts again while Tarnhalt runs: the icon
    embeds in the new tray, and a click on it still opens the panel."""
    require("Xvfb", "xdotool", "xwininfo", "openbox", "trayer")
    s.start_x()
    s.start_window_manager()
    tray = start_trayer(s)
    tarnhalt = s.start_tarnhalt()
    first, icon = wait_for("the embedded tray icon", lambda: embedded_icon(s))
    log("icon %#x at %s" % (first, icon))

    tray.terminate()
    ended(tray)
    wait_for("the tray to go", lambda: not s.windows("--class", "trayer"))
    wait_for("the icon to leave the tray", lambda: not embedded_icon(s))
    expect(tarnhalt.poll() is None, "Tarnhalt ended with its tray")

    start_trayer(s)
    again, icon = wait_for("the icon in the new tray", lambda: embedded_icon(s))
    log("icon %#x at %s" % (again, icon))
    s.click(icon[0] + icon[2] // 2, icon[1] + icon[3] // 2)
    wait_for("the panel", lambda: s.shown_windows("Tarnhalt"))
    end_tarnhalt(tarnhalt)


def scene_sni_host_restart(s):
    """The StatusNotifierItem watcher ends and a new one starts, with a
    host, while Tarnhalt runs: Tarnhalt's item registers with the new one."""
    require("Xvfb")
    require_modules("dbus", "gi")
    s.start_x()
    bus = session_bus()

    # A watcher of the scene's own that exports its object before it takes
    # its name, as a panel's does.
    def start_watcher():
        process = s.start(["/usr/bin/python3", s.tools["sni_watcher"]], stdout=subprocess.PIPE, text=True)
        expect(process.stdout.readline().strip() == "ready", "the watcher did not start")
        return process

    def items():
        return [str(i) for i in bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher").Get(
            "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
            dbus_interface="org.freedesktop.DBus.Properties")]

    watcher = start_watcher()
    tarnhalt = s.start_tarnhalt()
    wait_for_tarnhalt_on_bus(bus, tarnhalt)
    log("registered as %s" % wait_for("the item in the first watcher", items))

    watcher.kill()
    ended(watcher)
    wait_for("the watcher to go", lambda: not name_owner(bus, "org.kde.StatusNotifierWatcher"))
    start_watcher()
    log("registered again as %s" % wait_for("the item in the new watcher", items))
    expect(tarnhalt.poll() is None, "Tarnhalt ended with its watcher")
    end_tarnhalt(tarnhalt)
