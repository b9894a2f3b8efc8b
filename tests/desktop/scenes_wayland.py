"""Scenes on headless Wayland compositors, with no X display at all: sway
with waybar's tray, and weston, which has no tray. Tarnhalt starts with
QT_QPA_PLATFORM unset, as a user's session starts it, and has to pick the
Wayland platform itself. These scenes run on a session bus that activates
no service (session-noactivation.conf): waybar would otherwise have the
portals started, which the scene could not end."""

import glob
import json
import os
import signal
import subprocess
import time

from scenelib import (Failure, Ui, click_dbusmenu, dbusmenu_items, end_tarnhalt, ended, expect, log, log_of,
                      picture_path, require, require_modules, session_bus, tray_item, wait_for,
                      wait_for_tarnhalt_on_bus)

APP_ID = "org.tarnhalt.Tarnhalt"
SWAY_CONFIG = """xwayland disable
output HEADLESS-1 resolution 1280x800 position 0 0
default_border normal
font pango:DejaVu Sans 10
"""
WAYBAR_CONFIG = {"layer": "top", "position": "top", "height": 30, "modules-right": ["tray"],
                 "tray": {"icon-size": 22, "spacing": 8}}
WAYBAR_STYLE = "window#waybar { background: #334455; }\n"
WESTON_CONFIG = "[core]\nidle-time=0\n[shell]\npanel-position=none\nbackground-color=0xff202830\nlocking=false\n"


def wayland_session(s):
    """A Wayland session and nothing of X: the program chooses its platform."""
    s.env.pop("DISPLAY", None)
    s.env.pop("QT_QPA_PLATFORM", None)
    s.env["XDG_SESSION_TYPE"] = "wayland"
    # No EGL vendor: Qt's Wayland platform loads Mesa's EGL at start, which
    # finds no GPU here, and at exit the unloaded driver leaves a leak that
    # the sanitizer run can neither name nor suppress. Tarnhalt's widgets
    # draw into shared memory and never use EGL.
    s.env["__EGL_VENDOR_LIBRARY_FILENAMES"] = os.devnull


def write(s, name, text):
    path = os.path.join(s.folder, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def wayland_socket(s):
    found = [p for p in glob.glob(os.path.join(s.env["XDG_RUNTIME_DIR"], "wayland-*")) if not p.endswith(".lock")]
    return os.path.basename(found[0]) if found else None


class Sway:
    """Sway on its headless backend. Its configuration starts nothing
    itself (no bar, no background, no exec): sway would double-fork such
    programs away from the scene. It lists every window with its pid."""

    def __init__(self, s):
        require("sway", "swaymsg")
        self.s = s
        wayland_session(s)
        config = write(s, "sway.conf", SWAY_CONFIG)
        env = dict(s.env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        with open(os.path.join(s.folder, "sway.log"), "w") as out:
            self.process = s.start(["sway", "-c", config], env=env, stdout=out, stderr=subprocess.STDOUT)
        s.env["WAYLAND_DISPLAY"] = wait_for("sway's Wayland socket", lambda: self.alive() and wayland_socket(s))
        s.env["SWAYSOCK"] = wait_for("sway's IPC socket", lambda: self.alive() and (glob.glob(
            os.path.join(s.env["XDG_RUNTIME_DIR"], "sway-ipc.*.%d.sock" % self.process.pid)) or [None])[0])
        wait_for("sway to answer", lambda: s.run(["swaymsg", "-t", "get_version"]).returncode == 0)

    def alive(self):
        if self.process.poll() is not None:
            raise Failure("sway ended with status %d" % self.process.returncode)
        return True

    def start_bar(self, bus):
        """Waybar with its tray, which is the StatusNotifierWatcher and its host."""
        require("waybar")
        config = write(self.s, "waybar.json", json.dumps(WAYBAR_CONFIG))
        style = write(self.s, "waybar.css", WAYBAR_STYLE)
        with open(os.path.join(self.s.folder, "waybar.log"), "w") as out:
            bar = self.s.start(["waybar", "-c", config, "-s", style], env=dict(self.s.env, NO_AT_BRIDGE="1"),
                               stdout=out, stderr=subprocess.STDOUT)

        def host():
            if bar.poll() is not None:
                raise Failure("waybar ended with status %d" % bar.returncode)
            try:
                return bool(bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher").Get(
                    "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered",
                    dbus_interface="org.freedesktop.DBus.Properties"))
            except Exception:
                return False
        # Qt decides once, at start, whether there is a tray: Tarnhalt may
        # only start once the host is there.
        wait_for("waybar's tray host", host)
        return bar

    def windows(self, name=None):
        """Every toplevel sway manages, as its tree describes it."""
        result = self.s.run(["swaymsg", "-t", "get_tree"])
        expect(result.returncode == 0, "swaymsg get_tree failed: %s" % result.stderr)
        found = []

        def walk(node):
            if node.get("pid") and node.get("type") in ("con", "floating_con"):
                if name is None or node.get("name") == name:
                    found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(result.stdout))
        return found

    def dashboards(self, tarnhalt):
        return [w for w in self.windows("Tarnhalt") if w["pid"] == tarnhalt.pid]

    def focused(self, tarnhalt, name):
        return any(w["focused"] for w in self.windows(name) if w["pid"] == tarnhalt.pid)


def settle():
    """A moment for a window that should not come, to come all the same."""
    time.sleep(0.5)


def start_bus(s):
    """Another session bus that activates nothing; its address."""
    config = os.path.join(s.folder, "..", "session-noactivation.conf")
    daemon = s.start(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"],
                     stdout=subprocess.PIPE, text=True)
    address = daemon.stdout.readline().strip()
    expect(address, "the second bus did not start")
    return address


def scene_wayland_sway_tray(s):
    """Sway with waybar's tray: Tarnhalt, started with no platform named
    and no X display, is a native Wayland client. Its item registers;
    Activate shows one dashboard window, and activating again (the item, the
    menu's "Open Tarnhalt", a second start) brings the same window forward,
    also from behind the settings window; Escape closes it. A real
    application listed by its desktop entry is frozen over AT-SPI, and
    SIGTERM resumes it. The bar and the window are photographed."""
    require("grim", "wtype", "/usr/libexec/at-spi-bus-launcher")
    require_modules("dbus", "gi", "pyatspi")
    import dbus
    bus = session_bus()
    s.start_accessibility(bus)
    app = s.add_application("Editor")
    sway = Sway(s)
    sway.start_bar(bus)
    tarnhalt = s.launch_tarnhalt(window=False)
    wait_for_tarnhalt_on_bus(bus, tarnhalt)
    entry, unique = wait_for("Tarnhalt's item in the tray", lambda: tray_item(bus, tarnhalt.pid))
    log("registered as %s" % entry)
    item = bus.get_object(unique, entry[len(unique):] or "/StatusNotifierItem")
    ui = Ui(tarnhalt)

    def in_front(name, why):
        # As sway and as Tarnhalt see it: sway hands the focus over before
        # the program has read that it has it.
        def active():
            return any(w.getState().contains(ui.pyatspi.STATE_ACTIVE) for w in ui.windows(name=name))
        ui.wait("the window \"%s\" in front (%s)" % (name, why), lambda: sway.focused(tarnhalt, name) and active())

    def one_dashboard(why):
        """The one dashboard window, in front; fails on several."""
        try:
            in_front("Tarnhalt", why)
        except Failure:
            log("sway: %s" % [(w["name"], w["id"], w["focused"], w["visible"], w.get("urgent"))
                              for w in sway.windows()])
            log("AT-SPI: %s" % [(w.name, w.getState().getStates()) for w in ui.windows()])
            raise
        windows = sway.dashboards(tarnhalt)
        expect(len(windows) == 1, "%s: %d dashboard windows" % (why, len(windows)))
        return windows[0]

    def activate():
        # A method call waits for its reply; Qt has been seen to drop
        # Activate calls that expect none.
        item.Activate(dbus.Int32(0), dbus.Int32(0), dbus_interface="org.kde.StatusNotifierItem")

    activate()
    window = one_dashboard("after Activate")
    log("dashboard: shell %s, rect %s" % (window["shell"], window["rect"]))
    expect(window["shell"] == "xdg_shell" and window.get("app_id") == APP_ID,
           "the dashboard is no native Wayland window of %s" % APP_ID)
    # A window in front stays as it is: the same window, not a new one in
    # its place.
    activate()
    settle()
    expect(one_dashboard("after a second Activate")["id"] == window["id"],
           "a second Activate replaced the window in front")

    # The menu, as waybar draws it from com.canonical.dbusmenu.
    menu = bus.get_object(unique, "/MenuBar")
    items = dbusmenu_items(menu)
    for label in ("Open Tarnhalt", "Settings…", "Resume All", "Quit Tarnhalt"):
        expect(label in items, "the menu has no item " + label)
    click_dbusmenu(menu, items, "Settings…")
    in_front("Tarnhalt Settings", "after Settings…")
    activate()
    one_dashboard("Activate with the settings window in front")
    click_dbusmenu(menu, items, "Settings…")
    in_front("Tarnhalt Settings", "after Settings…")
    click_dbusmenu(menu, items, "Open Tarnhalt")
    window = one_dashboard("Open Tarnhalt with the settings window in front")
    second = s.start_tarnhalt()
    expect(ended(second) == 0, "the second copy ended with status %d" % second.returncode)
    settle()
    expect(one_dashboard("after a second start")["id"] == window["id"],
           "a second start replaced the window in front")

    # Keys go to the focused window; wtype's first key is lost without a
    # head start, while the dashboard binds its new keyboard.
    expect(s.run(["wtype", "-s", "200", "-k", "Escape"]).returncode == 0, "wtype failed")
    wait_for("Escape to close the dashboard", lambda: not sway.dashboards(tarnhalt))
    expect(tarnhalt.poll() is None, "Tarnhalt ended with its window")
    activate()
    one_dashboard("Activate after Escape")

    # Listed by its desktop entry alone: nothing else on Wayland ties a
    # process to an application.
    dashboard = ui.dashboard()
    ui.freeze(dashboard, app, confirm=True)
    ui.wait("every process of Editor to stop", app.stopped)
    ui.wait("the Editor row to read Frozen", lambda: ui.row(dashboard, app.name).name.endswith(". Frozen"))
    # The bar and the dashboard alone in the picture.
    s.run(["swaymsg", '[title="^Tarnhalt Settings$"] kill'])
    wait_for("the settings window to close", lambda: not sway.windows("Tarnhalt Settings"))
    settle()
    shot = picture_path(s, "wayland-sway-waybar.png")
    expect(s.run(["grim", shot]).returncode == 0, "grim took no picture")
    log("the bar and the window are in %s" % shot)

    end_tarnhalt(tarnhalt, signal.SIGTERM)
    expect(app.running(), "Editor is still stopped after Tarnhalt ended (%s)" % app.states())
    expect(s.ledger_records() == [], "the ledger still holds records")


def start_weston(s):
    """Weston on its headless backend, the scene's Wayland display; weston
    and its log, the only place that tells its windows: weston lists them to
    nobody. --debug lets the screenshooter in."""
    require("weston")
    wayland_session(s)
    config = write(s, "weston.ini", WESTON_CONFIG)
    socket = "wayland-tarnhalt-scene"
    weston_log = os.path.join(s.folder, "weston.log")
    weston = s.start(["weston", "--backend=headless-backend.so", "--use-pixman", "--width=1280", "--height=800",
                      "--socket=" + socket, "--config=" + config, "--idle-time=0", "--log=" + weston_log,
                      "--logger-scopes=log,proto", "--debug"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    path = os.path.join(s.env["XDG_RUNTIME_DIR"], socket)
    wait_for("weston's socket", lambda: weston.poll() is None and os.path.exists(path))
    s.env["WAYLAND_DISPLAY"] = socket
    return weston, weston_log


def scene_wayland_no_tray(s):
    """Weston, which has no tray: Tarnhalt opens its dashboard window once
    the wait for a tray is over, and a copy started with --background, in
    a session of its own on the same compositor, opens none."""
    _, weston_log = start_weston(s)

    def dashboards():
        with open(weston_log, errors="replace") as f:
            return f.read().count('set_app_id("%s")' % APP_ID)

    # The background copy: data, settings and a bus of its own, so that it
    # is no second copy of the first.
    env = dict(s.env, DBUS_SESSION_BUS_ADDRESS=start_bus(s))
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME"):
        env[name] = os.path.join(s.folder, "background", name.lower())
        os.makedirs(env[name])
    background = s.start_tarnhalt("--background", env=env)
    began = time.monotonic()
    tarnhalt = s.start_tarnhalt()
    bus = session_bus()
    wait_for_tarnhalt_on_bus(bus, tarnhalt)
    expect(dashboards() == 0, "a window opened before the wait for a tray was over")
    wait_for("the dashboard window after the wait for a tray", dashboards, timeout=20)
    log("the window opened %.1f s after the start" % (time.monotonic() - began))
    # Both copies started together and wait as long.
    settle()
    settle()
    expect(dashboards() == 1, "%d dashboard windows opened; the background copy opened one" % dashboards())
    expect(background.poll() is None, "the background copy ended")
    # Weston draws no decorations: Qt draws its own, as on GNOME.
    pictures = os.path.dirname(picture_path(s, "weston.png"))
    shooter = subprocess.run(["weston-screenshooter"], env=s.env, cwd=pictures, capture_output=True, text=True,
                             timeout=20)
    shots = glob.glob(os.path.join(pictures, "wayland-screenshot-*.png"))
    expect(shooter.returncode == 0 and shots, "weston-screenshooter took no picture: %s" % shooter.stderr)
    os.rename(shots[0], picture_path(s, "wayland-weston.png"))
    end_tarnhalt(background)
    end_tarnhalt(tarnhalt)



def scene_wayland_compositor_loss(s):
    """The compositor dies while applications are frozen, their window on
    screen: Qt ends Tarnhalt at once, with status 1, past every quit path,
    and Tarnhalt has resumed them all the same and left an empty ledger."""
    require("/usr/libexec/at-spi-bus-launcher")
    require_modules("dbus", "gi", "pyatspi")
    s.start_accessibility(session_bus())
    apps = [s.add_application("Editor"), s.add_application("Viewer", helper_modes=("sleep",))]
    weston, _ = start_weston(s)
    tarnhalt = s.launch_tarnhalt()
    ui = Ui(tarnhalt)
    dashboard = ui.dashboard()
    for app in apps:
        ui.freeze(dashboard, app, confirm=app is apps[0])
        ui.wait("every process of %s to stop" % app.name, app.stopped)
    wait_for("the ledger to name both", lambda: len(s.ledger_records()) == len(apps))

    weston.kill()
    weston.wait()
    status = ended(tarnhalt)
    said = log_of(tarnhalt)
    expect("The Wayland connection broke" in said, "Tarnhalt did not say that the connection broke:\n" + said)
    expect(status == 1, "Tarnhalt ended with status %d, not by Qt's exit for a lost compositor" % status)
    for app in apps:
        expect(app.running(), "%s is still stopped after the compositor died (%s)" % (app.name, app.states()))
    expect(s.ledger_records() == [], "the ledger still holds %s" % s.ledger_records())
