"""A system bus of the test's own (a dbus-daemon on a socket in a scratch folder), with
python3-dbusmock's stand-in for one of systemd's services on it when asked for."""
import os
import re
import shutil
import subprocess
import tempfile

from common import require, wait_until

DEBIAN_PYTHON = "/usr/bin/python3"  # the Python that Debian's python3-dbusmock is installed for

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""


def require_dbusmock():
    require(subprocess.run([DEBIAN_PYTHON, "-c", "import dbusmock"],
                           capture_output=True).returncode == 0,
            "python3-dbusmock for " + DEBIAN_PYTHON)


class PrivateSystemBus:
    """A dbus-daemon of our own; address is what DBUS_SYSTEM_BUS_ADDRESS names it by."""

    def __init__(self):
        require(shutil.which("dbus-daemon"), "dbus-daemon (package dbus)")
        require(shutil.which("dbus-send"), "dbus-send (package dbus)")
        self.root = tempfile.mkdtemp(prefix="tolvane-bus-")
        socket = os.path.join(self.root, "system_bus_socket")
        self.address = "unix:path=" + socket
        config = os.path.join(self.root, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(socket=socket))
        self.daemon = subprocess.Popen(["dbus-daemon", "--nofork", "--config-file=" + config],
                                       stderr=subprocess.DEVNULL)
        self.mocks = []
        wait_until(self.bus_answers, message="the private bus did not start")

    def send(self, *words):
        return subprocess.run(["dbus-send", "--bus=" + self.address, "--print-reply"] + list(words),
                              capture_output=True, text=True)

    def bus_answers(self):
        return self.send("--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus.ListNames").returncode == 0

    def start_mock(self, template, *arguments):
        """Starts python3-dbusmock's stand-in from that template on the bus (arguments:
        further words for dbusmock, such as "--parameters", "{...}"). Each logs the calls it
        is asked to a file of its own, which calls() reads."""
        require_dbusmock()
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address)
        self.mocks.append(subprocess.Popen(
            [DEBIAN_PYTHON, "-m", "dbusmock", "--template", template,
             "-l", self.log_of(template)] + list(arguments), env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def log_of(self, template):
        return os.path.join(self.root, template + ".log")

    def calls(self, template, method):
        """How many times the stand-in from that template was asked that method."""
        try:
            with open(self.log_of(template)) as f:
                return sum(1 for line in f if re.search(r"\b%s\b" % method, line))
        except FileNotFoundError:
            return 0

    def close(self):
        for process in list(reversed(self.mocks)) + [self.daemon]:
            if process and process.poll() is None:
                process.terminate()
                process.wait(10)
        shutil.rmtree(self.root, ignore_errors=True)


class LogindBus(PrivateSystemBus):
    """A dbus-daemon of our own, and logind's stand-in on it."""

    def __init__(self):
        require_dbusmock()
        super().__init__()
        self.start_mock("logind")
        wait_until(lambda: self.inhibitors() is not None,
                   message="the stand-in logind did not appear on the bus")

    def inhibitors(self):
        """The locks logind holds, as (what, who, why, mode); None while logind is not there."""
        reply = self.send("--dest=org.freedesktop.login1", "/org/freedesktop/login1",
                          "org.freedesktop.login1.Manager.ListInhibitors")
        if reply.returncode != 0:
            return None
        texts = re.findall(r'string "((?:[^"\\]|\\.)*)"', reply.stdout)
        return [tuple(texts[i:i + 4]) for i in range(0, len(texts), 4)]

    def wait_for(self, expected, failure):
        """Waits until logind holds exactly the expected locks; failure names what went wrong."""
        seen = []
        try:
            wait_until(lambda: seen.append(self.inhibitors()) or seen[-1] == expected)
        except AssertionError:
            raise AssertionError("%s: logind holds %r" % (failure, seen[-1])) from None
