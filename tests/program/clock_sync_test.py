"""At START the real program asks systemd-timedated whether the clock is kept in time: on a
private system bus with a stand-in timedated (python3-dbusmock's template), synchronisation
off gives one "Clock Not Synchronised" box that says how to turn it on; synchronisation on but
not yet done is asked about again three minutes later (the clock runs twenty times fast here),
and gives the box only if it is still not done then; a synchronised clock, a bus without
timedated and no system bus at all say nothing. Nothing is said before START. Each case is a row."""
import os
import sys
import time

import common
import installation
import pixels
import system_bus
import x11
from common import START_GREEN

TITLE = "Clock Not Synchronised"
FOLLOWS = "Bells follow this computer's clock, which is not kept in time by a time server: "
TURN_ON = ("\n\nTo turn time synchronisation on, run as root:\ntimedatectl set-ntp true\n\n"
           "The schedule runs all the same.")
OFF_TEXT = FOLLOWS + "time synchronisation is off." + TURN_ON
NOT_YET_TEXT = (FOLLOWS + "time synchronisation is on, but the clock has not been synchronised "
                "yet. Check that this computer can reach a time server." + TURN_ON)

# label, the stand-in's parameters (None: no timedated; "no bus": no system bus at all),
# NTPSynchronized set false after it starts, set true again after START, the box's text
# (None: no box).
CASES = [
    ("synchronised", '{"NTP": true}', False, False, None),
    ("synchronisation off", '{"NTP": false}', False, False, OFF_TEXT),
    ("on, still not synchronised after three minutes", '{"NTP": true}', True, False, NOT_YET_TEXT),
    ("on, synchronised within three minutes", '{"NTP": true}', True, True, None),
    ("no timedated on the bus", None, False, False, None),
    ("no system bus", "no bus", False, False, None),
]
# Where the answer is "not yet", the program's clock runs this many times fast, so that its
# second question, three minutes after START, comes within seconds.
FAST = 20


class TimedatedBus(system_bus.PrivateSystemBus):
    """A dbus-daemon of our own, and timedated's stand-in on it when asked for."""

    GET = ["--dest=org.freedesktop.timedate1", "/org/freedesktop/timedate1",
           "org.freedesktop.DBus.Properties.Get", "string:org.freedesktop.timedate1",
           "string:NTPSynchronized"]

    def start_timedated(self, parameters, not_yet_synchronised):
        self.start_mock("timedated", "--parameters", parameters)
        common.wait_until(lambda: self.send(*self.GET).returncode == 0,
                          message="the stand-in timedated did not appear on the bus")
        if not_yet_synchronised:
            self.set_synchronised(False)

    def set_synchronised(self, synchronised):
        value = "true" if synchronised else "false"
        reply = self.send("--dest=org.freedesktop.timedate1", "/org/freedesktop/timedate1",
                          "org.freedesktop.DBus.Properties.Set",
                          "string:org.freedesktop.timedate1", "string:NTPSynchronized",
                          "variant:boolean:" + value)
        assert reply.returncode == 0, reply.stderr
        assert value in self.send(*self.GET).stdout, "NTPSynchronized did not become " + value


def run_case(tolvane, label, parameters, not_yet_synchronised, synchronised_later, text):
    bus = None
    app = installation.Installation(tolvane)
    try:
        if parameters == "no bus":
            address = "unix:path=" + os.path.join(app.root, "no-bus-here")
        else:
            bus = TimedatedBus()
            address = bus.address
            if parameters is not None:
                bus.start_timedated(parameters, not_yet_synchronised)
        faketime = "@2026-03-02 06:00:00" + (" x%d" % FAST if not_yet_synchronised else "")
        window = app.start(faketime=faketime, env_extra={"DBUS_SYSTEM_BUS_ADDRESS": address})
        start = pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0]
        time.sleep(1)
        assert not app.visible("^%s$" % TITLE), "%s: a box before START" % label
        x11.click(window, start)
        if not_yet_synchronised:
            # A minute of the program's clock: asked once, and nothing said yet.
            time.sleep(60 / FAST)
            assert not app.visible("^%s$" % TITLE), "%s: a box before it was asked again" % label
            if synchronised_later:
                bus.set_synchronised(True)
        if text is None:
            # Past the second question, where there is one.
            time.sleep(240 / FAST if not_yet_synchronised else 3)
            assert not app.visible("^%s$" % TITLE), "%s: a box for a clock kept in time" % label
        else:
            box = app.find_window("^%s$" % TITLE, timeout=15 + (180 / FAST if not_yet_synchronised else 0))
            time.sleep(1)
            assert len(app.visible("^%s$" % TITLE)) == 1, "%s: more than one box" % label
            assert pixels.box_shows(box, "warning", TITLE, text), (
                "%s: the box does not say %r" % (label, text))
            x11.focus_and_keys(box, "Return")
            common.wait_until(lambda: not app.visible("^%s$" % TITLE),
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
