"""A stand-in for xdg-desktop-portal's FileChooser, run by portal.py on a private session bus:
org.freedesktop.portal.Desktop with OpenFile on /org/freedesktop/portal/desktop. Each call is
logged as one JSON line; the request object it returns answers with its Response signal once
the trigger file exists (the test "chooses"), as its mode says."""
import argparse
import json
import os
import sys
import urllib.parse

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
CHOOSER = "org.freedesktop.portal.FileChooser"
REQUEST = "org.freedesktop.portal.Request"


def plain(value):
    """A D-Bus value as JSON can hold it (byte arrays as lists of numbers)."""
    if isinstance(value, (dbus.Array, list)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Struct, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.UInt32, dbus.Int32, dbus.UInt64, dbus.Int64)):
        return int(value)
    return str(value)


class Request(dbus.service.Object):
    def __init__(self, bus, path, log):
        super().__init__(bus, path)
        self.log = log

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        self.log({"method": "Close", "handle": self.__dbus_object_path__})
        self.remove_from_connection()

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, code, results):
        pass


class Chooser(dbus.service.Object):
    def __init__(self, bus, args):
        super().__init__(bus, PATH)
        self.bus = bus
        self.args = args
        self.held = []  # requests waiting for the trigger

    def log(self, entry):
        with open(self.args.log, "a") as f:
            f.write(json.dumps(entry) + "\n")

    @dbus.service.method(CHOOSER, in_signature="ssa{sv}", out_signature="o",
                         sender_keyword="sender", async_callbacks=("reply", "error"))
    def OpenFile(self, parent_window, title, options, sender=None, reply=None, error=None):
        self.log({"method": "OpenFile", "parent_window": str(parent_window), "title": str(title),
                  "options": plain(options), "sender": str(sender)})
        if self.args.mode == "error":
            error(dbus.exceptions.DBusException("the backend failed",
                                                name="org.freedesktop.portal.Error.Failed"))
            return
        if self.args.mode == "silent":
            return  # never answered
        token = str(options.get("handle_token", "t"))
        path = "%s/request/%s/%s" % (PATH, str(sender)[1:].replace(".", "_"), token)
        request = Request(self.bus, path, self.log)
        reply(dbus.ObjectPath(path))
        self.held.append(request)

    def poll(self):
        if self.held and os.path.exists(self.args.trigger):
            os.remove(self.args.trigger)
            for request in self.held:
                if self.args.mode == "answer":
                    uri = "file://" + urllib.parse.quote(self.args.chosen)
                    request.Response(dbus.UInt32(0), dbus.Dictionary(
                        {"uris": dbus.Array([uri], signature="s"),
                         "choices": dbus.Array([], signature="(ss)")}, signature="sv"))
                elif self.args.mode == "cancel":
                    request.Response(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))
                else:
                    request.Response(dbus.UInt32(2), dbus.Dictionary({}, signature="sv"))
            self.held = []
        return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--trigger", required=True)
    parser.add_argument("--chosen")
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(BUS_NAME, bus)
    chooser = Chooser(bus, args)
    GLib.timeout_add(50, chooser.poll)
    loop = GLib.MainLoop()
    try:
        loop.run()
    finally:
        del name
    return 0


if __name__ == "__main__":
    sys.exit(main())
