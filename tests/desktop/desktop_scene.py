#!/usr/bin/python3
"""Tarnhalt on a real desktop stack, headless.

    desktop_scene.py SCENE --program TARNHALT --helper TEST_HELPER [--pictures DIR]

Each scene runs in a session bus of its own (dbus-run-session), with an X
server (Xvfb) or a Wayland compositor and whatever else it needs, and ends
every process it started. The Wayland scenes' bus activates no service.
Pictures a scene takes are copied to DIR. When run as root, the whole scene runs as the user "nobody", from
copies of the programs in a folder of its own: Tarnhalt never pauses root's
processes, and a session bus admits only its owner. Exit status 0 is a
pass, 1 a failure, 77 a skip (a needed tool is missing).

The scenes live in the scenes_*.py files beside this one, as functions
named scene_NAME; scenelib.py holds what they share.
"""

import argparse
import glob
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
# The scene modules sit beside this file; no byte code is left in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)

import scenes_faults  # noqa: E402
import scenes_freeze  # noqa: E402
import scenes_shell  # noqa: E402
import scenes_wayland  # noqa: E402
from scenelib import SMALL_DISK, Failure, Scene, Skip, log  # noqa: E402

SKIP = 77
NOBODY = "nobody"
SCENE_LIMIT = 80
# The strict notification server the notification scenes run.
NOTIFICATION_SERVER = os.path.join(HERE, "..", "platform", "notifications", "strict_notification_server.py")

SCENES = {name[len("scene_"):]: function
          for module in (scenes_shell, scenes_freeze, scenes_faults, scenes_wayland)
          for name, function in vars(module).items() if name.startswith("scene_")}


def inner(args):
    tools = {"notification_server": os.path.join(HERE, "notification_server.py"),
             "sni_watcher": os.path.join(HERE, "sni_watcher.py")}
    s = Scene(args.program, args.helper, args.folder, tools)
    try:
        SCENES[args.scene](s)
        log("passed")
        return 0
    except Skip as skip:
        log("skipped: %s" % skip)
        return SKIP
    except Exception as failure:
        if not isinstance(failure, Failure):
            traceback.print_exc()
        log("FAILED: %s" % failure)
        if s.env.get("DISPLAY"):
            shot = os.path.join(tempfile.gettempdir(), "tarnhalt-%s-%d.png" % (args.scene, os.getpid()))
            if shutil.which("import") and s.run(["import", "-window", "root", shot]).returncode == 0:
                log("the screen is in " + shot)
        for path in sorted(glob.glob(os.path.join(s.folder, "tarnhalt-*.log"))):
            with open(path, errors="replace") as f:
                log("%s:\n%s" % (os.path.basename(path), f.read()))
        return 1
    finally:
        s.end()


# Scenes that want the support folder on a disk of two pages, so that a
# ledger longer than one page finds the disk full. Only root may mount it;
# without it, the scene limits the file size instead.
SMALL_DISK_SCENES = ("full_disk",)


def mount_small_disk(path, user):
    os.makedirs(path)
    options = "size=8k,mode=0700,uid=%d,gid=%d" % (user.pw_uid, user.pw_gid)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tarnhalt-scene", path],
                      stderr=subprocess.DEVNULL).returncode != 0:
        log("no tmpfs could be mounted; the scene limits the file size instead")
        return None
    return path


# The bus of the scenes that start programs which would have services
# activated that the scene never started and could not end.
NO_ACTIVATION = "session-noactivation.conf"
NO_ACTIVATION_SCENES = tuple(name for name in SCENES if name.startswith("wayland_"))


def keep_pictures(source, target):
    if not target or not os.path.isdir(source):
        return
    os.makedirs(target, exist_ok=True)
    for path in glob.glob(os.path.join(source, "*.png")):
        shutil.copy(path, target)
        log("picture: " + os.path.join(target, os.path.basename(path)))


def outer(args):
    tools = ("dbus-run-session",) if args.scene in NO_ACTIVATION_SCENES else ("dbus-run-session", "Xvfb")
    for tool in tools:
        if not shutil.which(tool):
            log("skipped: %s is not installed" % tool)
            return SKIP
    folder = tempfile.mkdtemp(prefix="tarnhalt-scene-")
    small_disk = None
    try:
        # Copies of everything the scene runs, where its user can reach them.
        for name, path in (("tarnhalt", args.program), ("helper", args.helper),
                           ("notification_server.py", NOTIFICATION_SERVER)):
            shutil.copy(path, os.path.join(folder, name))
        for path in glob.glob(os.path.join(HERE, "*.py")) + [os.path.join(HERE, NO_ACTIVATION)]:
            shutil.copy(path, folder)
        program, helper = (os.path.join(folder, n) for n in ("tarnhalt", "helper"))
        script = os.path.join(folder, os.path.basename(__file__))
        data = os.path.join(folder, "home")
        os.makedirs(data)
        bus = ["--config-file=" + os.path.join(folder, NO_ACTIVATION)] if args.scene in NO_ACTIVATION_SCENES else []
        command = ["dbus-run-session", *bus, "--", "/usr/bin/python3", script, args.scene, "--inner",
                   "--program", program, "--helper", helper, "--folder", data]
        env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "XDG_", "DISPLAY", "WAYLAND"))}
        if os.getuid() == 0:
            user = pwd.getpwnam(NOBODY)
            if args.scene in SMALL_DISK_SCENES:
                small_disk = mount_small_disk(os.path.join(data, "xdg_data_home", "Tarnhalt"), user)
                if small_disk:
                    env[SMALL_DISK] = small_disk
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
            return scene.wait(timeout=SCENE_LIMIT)
        except subprocess.TimeoutExpired:
            log("FAILED: the scene took longer than %d s" % SCENE_LIMIT)
            return 1
        finally:
            try:
                os.killpg(scene.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            scene.wait()
            keep_pictures(os.path.join(data, "pictures"), args.pictures)
    finally:
        if small_disk:
            subprocess.run(["umount", "--lazy", small_disk], check=False)
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scene", choices=sorted(SCENES))
    parser.add_argument("--program", required=True)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--folder")
    parser.add_argument("--pictures")
    parser.add_argument("--inner", action="store_true")
    args = parser.parse_args()
    sys.exit(inner(args) if args.inner else outer(args))


if __name__ == "__main__":
    main()
