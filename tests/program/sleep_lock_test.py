"""The machine is kept awake while the bells run: on a private system bus with a stand-in
logind (python3-dbusmock's template), START takes a "sleep:idle" inhibitor lock and STOP
lets it go. With no system bus at all, START works as ever and a bell rings."""
import os
import sys

import common
import installation
import pixels
import sound_capture
import system_bus
import x11
from common import START_GREEN, STOP_RED

EXPECTED = [("sleep:idle", "Tolvane", "Ringing the school bells", "block")]


def start_and_stop_hold_and_release(tolvane):
    bus = system_bus.LogindBus()
    app = installation.Installation(tolvane)
    try:
        window = app.start(faketime="@2026-03-02 06:00:00",
                           env_extra={"DBUS_SYSTEM_BUS_ADDRESS": bus.address})
        start = pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0]
        assert bus.inhibitors() == [], "a lock was taken before START: %r" % bus.inhibitors()
        x11.click(window, start)
        bus.wait_for(EXPECTED, "no inhibitor after START")
        stop = [b for b in pixels.wait_for_boxes(window, STOP_RED, min_size=40) if b[1] > start[3]]
        assert stop, "STOP button not found below START"
        x11.click(window, stop[0])
        bus.wait_for([], "the inhibitor outlived STOP")
        x11.click(window, start)
        bus.wait_for(EXPECTED, "no inhibitor after START again")
        x11.close_window(window)
        x11.answer_box(app.process.pid, "^Quit Tolvane$", "alt+y")
        assert app.process.wait(30) == 0, "exit status %r" % app.process.returncode
        bus.wait_for([], "the inhibitor outlived the program")
        assert app.unexpected_errors() == "", app.errors()

        # However the process ends, the kernel closes the lock's descriptor.
        window = app.start(faketime="@2026-03-02 06:00:00",
                           env_extra={"DBUS_SYSTEM_BUS_ADDRESS": bus.address})
        x11.click(window, pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        bus.wait_for(EXPECTED, "no inhibitor after START")
        app.process.kill()
        app.process.wait()
        bus.wait_for([], "the inhibitor outlived the process")
    finally:
        app.cleanup()
        bus.close()


def start_without_a_bus_rings(tolvane):
    app = installation.Installation(tolvane)
    try:
        app.make_tone("alert.mp3")
        missing = "unix:path=" + os.path.join(app.root, "no-bus-here")
        window = app.start(faketime="@2026-03-02 07:26:54", env_extra={"DBUS_SYSTEM_BUS_ADDRESS": missing})
        x11.click(window, pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        common.wait_until(lambda: sound_capture.first_loud_sample(app.audio_out) is not None,
                          timeout=60, message="no bell rang after START without a system bus")
        assert app.process.poll() is None, "the program ended"
        assert app.output() == "", "standard output: %r" % app.output()
        assert app.unexpected_errors() == "", app.errors()
    finally:
        app.cleanup()


def main(tolvane):
    start_and_stop_hold_and_release(tolvane)
    start_without_a_bus_rings(tolvane)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
