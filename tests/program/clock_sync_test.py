"""At START the real program asks systemd-timedated whether the clock is kept in time: on a
private system bus with a stand-in timedated (python3-dbusmock's template), synchronisation
off and synchronisation on but not yet done each give one "Clock Not Synchronised" box that
says how to turn it on; a synchronised clock, a bus without timedated and no system bus at all
say nothing. Nothing is said before START. Each case is a row."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import harness

START_GREEN = (0x00, 0xD9, 0x8E)
DEBIAN_PYTHON = "/usr/bin/python3"
TITLE = "Clock Not Synchronised"
FOLLOWS = "Bells follow this computer's clock, which is not kept in time by a time server: "
TURN_ON = ("\n\nTo turn time synchronisation on, run as root:\ntimedatectl set-ntp true\n\n"
           "The schedule runs all the same.")
OFF_TEXT = FOLLOWS + "time synchronisation is off." + TURN_ON
NOT_YET_TEXT = (FOLLOWS + "time synchronisation is on, but the clock has not been synchronised "
                "yet. Check that this computer can reach a time server." + TURN_ON)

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

# label, the stand-in's parameters (None: no timedated; "no bus": no system bus at all),
# NTPSynchronized set false after it starts, the box's text (None: no box).
CASES = [
    ("synchronised", '{"NTP": true}', False, None),
    ("synchronisation off", '{"NTP": false}', False, OFF_TEXT),
    ("on, not yet synchronised", '{"NTP": true}', True, NOT_YET_TEXT),
    ("no timedated on the bus", None, False, None),
    ("no system bus", "no bus", False, None),
]


def require(condition, piece):
    if not condition:
        raise AssertionError("%s is needed for this test (scripts/install-deps --test)" % piece)


class PrivateSystemBus:
    """A dbus-daemon of our own, and timedated's stand-in on it when asked for."""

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
        self.mock = None
        harness.wait_until(lambda: self.send("--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus.ListNames").returncode == 0,
                           message="the private bus did not start")

    def send(self, *words):
        return subprocess.run(["dbus-send", "--bus=" + self.address, "--print-reply"] + list(words),
                              capture_output=True, text=True)

    def start_timedated(self, parameters, not_yet_synchronised):
        require(subprocess.run([DEBIAN_PYTHON, "-c", "import dbusmock"],
                               capture_output=True).returncode == 0,
                "python3-dbusmock for " + DEBIAN_PYTHON)
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address)
        self.mock = subprocess.Popen([DEBIAN_PYTHON, "-m", "dbusmock", "--template", "timedated",
                                      "--parameters", parameters], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        get = ["--dest=org.freedesktop.timedate1", "/org/freedesktop/timedate1",
               "org.freedesktop.DBus.Properties.Get", "string:org.freedesktop.timedate1",
               "string:NTPSynchronized"]
        harness.wait_until(lambda: self.send(*get).returncode == 0,
                           message="the stand-in timedated did not appear on the bus")
        if not_yet_synchronised:
            reply = self.send("--dest=org.freedesktop.timedate1", "/org/freedesktop/timedate1",
                              "org.freedesktop.DBus.Properties.Set",
                              "string:org.freedesktop.timedate1", "string:NTPSynchronized",
                              "variant:boolean:false")
            assert reply.returncode == 0, reply.stderr
            assert "false" in self.send(*get).stdout, "NTPSynchronized did not become false"

    def close(self):
        for process in (self.mock, self.daemon):
            if process and process.poll() is None:
                process.terminate()
                process.wait(10)
        shutil.rmtree(self.root, ignore_errors=True)


def run_case(tolvane, label, parameters, not_yet_synchronised, text):
    bus = None
    app = harness.Installation(tolvane)
    try:
        if parameters == "no bus":
            address = "unix:path=" + os.path.join(app.root, "no-bus-here")
        else:
            bus = PrivateSystemBus()
            address = bus.address
            if parameters is not None:
                bus.start_timedated(parameters, not_yet_synchronised)
        window = app.start(faketime="@2026-03-02 06:00:00",
                           env_extra={"DBUS_SYSTEM_BUS_ADDRESS": address})
        start = harness.wait_for_boxes(window, START_GREEN, min_size=40)[0]
        time.sleep(1)
        assert not app.visible("^%s$" % TITLE), "%s: a box before START" % label
        harness.click(window, start)
        if text is None:
            time.sleep(3)
            assert not app.visible("^%s$" % TITLE), "%s: a box for a clock kept in time" % label
        else:
            box = app.find_window("^%s$" % TITLE, timeout=15)
            time.sleep(1)
            assert len(app.visible("^%s$" % TITLE)) == 1, "%s: more than one box" % label
            assert harness.box_shows(box, "warning", TITLE, text), (
                "%s: the box does not say %r" % (label, text))
            harness.focus_and_keys(box, "Return")
            harness.wait_until(lambda: not app.visible("^%s$" % TITLE),
                               message="%s: the box did not close" % label)
        assert app.process.poll() is None, "%s: the program ended" % label
        status = app.quit()
        assert status == 0, "%s: exit status %r" % (label, status)
        assert app.unexpected_errors() == "", "%s: standard error: %r" % (label, app.unexpected_errors())
        assert app.output() == "", "%s: standard output: %r" % (label, app.output())
        print("%s: %s" % (label, "told" if text else "nothing said"))
    finally:
        app.cleanup()
        if bus is not None:
            bus.close()


def main(tolvane):
    for case in CASES:
        run_case(tolvane, *case)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
