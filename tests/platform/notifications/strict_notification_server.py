#!/usr/bin/python3
"""A strict freedesktop notification server on the session bus.

Records every Notify call with its signature and refuses any signature but
susssasa{sv}i, as GNOME Shell and dunst do. A second interface lets the
test read the calls back and close a notification as a user would.
With --silent it owns the name but never answers GetServerInformation;
with --markup it advertises body-markup.
Prints "ready" once it owns org.freedesktop.Notifications.
"""

import json
import sys

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
TEST_INTERFACE = "org.tarnhalt.TestNotificationServer"
NOTIFY_SIGNATURE = "susssasa{sv}i"


def plain(value):
    """A D-Bus value as JSON."""
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, list)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.String, str)):
        return str(value)
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (int, dbus.UInt32, dbus.Int32, dbus.Byte)):
        return int(value)
    return repr(value)


def type_code(value):
    for kind, code in ((dbus.String, "s"), (dbus.UInt32, "u"), (dbus.Int32, "i"), (dbus.Boolean, "b"),
                       (dbus.Byte, "y"), (dbus.Int64, "x"), (dbus.UInt64, "t"), (dbus.Double, "d")):
        if isinstance(value, kind):
            return code
    return type(value).__name__


class Server(dbus.service.Object):
    def __init__(self, bus, silent, markup):
        super().__init__(bus, PATH)
        self.silent = silent
        self.markup = markup
        self.calls = []
        self.shown = set()
        self.next_id = 1

    @dbus.service.method(NAME, in_signature="", out_signature="ssss", async_callbacks=("reply", "error"))
    def GetServerInformation(self, reply, error):
        if not self.silent:
            reply("strict-test-server", "Tarnhalt tests", "1.0", "1.2")

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "body-markup"] if self.markup else ["body"]

    def screen(self, bus, message):
        """Records every Notify call before any handler sees it, and refuses
        one whose signature is not susssasa{sv}i."""
        if message.get_type() != 1 or message.get_member() != "Notify" or message.get_interface() != NAME:
            return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
        args = message.get_args_list()
        signature = message.get_signature()
        call = {"signature": signature, "args": [plain(a) for a in args]}
        if len(args) > 6 and isinstance(args[6], dbus.Dictionary):
            call["hint_types"] = {str(k): type_code(v) for k, v in args[6].items()}
        self.calls.append(call)
        if signature == NOTIFY_SIGNATURE:
            return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
        bus.send_message(dbus.lowlevel.ErrorMessage(
            message, "org.freedesktop.DBus.Error.InvalidArgs", "Notify takes susssasa{sv}i, not " + signature))
        return dbus.lowlevel.HANDLER_RESULT_HANDLED

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
        replaces = int(replaces_id)
        if replaces in self.shown:
            return replaces
        notification = self.next_id
        self.next_id += 1
        self.shown.add(notification)
        return notification

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, notification):
        self.close(notification, 3)

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, notification, reason):
        pass

    def close(self, notification, reason):
        if notification in self.shown:
            self.shown.discard(notification)
            self.NotificationClosed(notification, reason)

    @dbus.service.method(TEST_INTERFACE, in_signature="", out_signature="s")
    def Calls(self):
        return json.dumps(self.calls)

    @dbus.service.method(TEST_INTERFACE, in_signature="u", out_signature="")
    def Dismiss(self, notification):
        """Closes a notification as the user would (reason 2)."""
        self.close(notification, 2)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    server = Server(bus, "--silent" in sys.argv[1:], "--markup" in sys.argv[1:])
    bus.add_message_filter(server.screen)
    # The name comes last, so nobody reaches the server before it is whole.
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, server


if __name__ == "__main__":
    main()
