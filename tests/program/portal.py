"""A session bus of the test's own (a dbus-daemon on a socket in a scratch folder) and, when
asked for, a stand-in for xdg-desktop-portal's FileChooser on it: a small python3-dbus service
(portal_standin.py) that logs each OpenFile it is asked, with its arguments, and answers as the
test tells it: with a file, cancelled, as a failed backend does, with an error, or never."""
import json
import os
import shutil
import subprocess
import tempfile

from common import require, wait_until

DEBIAN_PYTHON = "/usr/bin/python3"  # the Python that Debian's python3-dbus is installed for
STANDIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "portal_standin.py")

# No service folders: nothing on this bus is started on demand, a real portal least of all.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
"""


class PrivateSessionBus:
    """A dbus-daemon of our own; address is what DBUS_SESSION_BUS_ADDRESS names it by."""

    def __init__(self):
        require(shutil.which("dbus-daemon"), "dbus-daemon (package dbus)")
        require(shutil.which("dbus-send"), "dbus-send (package dbus)")
        require(subprocess.run([DEBIAN_PYTHON, "-c", "import dbus, gi"],
                               capture_output=True).returncode == 0,
                "python3-dbus and python3-gi for " + DEBIAN_PYTHON)
        self.root = tempfile.mkdtemp(prefix="tolvane-session-bus-")
        socket = os.path.join(self.root, "bus")
        self.address = "unix:path=" + socket
        config = os.path.join(self.root, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(socket=socket))
        self.daemon = subprocess.Popen(["dbus-daemon", "--nofork", "--config-file=" + config],
                                       stderr=subprocess.DEVNULL)
        self.standin = None
        wait_until(lambda: self.owner_of("org.freedesktop.DBus"),
                   message="the private session bus did not start")

    def owner_of(self, name):
        """Whether the name has an owner on the bus."""
        reply = subprocess.run(["dbus-send", "--bus=" + self.address, "--print-reply",
                                "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                               capture_output=True, text=True)
        return reply.returncode == 0 and "boolean true" in reply.stdout

    def start_portal(self, mode, chosen=None):
        """Starts the stand-in. mode: "answer" (with the file chosen once told to, see
        answer()), "cancel" or "end" (response 1 or 2, once told to), "error" (OpenFile
        fails), "silent" (OpenFile is never answered)."""
        self.log = os.path.join(self.root, "portal.log")
        self.trigger = os.path.join(self.root, "answer-now")
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        self.standin = subprocess.Popen(
            [DEBIAN_PYTHON, STANDIN, "--mode", mode, "--log", self.log, "--trigger", self.trigger]
            + (["--chosen", chosen] if chosen else []),
            env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.root, "portal.err"), "w"))
        wait_until(lambda: self.owner_of("org.freedesktop.portal.Desktop"),
                   message="the stand-in portal did not appear on the bus")

    def answer(self):
        """Lets the stand-in answer the requests it holds."""
        with open(self.trigger, "w"):
            pass

    def requests(self):
        """What the stand-in was asked, oldest first: dicts of its log (method, parent_window,
        title, options; or method Close and its handle)."""
        try:
            with open(self.log) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def errors(self):
        try:
            with open(os.path.join(self.root, "portal.err")) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def close(self):
        for process in (self.standin, self.daemon):
            if process and process.poll() is None:
                process.terminate()
                process.wait(10)
        shutil.rmtree(self.root, ignore_errors=True)
