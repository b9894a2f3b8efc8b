"""Scenes that freeze real applications through the dashboard, driven over
AT-SPI as an assistive technology drives it, and then end Tarnhalt every
way it can end: a signal, a crash, the loss of its display, a quit command.
Nothing a copy paused may stay paused once it is gone."""

import signal
import subprocess
import time

from scenelib import (Failure, Ui, end_tarnhalt, ended, expect, log, require, require_modules, session_bus, wait_for,
                      wait_for_tarnhalt_on_bus)

RECOVERED_ONE = "Resumed %s, which was still paused after Tarnhalt quit unexpectedly."
RECOVERED_MANY = "Resumed %d applications that were still paused after Tarnhalt quit unexpectedly."


class Stage:
    """An X server, the accessibility bus, the applications named, and
    Tarnhalt with its dashboard window open."""

    def __init__(self, s, apps=(("Editor", ("sleep", "sleep")),), window_manager=False, tarnhalt_args=("--background",),
                 tarnhalt_env=None, **tarnhalt_kwargs):
        require("Xvfb", "/usr/libexec/at-spi-bus-launcher")
        require_modules("dbus", "gi", "pyatspi")
        self.s = s
        self.x = s.start_x()
        if window_manager:
            s.start_window_manager()
        self.bus = session_bus()
        s.start_accessibility(self.bus)
        # (name, helper modes) or (name, helper modes, folder)
        self.apps = [s.add_application(*app) for app in apps]
        self.args = tarnhalt_args
        self.env = tarnhalt_env
        self.kwargs = tarnhalt_kwargs
        self.launch()

    def launch(self):
        self.tarnhalt = self.s.launch_tarnhalt(*self.args, env=self.env, **self.kwargs)
        wait_for_tarnhalt_on_bus(self.bus, self.tarnhalt)
        self.ui = Ui(self.tarnhalt)
        self.window = self.ui.dashboard()
        return self.tarnhalt

    def freeze(self, app, confirm):
        """Freezes `app` from its row; every process stops, the ledger names
        it and the row reads Frozen."""
        self.ui.freeze(self.window, app, confirm)
        self.ui.wait("every process of %s to stop" % app.name, app.stopped)
        # The row reads Frozen only once the ledger holds the record.
        self.ui.wait("the %s row to read Frozen" % app.name,
                     lambda: self.ui.row(self.window, app.name).name.endswith(". Frozen"))
        expect(app.name in self.s.ledger_names(), "the ledger does not name %s" % app.name)

    def freeze_all(self):
        for i, app in enumerate(self.apps):
            self.freeze(app, confirm=i == 0)

    def expect_all_running(self, when):
        for app in self.apps:
            expect(app.running(), "%s %s (%s)" % (app.name, when, app.states()))

    def expect_empty_ledger(self):
        records = self.s.ledger_records()
        expect(records == [], "the ledger still holds %s" % records)


def scene_atspi_freeze(s):
    """As an assistive technology would: find a real application's row in
    the dashboard window by its label, press Freeze and the confirmation's
    Freeze, see every process stopped; SIGTERM Tarnhalt, see them run."""
    stage = Stage(s)
    stage.freeze_all()
    end_tarnhalt(stage.tarnhalt)
    stage.expect_all_running("is still stopped after Tarnhalt ended")
    stage.expect_empty_ledger()


def scene_crash_recovery(s):
    """Tarnhalt is killed with applications frozen: they stay stopped, and
    the next launch resumes every process, says so, and empties the ledger.
    Once with one application, then with two."""
    stage = Stage(s, apps=(("Editor", ("sleep", "sleep")), ("Viewer", ("sleep",))))
    editor, viewer = stage.apps

    stage.freeze(editor, confirm=True)
    stage.tarnhalt.send_signal(signal.SIGKILL)
    ended(stage.tarnhalt)
    expect(editor.stopped(), "a process of Editor ran on after the crash (%s)" % editor.states())
    expect(stage.s.ledger_names() == ["Editor"], "the crash did not leave Editor in the ledger")

    stage.launch()
    stage.ui.wait("every process of Editor to run", editor.running)
    stage.ui.notice(stage.window, RECOVERED_ONE % "Editor")
    stage.expect_empty_ledger()

    # The warning was acknowledged before the crash: no confirmation now.
    stage.freeze(editor, confirm=False)
    stage.freeze(viewer, confirm=False)
    stage.tarnhalt.send_signal(signal.SIGKILL)
    ended(stage.tarnhalt)
    expect(editor.stopped() and viewer.stopped(), "a process ran on after the second crash")

    stage.launch()
    stage.ui.wait("every process of both applications to run", lambda: editor.running() and viewer.running())
    stage.ui.notice(stage.window, RECOVERED_MANY % 2)
    stage.expect_empty_ledger()
    # Pausing is on: a recovered application can be frozen again.
    freeze = stage.ui.button(stage.ui.row(stage.window, "Editor"), "Freeze")
    expect(freeze is not None and stage.ui.enabled(freeze), "Editor cannot be frozen after the recovery")
    end_tarnhalt(stage.tarnhalt)


def scene_display_loss(s):
    """The X server under Tarnhalt ends while applications are frozen:
    Tarnhalt resumes them before it exits and leaves an empty ledger."""
    stage = Stage(s, apps=(("Editor", ("sleep", "sleep")), ("Viewer", ("sleep",))))
    stage.freeze_all()
    stage.x.terminate()
    status = ended(stage.tarnhalt)
    log("Tarnhalt ended with status %d when its display went" % status)
    stage.expect_all_running("is still stopped after the display went")
    stage.expect_empty_ledger()


def scene_second_copy_frozen(s):
    """A second copy started while the first holds frozen applications ends
    at once; the first copy opens a new dashboard window, and the frozen
    applications stay frozen with their ledger untouched."""
    require("xdotool")
    stage = Stage(s)
    editor = stage.apps[0]
    stage.freeze(editor, confirm=True)
    before = s.ledger_bytes()
    shown = set(s.shown_windows("Tarnhalt"))
    expect(shown, "the dashboard window is not on screen")

    second = s.start_tarnhalt()
    status = ended(second)
    expect(status == 0, "the second copy ended with status %d" % status)

    def new_window():
        return [w for w in s.shown_windows("Tarnhalt") if w not in shown]
    window = wait_for("a new dashboard window", new_window)[0]
    owner = s.run(["xdotool", "getwindowpid", str(window)]).stdout.strip()
    expect(owner == str(stage.tarnhalt.pid), "the new dashboard window is not the first copy's (pid %s)" % owner)
    expect(stage.tarnhalt.poll() is None, "the first copy ended")
    expect(editor.stopped(), "Editor ran again when the second copy started (%s)" % editor.states())
    expect(s.ledger_bytes() == before, "the second copy changed the ledger")

    end_tarnhalt(stage.tarnhalt)
    stage.expect_all_running("is still stopped after the first copy ended")


def menu_button(stage):
    return stage.ui.wait("the dashboard's menu button",
                         lambda: stage.ui.find(stage.window, lambda a: a.name == "Settings and quit"))


def expect_quit(stage):
    try:
        status = stage.tarnhalt.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("Quit Tarnhalt did not end the program")
    expect(status == 0, "Tarnhalt ended with status %d" % status)
    stage.expect_all_running("is still stopped after Quit Tarnhalt")
    stage.expect_empty_ledger()


def scene_quit_dashboard_menu(s):
    """"Quit Tarnhalt" from the dashboard's menu resumes every frozen
    application and leaves an empty ledger."""
    stage = Stage(s, apps=(("Editor", ("sleep", "sleep")), ("Viewer", ("sleep",))))
    stage.freeze_all()
    stage.ui.menu_item(menu_button(stage), "Quit Tarnhalt")
    expect_quit(stage)


def scene_quit_settings_window(s):
    """The settings window, opened from the dashboard's "Settings…": its
    "Quit Tarnhalt" resumes every frozen application and leaves an empty
    ledger."""
    stage = Stage(s, apps=(("Editor", ("sleep", "sleep")), ("Viewer", ("sleep",))))
    stage.freeze_all()
    stage.ui.menu_item(menu_button(stage), "Settings…")
    settings = stage.ui.window("Tarnhalt Settings")
    stage.ui.press_button(settings, "Quit Tarnhalt")
    expect_quit(stage)


def scene_rows_hold_still(s):
    """A double click on the second row's Freeze, with the first freeze's
    question answered long ago, as a hurried user gives it: the row it hit
    freezes and stays where it was under the pointer, so the second click
    neither freezes the row that would have slid there nor resumes the
    first. Once the pointer leaves the list, the frozen row goes to the top."""
    require("xdotool")
    s.write_settings(acknowledgedFreezeWarning=True, refreshSeconds=1)
    stage = Stage(s, apps=(("Editor", ("sleep",)), ("Viewer", ("sleep",))), window_manager=True)
    ui = stage.ui
    # The sort menu is named after its current choice; it says what it is.
    sort = ui.wait("the sort menu", lambda: ui.find(stage.window, lambda a: a.getRole() == ui.pyatspi.ROLE_COMBO_BOX))
    expect(sort.description == "Sort", "the sort menu (\"%s\") does not say \"Sort\" but \"%s\"" %
           (sort.name, sort.description))

    def top(app):
        return ui.row(stage.window, app.name).queryComponent().getExtents(ui.pyatspi.DESKTOP_COORDS).y

    first, second = sorted(stage.apps, key=top)
    freeze = ui.wait("the %s row's Freeze button" % second.name,
                     lambda: ui.button(ui.row(stage.window, second.name), "Freeze"))
    box = freeze.queryComponent().getExtents(ui.pyatspi.DESKTOP_COORDS)
    place = top(second)
    s.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2)])
    # The rows were laid out at the first sample; a pointer at rest waits
    # out the second in which a row that just moved takes no clicks.
    time.sleep(1.2)
    ui.pump()
    s.run(["xdotool", "click", "--repeat", "2", "--delay", "120", "1"])
    ui.wait("every process of %s to stop" % second.name, second.stopped)
    # Several samples, each of which would sort the frozen row first.
    deadline = time.monotonic() + 2.5
    while time.monotonic() < deadline:
        ui.pump()
        expect(top(second) == place, "the %s row moved under the pointer" % second.name)
        expect(first.running(), "the second click froze %s (%s)" % (first.name, first.states()))
        expect(second.stopped(), "the second click resumed %s (%s)" % (second.name, second.states()))
        time.sleep(0.1)

    s.run(["xdotool", "mousemove", "2", "2"])
    ui.wait("the frozen %s row to go to the top" % second.name, lambda: top(second) < top(first))
    expect(first.running(), "%s was frozen (%s)" % (first.name, first.states()))
    end_tarnhalt(stage.tarnhalt)
    stage.expect_all_running("is still stopped after Tarnhalt ended")
