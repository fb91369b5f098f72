"""The machine is kept awake while the bells run: on a private system bus with a stand-in
logind (python3-dbusmock's template), START takes a "sleep:idle" inhibitor lock and STOP
lets it go. With no system bus at all, START works as ever and a bell rings."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import harness

START_GREEN = (0x00, 0xD9, 0x8E)
STOP_RED = (0xFF, 0x6B, 0x6B)
DEBIAN_PYTHON = "/usr/bin/python3"
EXPECTED = [("sleep:idle", "Tolvane", "Ringing the school bells", "block")]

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


def require(condition, piece):
    if not condition:
        raise AssertionError("%s is needed for this test (scripts/install-deps --test)" % piece)


class PrivateSystemBus:
    """A dbus-daemon of our own, and logind's stand-in on it."""

    def __init__(self):
        require(shutil.which("dbus-daemon"), "dbus-daemon (package dbus)")
        require(shutil.which("dbus-send"), "dbus-send (package dbus)")
        require(subprocess.run([DEBIAN_PYTHON, "-c", "import dbusmock"],
                               capture_output=True).returncode == 0,
                "python3-dbusmock for " + DEBIAN_PYTHON)
        self.root = tempfile.mkdtemp(prefix="tolvane-bus-")
        self.address = "unix:path=" + os.path.join(self.root, "system_bus_socket")
        config = os.path.join(self.root, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(socket=os.path.join(self.root, "system_bus_socket")))
        self.daemon = subprocess.Popen(["dbus-daemon", "--nofork", "--config-file=" + config],
                                       stderr=subprocess.DEVNULL)
        self.mock = None
        harness.wait_until(self.bus_answers, message="the private bus did not start")
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address)
        self.mock = subprocess.Popen([DEBIAN_PYTHON, "-m", "dbusmock", "--template", "logind"],
                                     env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        harness.wait_until(lambda: self.inhibitors() is not None,
                           message="the stand-in logind did not appear on the bus")

    def send(self, *words):
        return subprocess.run(["dbus-send", "--bus=" + self.address, "--print-reply"] + list(words),
                              capture_output=True, text=True)

    def bus_answers(self):
        return self.send("--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus.ListNames").returncode == 0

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
            harness.wait_until(lambda: seen.append(self.inhibitors()) or seen[-1] == expected)
        except AssertionError:
            raise AssertionError("%s: logind holds %r" % (failure, seen[-1])) from None

    def close(self):
        for process in (self.mock, self.daemon):
            if process and process.poll() is None:
                process.terminate()
                process.wait(10)
        shutil.rmtree(self.root, ignore_errors=True)


def start_and_stop_hold_and_release(tolvane):
    bus = PrivateSystemBus()
    app = harness.Installation(tolvane)
    try:
        window = app.start(faketime="@2026-03-02 06:00:00",
                           env_extra={"DBUS_SYSTEM_BUS_ADDRESS": bus.address})
        start = harness.wait_for_boxes(window, START_GREEN, min_size=40)[0]
        assert bus.inhibitors() == [], "a lock was taken before START: %r" % bus.inhibitors()
        harness.click(window, start)
        bus.wait_for(EXPECTED, "no inhibitor after START")
        stop = [b for b in harness.wait_for_boxes(window, STOP_RED, min_size=40) if b[1] > start[3]]
        assert stop, "STOP button not found below START"
        harness.click(window, stop[0])
        bus.wait_for([], "the inhibitor outlived STOP")
        harness.click(window, start)
        bus.wait_for(EXPECTED, "no inhibitor after START again")
        harness.close_window(window)
        harness.answer_box(app.process.pid, "^Quit Tolvane$", "alt+y")
        assert app.process.wait(30) == 0, "exit status %r" % app.process.returncode
        bus.wait_for([], "the inhibitor outlived the program")
        assert app.errors().replace(disk_driver_notice(app), "") == "", app.errors()

        # However the process ends, the kernel closes the lock's descriptor.
        window = app.start(faketime="@2026-03-02 06:00:00",
                           env_extra={"DBUS_SYSTEM_BUS_ADDRESS": bus.address})
        harness.click(window, harness.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        bus.wait_for(EXPECTED, "no inhibitor after START")
        app.process.kill()
        app.process.wait()
        bus.wait_for([], "the inhibitor outlived the process")
    finally:
        app.cleanup()
        bus.close()


def disk_driver_notice(app):
    """What SDL's disk driver itself says on standard error."""
    return ("CRITICAL: You are using the SDL disk i/o audio driver!\n"
            "CRITICAL:  Writing to file [%s].\n" % app.audio_out)


def start_without_a_bus_rings(tolvane):
    app = harness.Installation(tolvane)
    try:
        app.make_tone("alert.mp3")
        missing = "unix:path=" + os.path.join(app.root, "no-bus-here")
        window = app.start(faketime="@2026-03-02 07:26:54", env_extra={"DBUS_SYSTEM_BUS_ADDRESS": missing})
        harness.click(window, harness.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        harness.wait_until(lambda: harness.first_loud_sample(app.audio_out) is not None,
                           timeout=60, message="no bell rang after START without a system bus")
        assert app.process.poll() is None, "the program ended"
        assert app.output() == "", "standard output: %r" % app.output()
        assert app.errors().replace(disk_driver_notice(app), "") == "", app.errors()
    finally:
        app.cleanup()


def main(tolvane):
    start_and_stop_hold_and_release(tolvane)
    start_without_a_bus_rings(tolvane)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
