"""What every desktop scene is built from: the processes it starts and always
ends, the applications of its own, the ledger, and the program's user
interface as an assistive technology reaches it over AT-SPI."""

import json
import os
import re
import shutil
import signal
import subprocess
import time

BEGAN = time.monotonic()

# How test X servers run. Without -noreset a server resets whenever its
# last client leaves, and a client that connects during the reset is
# turned away: the check that the display answers would itself make the
# next client fail now and then. They listen on the abstract socket alone:
# an X server looking for a free display removes the socket file of a
# display it then finds taken, and root's servers may remove anyone's.
X_OPTIONS = ("-noreset", "-nolisten", "tcp", "-nolisten", "unix")

# Where the runner mounted the small disk for a scene that wants one.
SMALL_DISK = "TARNHALT_SCENE_SMALL_DISK"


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


def expect(condition, message):
    if not condition:
        raise Failure(message)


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


# ---- Processes ----


def state(pid):
    """The kernel's one-letter state of pid, None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return None


def stopped(pid):
    return state(pid) in ("T", "t")


def all_stopped(pids):
    return all(stopped(p) for p in pids)


def none_stopped(pids):
    return not any(stopped(p) for p in pids)


def ended(process, timeout=20):
    """The status `process` ended with; fails when it keeps running."""
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure("%s kept running" % os.path.basename(process.args[0]))


def end_tarnhalt(tarnhalt, sig=signal.SIGTERM):
    tarnhalt.send_signal(sig)
    try:
        status = tarnhalt.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("Tarnhalt did not end after signal %d" % sig)
    expect(status == 0, "Tarnhalt ended with status %d" % status)


# ---- The session bus ----


def session_bus():
    import dbus
    return dbus.SessionBus()


def name_owner(bus, name):
    import dbus
    try:
        return str(bus.get_name_owner(name))
    except dbus.DBusException:
        return None


def tray_item(bus, pid):
    """(entry, unique name) of the StatusNotifierItem that process `pid`
    registered with the watcher, or None. Qt's tray speaks on a connection
    of its own, so the item is listed under that connection's unique name,
    not under the owner of Tarnhalt's bus name."""
    import dbus
    try:
        watcher = bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
        items = watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
                            dbus_interface="org.freedesktop.DBus.Properties")
    except dbus.DBusException:
        return None
    daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
    for entry in map(str, items):
        name = entry.split("/", 1)[0]
        if name.startswith(":") and int(daemon.GetConnectionUnixProcessID(
                name, dbus_interface="org.freedesktop.DBus")) == pid:
            return entry, name
    return None


def dbusmenu_items(menu):
    """{label: (id, properties)} of every labelled item of a dbusmenu."""
    import dbus
    _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface="com.canonical.dbusmenu")

    def walk(node):
        item_id, properties, children = node
        found = [(str(properties.get("label", "")), (int(item_id), properties))]
        for child in children:
            found += walk(child)
        return found
    return {label: item for label, item in walk(layout) if label}


def click_dbusmenu(menu, items, label):
    """What a panel sends when its user clicks the item `label`."""
    import dbus
    menu.Event(dbus.Int32(items[label][0]), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
               dbus_interface="com.canonical.dbusmenu")


def wait_for_tarnhalt_on_bus(bus, tarnhalt):
    def owner():
        if tarnhalt.poll() is not None:
            raise Failure("Tarnhalt ended early with status %d" % tarnhalt.returncode)
        return name_owner(bus, "org.tarnhalt.Tarnhalt")
    return wait_for("Tarnhalt on the session bus", owner)


# ---- The scene: processes it starts and always ends ----


class Application:
    """A real application of the scene's own: a program with helpers, found
    by Tarnhalt through its desktop entry."""

    def __init__(self, scene, name, helper_modes, folder):
        self.scene = scene
        self.name = name
        self.helper_modes = helper_modes
        self.folder = folder
        self.process = None
        self.pids = []
        os.makedirs(os.path.join(folder, "lib"), exist_ok=True)
        self.path = os.path.join(folder, name.lower())
        self.helper_path = os.path.join(folder, "lib", "helper")
        for path in (self.path, self.helper_path):
            shutil.copy(scene.helper, path)
            os.chmod(path, 0o755)
        entries = os.path.join(scene.env["XDG_DATA_HOME"], "applications")
        os.makedirs(entries, exist_ok=True)
        with open(os.path.join(entries, "org.example.%s.desktop" % name.replace(" ", "")), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=%s\nExec=%s spawn\n" % (name, self.path))

    def start(self):
        self.process = self.scene.start([self.path, "spawn", *(self.helper_path + ":" + m for m in self.helper_modes)],
                                        stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().split()
        self.pids = [self.process.pid] + [int(p) for p in line[1:]]
        expect(line[:1] == ["ready"] and len(self.pids) == 1 + len(self.helper_modes),
               "%s did not start its helpers" % self.name)
        return self

    def stopped(self):
        return all_stopped(self.pids)

    def running(self):
        return all(state(p) not in (None, "T", "t") for p in self.pids)

    def states(self):
        return "%s: %s" % (self.name, " ".join("%d=%s" % (p, state(p)) for p in self.pids))

    def end(self):
        # Its helpers die with it.
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Scene:
    def __init__(self, program, helper, folder, tools):
        self.program = program
        self.helper = helper
        self.folder = folder
        self.tools = tools
        self.processes = []
        self.launches = 0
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
        # Log lines go to the standard error the scene reads, not to a journal.
        self.env["QT_FORCE_STDERR_LOGGING"] = "1"
        self.env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        # Qt must not look for a desktop of its own.
        self.env.pop("XDG_CURRENT_DESKTOP", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.support = os.path.join(self.env["XDG_DATA_HOME"], "Tarnhalt")
        self.ledger = os.path.join(self.support, "frozen.json")

    def start(self, args, env=None, **kwargs):
        log("start %s" % os.path.basename(args[0]))
        process = subprocess.Popen(args, env=env or self.env, **kwargs)
        self.processes.append(process)
        return process

    # Asked to end first: an X server killed outright leaves its lock file
    # and socket behind, and X servers starting in parallel scenes race to
    # take over such a stale display.
    def end(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=2)
                except subprocess.TimeoutExpired:
                    process.kill()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass

    def run(self, args, **kwargs):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=20, **kwargs)

    # The X server, ready when it has written its display number and a client
    # can open that display. It listens on the abstract socket alone (see
    # X_OPTIONS). Should a display still be unusable, another server is
    # started while that one holds its number, and the unusable ones are ended.
    def start_x(self):
        unusable = []
        for attempt in range(3):
            read, write = os.pipe()
            server = self.start(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", *X_OPTIONS],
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
            if self.run(["xprop", "-root", "-len", "0"]).returncode == 0:
                break
            log("display %s cannot be opened; attempt %d" % (self.env["DISPLAY"], attempt + 1))
            unusable.append(server)
        else:
            raise Failure("no X server could be opened")
        for other in unusable:
            other.terminate()
            other.wait(timeout=5)
        return server

    # On a loaded machine openbox now and then fails to open a display that
    # has just answered (it exits at once, saying so); it is started again,
    # up to three times, and each attempt is logged.
    def start_window_manager(self):
        def running():
            return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout

        for attempt in range(3):
            wm = self.start(["openbox", "--sm-disable"], stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                if running():
                    return
                if wm.poll() is not None:
                    log("openbox ended at once (status %d); attempt %d" % (wm.returncode, attempt + 1))
                    break
                time.sleep(0.05)
            else:
                break
        raise Failure("timed out waiting for the window manager")

    def start_accessibility(self, bus):
        self.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately", "--a11y=1"],
                   stderr=subprocess.DEVNULL)
        wait_for("the accessibility bus", lambda: name_owner(bus, "org.a11y.Bus"))

    def start_tarnhalt(self, *args, env=None, **kwargs):
        return self.start([self.program, *args], env=env, **kwargs)

    def launch_tarnhalt(self, *args, window=True, env=None, **kwargs):
        """Tarnhalt with its dashboard window open and reachable over AT-SPI;
        its standard error goes to a log of its own (see `log_of`)."""
        self.launches += 1
        env = dict(env or self.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        if window:
            env["TARNHALT_SHOW_WINDOW"] = "1"
        path = os.path.join(self.folder, "tarnhalt-%d.log" % self.launches)
        with open(path, "w") as stderr:
            process = self.start_tarnhalt(*args, env=env, stderr=stderr, **kwargs)
        process.log_path = path
        return process

    def add_application(self, name, helper_modes=("sleep", "sleep"), folder=None, start=True):
        app = Application(self, name, helper_modes, folder or os.path.join(self.folder, "apps", name))
        return app.start() if start else app

    def write_settings(self, **values):
        """The user's settings file as Tarnhalt keeps it, before it starts."""
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "Tarnhalt")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Tarnhalt.conf"), "w") as f:
            f.write("[General]\n")
            for key, value in values.items():
                f.write("%s=%s\n" % (key, str(value).lower() if isinstance(value, bool) else value))

    # ---- The ledger ----

    def ledger_bytes(self):
        try:
            with open(self.ledger, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def ledger_records(self):
        data = self.ledger_bytes()
        expect(data is not None, "there is no ledger at " + self.ledger)
        return json.loads(data)

    def ledger_names(self):
        return [r["name"] for r in self.ledger_records()]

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

    def parent(self, window):
        out = self.run(["xwininfo", "-tree", "-id", str(window)]).stdout
        found = re.search(r"Parent window id: (0x[0-9a-f]+)", out)
        return int(found.group(1), 16) if found else None

    def root(self):
        out = self.run(["xwininfo", "-root"]).stdout
        return int(re.search(r"Window id: (0x[0-9a-f]+)", out).group(1), 16)

    def shown_windows(self, title):
        return self.windows("--onlyvisible", "--name", "^" + re.escape(title) + "$")

    def click(self, x, y, button=1):
        # Not --sync: it stalls when the pointer is already there.
        self.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)])


def picture_path(s, name):
    """Where a scene leaves a picture for the runner to keep."""
    folder = os.path.join(s.folder, "pictures")
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, name)


def tray_manager(display):
    """The window that owns the screen's XEmbed tray selection, or 0."""
    import ctypes
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x11.XOpenDisplay(display.encode())
    if not d:
        return 0
    owner = x11.XGetSelectionOwner(d, x11.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0))
    x11.XCloseDisplay(d)
    return owner


def luminance(rgb):
    def channel(v):
        v /= 255
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    return 0.2126 * channel(rgb[0]) + 0.7152 * channel(rgb[1]) + 0.0722 * channel(rgb[2])


def contrast(a, b):
    """The contrast ratio of two colours, as WCAG computes it."""
    high, low = sorted((luminance(a), luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


def log_of(process):
    with open(process.log_path, errors="replace") as f:
        return f.read()


# ---- The user interface over AT-SPI ----


class Ui:
    """Tarnhalt's windows as an assistive technology sees them. Every lookup
    polls while running the GLib main loop, which delivers AT-SPI events."""

    def __init__(self, tarnhalt):
        import pyatspi
        from gi.repository import GLib
        self.pyatspi = pyatspi
        self.context = GLib.MainContext.default()
        self.tarnhalt = tarnhalt

    def pump(self):
        while self.context.iteration(False):
            pass

    def wait(self, what, check, timeout=10.0):
        return wait_for(what, check, timeout=timeout, pump=self.pump)

    def application(self):
        if self.tarnhalt.poll() is not None:
            raise Failure("Tarnhalt ended early with status %d" % self.tarnhalt.returncode)
        # A killed copy's entry may linger: the process id tells them apart.
        for app in self.pyatspi.Registry.getDesktop(0):
            try:
                if app and app.name == "Tarnhalt" and app.get_process_id() == self.tarnhalt.pid:
                    return app
            except Exception:
                continue
        return None

    def windows(self, role=None, name=None):
        app = self.application()
        found = []
        for window in app or []:
            if window and (name is None or window.name == name) and (role is None or window.getRole() == role) \
                    and window.getState().contains(self.pyatspi.STATE_SHOWING):
                found.append(window)
        return found

    def window(self, title, timeout=10.0):
        return self.wait("the window \"%s\" in the accessibility tree" % title,
                         lambda: (self.windows(name=title) or [None])[0], timeout=timeout)

    def dashboard(self):
        return self.window("Tarnhalt")

    def find(self, parent, test):
        return self.pyatspi.findDescendant(parent, lambda a: a is not None and test(a))

    def find_all(self, parent, test):
        return self.pyatspi.findAllDescendants(parent, lambda a: a is not None and test(a))

    def row(self, window, app_name, timeout=15.0):
        return self.wait("the %s row" % app_name,
                         lambda: self.find(window, lambda a: (a.name or "").startswith(app_name + ", ")),
                         timeout=timeout)

    def button(self, parent, name):
        return self.find(parent, lambda a: a.getRole() == self.pyatspi.ROLE_PUSH_BUTTON and a.name == name)

    def press(self, accessible, actions=("Press",)):
        action = accessible.queryAction()
        for i in range(action.nActions):
            if action.getName(i) in actions:
                action.doAction(i)
                return
        raise Failure("%s cannot be pressed (its actions: %s)" %
                      (accessible.name, [action.getName(i) for i in range(action.nActions)]))

    def press_button(self, parent, name, what=None):
        self.press(self.wait(what or "the button %s" % name, lambda: self.button(parent, name)))

    def enabled(self, accessible):
        return accessible.getState().contains(self.pyatspi.STATE_ENABLED)

    def labels(self, window):
        return [a.name for a in self.find_all(window, lambda a: a.getRole() == self.pyatspi.ROLE_LABEL)]

    def notice(self, window, text, timeout=10.0):
        """Waits for the dashboard's notice to read exactly `text`."""
        try:
            self.wait("the notice \"%s\"" % text, lambda: text in self.labels(window), timeout=timeout)
        except Failure:
            raise Failure("the dashboard never read \"%s\"; its labels: %s" % (text, self.labels(window)))

    def confirmation(self, title):
        return self.wait("the confirmation \"%s\"" % title,
                         lambda: (self.windows(role=self.pyatspi.ROLE_ALERT, name=title) or [None])[0])

    def freeze(self, window, app, confirm):
        """Presses the row's Freeze, and the confirmation's when the first
        freeze of a run asks for one."""
        self.press_button(self.row(window, app.name), "Freeze", "the %s row's Freeze button" % app.name)
        if confirm:
            alert = self.confirmation("Freeze %s?" % app.name)
            self.press_button(alert, "Freeze", "the confirmation's Freeze button")

    def resume(self, window, app):
        self.press_button(self.row(window, app.name), "Resume", "the %s row's Resume button" % app.name)

    def actions(self, accessible):
        action = accessible.queryAction()
        return [action.getName(i) for i in range(action.nActions)]

    def open_menu(self, opener):
        """Opens the menu of a button. A tool button that opens its menu on
        a press offers only ShowMenu, which Qt ignores for such buttons; an
        assistive technology then clicks it where it lies on the screen, so
        the scene does too."""
        if "Press" in self.actions(opener):
            self.press(opener)
            return
        from gi.repository import Atspi
        box = opener.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        Atspi.generate_mouse_event(box.x + box.width // 2, box.y + box.height // 2, "b1c")

    def menu_item(self, opener, label):
        """Opens the menu of `opener` and presses its item `label`. Open menus
        are not in the tree: the popup is taken from its showing event."""
        popups = []

        def showing(event):
            if event.detail1 == 1:
                popups.append(event.source)
        self.pyatspi.Registry.registerEventListener(showing, "object:state-changed:showing")
        try:
            self.open_menu(opener)

            def item():
                for popup in popups:
                    found = self.find(popup, lambda a: a.getRole() == self.pyatspi.ROLE_MENU_ITEM and a.name == label)
                    if found:
                        return found
                return None
            self.press(self.wait("the menu item %s" % label, item))
        finally:
            self.pyatspi.Registry.deregisterEventListener(showing, "object:state-changed:showing")
