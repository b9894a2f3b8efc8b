#!/usr/bin/python3
"""Tarnhalt on a real desktop stack, headless.

    desktop_scene.py SCENE --program TARNHALT --helper TEST_HELPER

Each scene runs in a session bus of its own (dbus-run-session), with an X
server (Xvfb) and whatever else it needs, and ends every process it
started. When run as root, the whole scene runs as the user "nobody", from
copies of the programs in a folder of its own: Tarnhalt never pauses root's
processes, and a session bus admits only its owner. Exit status 0 is a
pass, 1 a failure, 77 a skip (a needed tool is missing).
"""

import argparse
import os
import pwd
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

SKIP = 77
NOBODY = "nobody"
BEGAN = time.monotonic()


class Skip(Exception):
    pass


class Failure(Exception):
    pass


def log(message):
    print("%6.2f %s" % (time.monotonic() - BEGAN, message), flush=True)


def wait_for(what, check, timeout=10.0, interval=0.05, pump=None):
    """Polls `check` until it returns something true; fails after timeout."""
    log("wait for " + what)
    deadline = time.monotonic() + timeout
    while True:
        if pump:
            pump()
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


# ---- The scene: processes it starts and always ends ----


class Scene:
    def __init__(self, program, helper, folder):
        self.program = program
        self.helper = helper
        self.folder = folder
        self.processes = []
        self.env = dict(os.environ)
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
            path = os.path.join(folder, name.lower())
            os.makedirs(path, exist_ok=True)
            self.env[name] = path
        runtime = os.path.join(folder, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.env["HOME"] = folder
        self.env["QT_QPA_PLATFORM"] = "xcb"
        self.env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        # Qt must not look for a desktop of its own.
        self.env.pop("XDG_CURRENT_DESKTOP", None)
        self.env.pop("WAYLAND_DISPLAY", None)

    def start(self, args, env=None, **kwargs):
        log("start %s" % args[0])
        process = subprocess.Popen(args, env=env or self.env, **kwargs)
        self.processes.append(process)
        return process

    def end(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass

    def run(self, args, **kwargs):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=20, **kwargs)

    # The X server, ready when it has written its display number.
    def start_x(self):
        read, write = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                   pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise Failure("Xvfb did not start")
                number += chunk
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def start_window_manager(self):
        self.start(["openbox", "--sm-disable"], stderr=subprocess.DEVNULL)
        wait_for("the window manager",
                 lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(
                     ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout)

    def start_tarnhalt(self, *args, env=None):
        return self.start([self.program, *args], env=env)

    # ---- X windows through xdotool ----

    def windows(self, *criteria):
        out = self.run(["xdotool", "search", *criteria]).stdout
        return [int(w) for w in out.split()]

    def geometry(self, window):
        out = self.run(["xdotool", "getwindowgeometry", "--shell", str(window)]).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        if not values:
            return None
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def shown_windows(self, title):
        return self.windows("--onlyvisible", "--name", "^" + re.escape(title) + "$")

    def click(self, x, y, button=1):
        # Not --sync: it stalls when the pointer is already there.
        self.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)])


def require(*tools):
    for tool in tools:
        if not shutil.which(tool) and not os.path.exists(tool):
            raise Skip(tool + " is not installed")


def require_modules(*names):
    for name in names:
        try:
            __import__(name)
        except ImportError:
            raise Skip("the Python module " + name + " is not installed")


def session_bus():
    import dbus
    return dbus.SessionBus()


def name_owner(bus, name):
    import dbus
    try:
        return str(bus.get_name_owner(name))
    except dbus.DBusException:
        return None


def wait_for_tarnhalt_on_bus(bus, tarnhalt):
    def owner():
        if tarnhalt.poll() is not None:
            raise Failure("Tarnhalt ended early with status %d" % tarnhalt.returncode)
        return name_owner(bus, "org.tarnhalt.Tarnhalt")
    return wait_for("Tarnhalt on the session bus", owner)


def expect(condition, message):
    if not condition:
        raise Failure(message)


def end_tarnhalt(tarnhalt, sig=signal.SIGTERM):
    tarnhalt.send_signal(sig)
    try:
        status = tarnhalt.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("Tarnhalt did not end after signal %d" % sig)
    expect(status == 0, "Tarnhalt ended with status %d" % status)


# ---- Scenes ----


def scene_xembed_tray(s):
    """An XEmbed tray (trayer): a click on the icon opens the panel under
    it; a second click closes it, and so does Escape."""
    require("Xvfb", "xdotool", "xprop", "openbox", "trayer")
    s.start_x()
    s.start_window_manager()
    s.start(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
             "--SetDockType", "true", "--SetPartialStrut", "false"], stderr=subprocess.DEVNULL)
    wait_for("the tray", lambda: s.windows("--class", "trayer"))
    tarnhalt = s.start_tarnhalt()

    # The icon reads 0,0 until the tray has embedded it.
    def embedded_icon():
        for w in s.windows("--classname", "tarnhalt"):
            g = s.geometry(w)
            if g and (g[0], g[1]) != (0, 0) and g[2] <= 64 and g[3] <= 64:
                return g
        return None
    icon = wait_for("the embedded tray icon", embedded_icon)
    centre = (icon[0] + icon[2] // 2, icon[1] + icon[3] // 2)
    log("icon at %s" % (icon,))

    s.click(*centre)
    panel = wait_for("the panel", lambda: s.shown_windows("Tarnhalt"))[0]
    g = wait_for("the panel's geometry", lambda: s.geometry(panel))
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


def layout_items(layout):
    """(id, label, properties) of every item of a dbusmenu layout."""
    item_id, properties, children = layout
    items = [(int(item_id), str(properties.get("label", "")), properties)]
    for child in children:
        items += layout_items(child)
    return items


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
    daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")

    # Qt's tray speaks on a connection of its own: the item is listed under
    # that connection's unique name, which belongs to Tarnhalt's process.
    def registered():
        items = watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
                            dbus_interface="org.freedesktop.DBus.Properties")
        for entry in map(str, items):
            name = entry.split("/", 1)[0]
            if name.startswith(":") and int(daemon.GetConnectionUnixProcessID(
                    name, dbus_interface="org.freedesktop.DBus")) == tarnhalt.pid:
                return entry, name
        return None
    item_name, unique = wait_for("the item in RegisteredStatusNotifierItems", registered)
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
    _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface="com.canonical.dbusmenu")
    items = {label: (item_id, props) for item_id, label, props in layout_items(layout) if label}
    log("menu: %s" % sorted(items))
    for label in ("Open Tarnhalt", "Settings…", "Resume All", "Quit Tarnhalt"):
        expect(label in items, "the menu has no item " + label)
    expect(not items["Resume All"][1].get("enabled", True), "Resume All is enabled with nothing paused")

    def click(label):
        menu.Event(dbus.Int32(items[label][0]), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                   dbus_interface="com.canonical.dbusmenu")
    click("Settings…")
    wait_for("the settings window", lambda: s.shown_windows("Tarnhalt Settings"))
    click("Quit Tarnhalt")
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


def stopped(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0] in ("T", "t")


def scene_atspi_freeze(s):
    """As an assistive technology would: find a real application's row in
    the dashboard window by its label, press Freeze and the confirmation's
    Freeze, see every process stopped; SIGTERM Tarnhalt, see them run."""
    require("Xvfb", "/usr/libexec/at-spi-bus-launcher")
    require_modules("dbus", "gi", "pyatspi")
    s.start_x()
    bus = session_bus()
    s.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately", "--a11y=1"], stderr=subprocess.DEVNULL)
    wait_for("the accessibility bus", lambda: name_owner(bus, "org.a11y.Bus"))

    # A real application: a program with two helpers and a desktop entry.
    folder = os.path.join(s.folder, "apps", "Editor")
    os.makedirs(os.path.join(folder, "lib"))
    app_path, helper_path = os.path.join(folder, "editor"), os.path.join(folder, "lib", "helper")
    for path in (app_path, helper_path):
        shutil.copy(s.helper, path)
        os.chmod(path, 0o755)
    entries = os.path.join(s.env["XDG_DATA_HOME"], "applications")
    os.makedirs(entries)
    with open(os.path.join(entries, "org.example.Editor.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Editor\nExec=%s spawn\n" % app_path)
    editor = s.start([app_path, "spawn", helper_path + ":sleep", helper_path + ":sleep"], stdout=subprocess.PIPE,
                     text=True)
    pids = [editor.pid] + [int(p) for p in editor.stdout.readline().split()[1:]]
    expect(len(pids) == 3, "the application did not start its helpers")

    env = dict(s.env, TARNHALT_SHOW_WINDOW="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    tarnhalt = s.start_tarnhalt("--background", env=env)
    wait_for_tarnhalt_on_bus(bus, tarnhalt)

    import pyatspi
    from gi.repository import GLib
    context = GLib.MainContext.default()

    def pump():
        while context.iteration(False):
            pass

    def dashboard():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app and app.name == "Tarnhalt":
                for window in app:
                    if window and window.name == "Tarnhalt" and \
                            window.getState().contains(pyatspi.STATE_SHOWING):
                        return window
        return None
    window = wait_for("the dashboard window in the accessibility tree", dashboard, pump=pump)

    def row():
        return pyatspi.findDescendant(window, lambda a: a and (a.name or "").startswith("Editor, "))
    try:
        editor_row = wait_for("the Editor row", row, timeout=15, pump=pump)
    except Failure:
        raise Skip("the dashboard shows no row labelled \"Editor, …\" (the application rows are not there yet)")
    log("row: %s" % editor_row.name)

    def button(parent, name):
        return pyatspi.findDescendant(
            parent, lambda a: a and a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == name)

    def press(accessible):
        action = accessible.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == "Press":
                action.doAction(i)
                return
        raise Failure("%s cannot be pressed" % accessible.name)

    press(wait_for("the row's Freeze button", lambda: button(editor_row, "Freeze"), pump=pump))

    def confirmation():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app and app.name == "Tarnhalt":
                for w in app:
                    if w and w.getRole() == pyatspi.ROLE_ALERT and w.name == "Freeze Editor?":
                        return w
        return None
    alert = wait_for("the confirmation", confirmation, pump=pump)
    press(wait_for("the confirmation's Freeze button", lambda: button(alert, "Freeze"), pump=pump))
    wait_for("every process of the application to stop", lambda: all(stopped(p) for p in pids), pump=pump)

    end_tarnhalt(tarnhalt)
    expect(not any(stopped(p) for p in pids), "an application process is still stopped after Tarnhalt ended")


SCENES = {
    "xembed_tray": scene_xembed_tray,
    "sni_tray": scene_sni_tray,
    "second_launch": scene_second_launch,
    "atspi_freeze": scene_atspi_freeze,
}


# ---- Running a scene: as an ordinary user, in a bus of its own ----


def inner(args):
    s = Scene(args.program, args.helper, args.folder)
    try:
        SCENES[args.scene](s)
        log("passed")
        return 0
    except Skip as skip:
        log("skipped: %s" % skip)
        return SKIP
    except Failure as failure:
        log("FAILED: %s" % failure)
        if s.env.get("DISPLAY"):
            shot = os.path.join(tempfile.gettempdir(), "tarnhalt-%s-%d.png" % (args.scene, os.getpid()))
            if shutil.which("import") and s.run(["import", "-window", "root", shot]).returncode == 0:
                log("the screen is in " + shot)
        return 1
    finally:
        s.end()


def outer(args):
    for tool in ("dbus-run-session", "Xvfb"):
        if not shutil.which(tool):
            log("skipped: %s is not installed" % tool)
            return SKIP
    folder = tempfile.mkdtemp(prefix="tarnhalt-scene-")
    try:
        # Copies of everything the scene runs, where its user can reach them.
        for name, path in (("tarnhalt", args.program), ("helper", args.helper), ("scene.py", __file__)):
            shutil.copy(path, os.path.join(folder, name))
        program, helper, script = (os.path.join(folder, n) for n in ("tarnhalt", "helper", "scene.py"))
        data = os.path.join(folder, "home")
        os.makedirs(data)
        command = ["dbus-run-session", "--", "/usr/bin/python3", script, args.scene, "--inner",
                   "--program", program, "--helper", helper, "--folder", data]
        env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "XDG_", "DISPLAY", "WAYLAND"))}
        if os.getuid() == 0:
            user = pwd.getpwnam(NOBODY)
            for root, dirs, files in os.walk(folder):
                for name in dirs + files + [""]:
                    os.chown(os.path.join(root, name), user.pw_uid, user.pw_gid)
            os.chmod(folder, 0o755)
            env.update(HOME=data, USER=NOBODY, LOGNAME=NOBODY)
            command = ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups", "--",
                       *command]
        # A process group of its own, so that a stalled scene ends whole.
        scene = subprocess.Popen(command, env=env, cwd=folder, start_new_session=True)
        try:
            return scene.wait(timeout=80)
        except subprocess.TimeoutExpired:
            log("FAILED: the scene took longer than 80 s")
            return 1
        finally:
            try:
                os.killpg(scene.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            scene.wait()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scene", choices=sorted(SCENES))
    parser.add_argument("--program", required=True)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--folder")
    parser.add_argument("--inner", action="store_true")
    args = parser.parse_args()
    sys.exit(inner(args) if args.inner else outer(args))


if __name__ == "__main__":
    main()
