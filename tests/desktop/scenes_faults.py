"""Scenes of faults under the running program: a support folder that turns
read-only, a disk that fills, a notification service that goes away. Each
is made for real: permissions, a file-size limit, a killed server."""

import json
import os
import re
import resource
import signal
import subprocess

from scenelib import (SMALL_DISK, Failure, end_tarnhalt, expect, log, log_of, name_owner, require, require_modules,
                      session_bus, wait_for)
from scenes_freeze import RECOVERED_ONE, Stage

NOT_LEFT_PAUSED = "%s was not left paused because the recovery record could not be saved."
NOT_SAVED = "Tarnhalt could not save its pause records."


class ReadOnly:
    """The support folder without write permission while the block runs.
    Root ignores permissions, so these scenes run as an ordinary user."""

    def __init__(self, s):
        self.folder = s.support

    def __enter__(self):
        expect(os.getuid() != 0, "a read-only folder means nothing to root")
        os.chmod(self.folder, 0o555)
        log("made %s read-only" % self.folder)
        return self

    def __exit__(self, *exc):
        os.chmod(self.folder, 0o755)
        log("made %s writable again" % self.folder)


def freeze_button(stage, app):
    return stage.ui.wait("the %s row's Freeze button" % app.name,
                         lambda: stage.ui.button(stage.ui.row(stage.window, app.name), "Freeze"))


def expect_logged(tarnhalt, line):
    expect(line in log_of(tarnhalt), "Tarnhalt did not log \"%s\"" % line)


def scene_readonly_freeze(s):
    """The ledger cannot be written when a freeze has stopped everything:
    the freeze is undone, the notice names the application, nothing is
    recorded, and once the folder is writable again a freeze succeeds."""
    stage = Stage(s)
    editor = stage.apps[0]
    with ReadOnly(s):
        stage.ui.freeze(stage.window, editor, confirm=True)
        stage.ui.notice(stage.window, NOT_LEFT_PAUSED % "Editor")
        stage.ui.wait("every process of Editor to run again", editor.running)
        expect(s.ledger_bytes() is None, "a ledger was written into the read-only folder")
        expect(not stage.ui.row(stage.window, "Editor").name.endswith(". Frozen"), "the Editor row reads Frozen")
        expect_logged(stage.tarnhalt, "Pause record failed: ")
        # A failed freeze leaves pausing on.
        expect(stage.ui.enabled(freeze_button(stage, editor)), "pausing went off after a failed freeze")
    stage.freeze(editor, confirm=False)
    end_tarnhalt(stage.tarnhalt)
    stage.expect_all_running("is still stopped after Tarnhalt ended")
    stage.expect_empty_ledger()


def scene_readonly_resume(s):
    """The ledger cannot be written after a resume: the application runs,
    the notice says the records could not be saved, the old ledger stays,
    and pausing is off: the row's Freeze button is disabled."""
    stage = Stage(s)
    editor = stage.apps[0]
    stage.freeze(editor, confirm=True)
    before = s.ledger_bytes()
    with ReadOnly(s):
        stage.ui.resume(stage.window, editor)
        stage.ui.wait("every process of Editor to run again", editor.running)
        stage.ui.notice(stage.window, NOT_SAVED)
        expect_logged(stage.tarnhalt, "Save failed: ")
        expect(s.ledger_bytes() == before, "the ledger changed in the read-only folder")
        stage.ui.wait("the Editor row's Freeze button to be disabled",
                      lambda: not stage.ui.enabled(freeze_button(stage, editor)))
    # Pausing stays off for the rest of the run, even with the folder back.
    expect(not stage.ui.enabled(freeze_button(stage, editor)), "pausing came back on by itself")
    end_tarnhalt(stage.tarnhalt)


def scene_readonly_quit(s):
    """The ledger cannot be cleared at quit: every application runs again,
    the failure is logged and the ledger keeps its records; the next launch
    recovers from them, resuming what is stopped and clearing the ledger."""
    stage = Stage(s, apps=(("Editor", ("sleep", "sleep")), ("Viewer", ("sleep",))))
    editor, viewer = stage.apps
    stage.freeze_all()
    before = s.ledger_bytes()
    with ReadOnly(s):
        end_tarnhalt(stage.tarnhalt)
        stage.expect_all_running("is still stopped after the quit")
        expect_logged(stage.tarnhalt, "Could not clear pause records on quit: ")
        expect(s.ledger_bytes() == before, "the ledger changed in the read-only folder")

    # The kept ledger still names the processes exactly: whatever of them
    # is stopped at the next launch, the launch resumes.
    for pid in viewer.pids:
        os.kill(pid, signal.SIGSTOP)
    wait_for("Viewer to stop", viewer.stopped)
    stage.launch()
    stage.ui.wait("every process of Viewer to run", viewer.running)
    stage.ui.notice(stage.window, RECOVERED_ONE % "Viewer")
    stage.expect_empty_ledger()
    expect(editor.running(), "Editor stopped (%s)" % editor.states())
    expect(stage.ui.enabled(freeze_button(stage, editor)), "pausing is off after the recovery")
    end_tarnhalt(stage.tarnhalt)


# Any ledger naming the long-path application is larger than this; one
# naming only the short-path one is smaller.
FILE_SIZE_LIMIT = 4096


def limit_file_size():
    # The write then fails with EFBIG instead of the signal ending Tarnhalt.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT))


def scene_full_disk(s):
    """A disk that is full for the ledger (a tmpfs of two pages when the
    scene could mount one, else a file-size limit with SIGXFSZ ignored): the
    freeze that cannot be recorded is undone, the old ledger stays byte for
    byte, and no half-written file is left beside it."""
    # Each process of this application adds its long path to the ledger.
    deep = os.path.join(s.folder, "apps", *(["d" * 200] * 7), "Viewer")
    small_disk = os.environ.get(SMALL_DISK)
    stage = Stage(s, apps=(("Editor", ("sleep", "sleep")), ("Viewer", ("sleep", "sleep"), deep)),
                  preexec_fn=None if small_disk else limit_file_size)
    editor, viewer = stage.apps
    if small_disk:
        log("the support folder is on a tmpfs of two pages")
        expect(os.path.realpath(small_disk) == os.path.realpath(s.support) and os.path.ismount(s.support),
               "the support folder is not the small disk")
    else:
        with open("/proc/%d/limits" % stage.tarnhalt.pid) as f:
            expect(re.search(r"Max file size\s+%d\s+%d" % (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT), f.read()),
                   "Tarnhalt runs without the file-size limit")
        with open("/proc/%d/status" % stage.tarnhalt.pid) as f:
            ignored = int(re.search(r"SigIgn:\s+([0-9a-f]+)", f.read()).group(1), 16)
        expect(ignored & (1 << (signal.SIGXFSZ - 1)), "Tarnhalt does not ignore SIGXFSZ")

    stage.freeze(editor, confirm=True)
    before = s.ledger_bytes()
    expect(len(before) < FILE_SIZE_LIMIT, "the first ledger is already %d bytes" % len(before))

    stage.ui.freeze(stage.window, viewer, confirm=False)
    refused = NOT_LEFT_PAUSED % "Viewer"

    def outcome():
        if refused in stage.ui.labels(stage.window):
            return "refused"
        if stage.ui.row(stage.window, "Viewer").name.endswith(". Frozen"):
            return "frozen"
        return None
    if stage.ui.wait("the freeze of Viewer to end", outcome) == "frozen":
        data = s.ledger_bytes()
        try:
            json.loads(data)
            whole = "it reads as JSON"
        except ValueError:
            whole = "it is not valid JSON: the write was cut short"
        raise Failure("the freeze of Viewer was reported done although the ledger could not be written whole; "
                      "the ledger is now %d bytes and %s" % (len(data), whole))
    stage.ui.wait("every process of Viewer to run again", viewer.running)
    expect(editor.stopped(), "Editor ran again (%s)" % editor.states())
    expect(s.ledger_bytes() == before, "the ledger changed when it could not be written whole")
    expect_logged(stage.tarnhalt, "Pause record failed: ")
    leftovers = sorted(set(os.listdir(s.support)) - {"frozen.json", "instance.lock"})
    expect(not leftovers, "the failed write left %s in the support folder" % leftovers)

    end_tarnhalt(stage.tarnhalt)
    stage.expect_all_running("is still stopped after Tarnhalt ended")
    stage.expect_empty_ledger()


# ---- Notifications ----

NOTIFY_RULE = "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"


class NotifyMonitor:
    """Every Notify call on the bus, whether or not a service owns the name:
    a bus monitor sees what Tarnhalt sends, also into the void."""

    def __init__(self, s):
        require("dbus-monitor")
        self.path = os.path.join(s.folder, "notify-calls.txt")
        # dbus-monitor writes each message whole as it comes.
        with open(self.path, "w") as out:
            s.start(["dbus-monitor", "--session", NOTIFY_RULE], stdout=out, stderr=subprocess.DEVNULL)
        # The bus takes its name away once it is a monitor.
        wait_for("the bus monitor", lambda: self.text().count("member=NameLost"))

    def text(self):
        with open(self.path, errors="replace") as f:
            return f.read()

    def saw(self, title):
        return ('string "%s"' % title) in self.text()


class NotificationServer:
    """The strict freedesktop notification server, in a process of its own."""

    def __init__(self, s, bus):
        self.bus = bus
        self.process = s.start(["/usr/bin/python3", s.tools["notification_server"]], stdout=subprocess.PIPE,
                               text=True)
        expect(self.process.stdout.readline().strip() == "ready", "the notification server did not start")

    def calls(self):
        reply = self.bus.call_blocking("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                       "org.tarnhalt.TestNotificationServer", "Calls", "", ())
        return json.loads(str(reply))

    def posted(self, title):
        return [c for c in self.calls() if c["args"][3:4] == [title]]

    def vanish(self):
        self.process.kill()
        self.process.wait()


def cpu_title(name):
    return name + " is using a lot of CPU"


def scene_notifications_vanish(s):
    """The notification service goes away between two alerts and a new one
    starts later: the alert sent while none runs is dropped without a hang
    or a crash, and the next alert reaches the new service, well formed."""
    require_modules("dbus")
    # Alerts on from the start: every application at 20% of a core or more
    # for three samples in a row is reported once.
    s.write_settings(alertsEnabled=True, cpuThreshold=20, refreshSeconds=1, alertCooldownMinutes=5)
    bus = session_bus()
    monitor = NotifyMonitor(s)
    first = NotificationServer(s, bus)
    wait_for("the notification service", lambda: name_owner(bus, "org.freedesktop.Notifications"))
    stage = Stage(s)
    burners = [s.add_application(name, ("burn",), start=False) for name in ("Alpha", "Bravo", "Charlie")]
    alpha, bravo, charlie = burners
    ui = stage.ui

    def answers():
        # An action Tarnhalt does not have: the reply comes only once its
        # main thread has taken the call.
        import dbus
        try:
            bus.call_blocking("org.tarnhalt.Tarnhalt", "/org/tarnhalt/Tarnhalt", "org.freedesktop.Application",
                              "ActivateAction", "sava{sv}", ("none", dbus.Array([], signature="v"), {}), timeout=5)
            return True
        except dbus.DBusException as error:
            log("Tarnhalt did not answer: %s" % error)
            return False

    alpha.start()
    ui.wait("the alert about Alpha", lambda: first.posted(cpu_title("Alpha")), timeout=20)
    alpha.end()

    first.vanish()
    wait_for("the notification service to go", lambda: not name_owner(bus, "org.freedesktop.Notifications"))
    bravo.start()
    ui.wait("the alert about Bravo, sent with no service", lambda: monitor.saw(cpu_title("Bravo")), timeout=20)
    expect(stage.tarnhalt.poll() is None, "Tarnhalt ended when its alert found no service")
    expect(answers(), "Tarnhalt does not answer")
    bravo.end()

    second = NotificationServer(s, bus)
    charlie.start()
    ui.wait("the alert about Charlie", lambda: second.posted(cpu_title("Charlie")), timeout=20)
    call = second.posted(cpu_title("Charlie"))[0]
    expect(call["signature"] == "susssasa{sv}i", "the alert went out as %s" % call["signature"])
    expect(re.fullmatch(r"Charlie has stayed around \d+% of one processor core\.", call["args"][4]),
           "the alert reads \"%s\"" % call["args"][4])
    expect(not second.posted(cpu_title("Bravo")), "the alert sent with no service came later")
    charlie.end()
    end_tarnhalt(stage.tarnhalt)
