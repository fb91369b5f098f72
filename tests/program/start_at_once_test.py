"""START returns at once: against a sound server that accepts the connection and never answers,
and a system bus that does the same (logind and timedated then answer nothing until their
bounds), the real program's clock shows every second in its turn, each within a fraction of a
second after it begins, while START is pressed again and again at different points of a second;
each START still says "No Sound". Each second the clock label shows is logged from outside
(tick_log_shim), on the real clock."""
import os
import socket
import sys
import time

import installation
import pixels
import shims
import x11
import sound_servers
from common import START_GREEN, STOP_RED

# Where in a second START is pressed: a START that held the loop this long would hold the
# next second's tick past it.
PHASES = (0.3, 0.5, 0.7, 0.9)
# A tick runs a few milliseconds after its second; this leaves room for a busy machine, not
# for a tick held by START.
LATE = 0.3


def hung_bus(path):
    """A socket that accepts connections and says nothing, like a hung bus daemon."""
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(path)
    listener.listen(16)
    return listener


def at_phase(phase):
    """Sleeps until the real clock is `phase` into a second, at least half a second from now."""
    now = time.time()
    target = int(now) + phase
    while target < now + 0.5:
        target += 1
    time.sleep(target - time.time())


def main(tolvane):
    server = sound_servers.Unanswering()
    app = installation.Installation(tolvane)
    bus = hung_bus(os.path.join(app.root, "hung-bus"))
    ticks_log = os.path.join(app.root, "ticks.log")
    try:
        env = dict(server.program_env, TZ="UTC", TICK_LOG_FILE=ticks_log,
                   DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + os.path.join(app.root, "hung-bus"))
        window = app.start(env_extra=env, audio=None, preload=[shims.helper("tick_log_shim.so")])
        start = pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0]
        stop = [b for b in pixels.wait_for_boxes(window, STOP_RED, min_size=40) if b[1] > start[3]][0]
        first_press = None
        for phase in PHASES:
            at_phase(phase)
            x11.click(window, start)
            first_press = first_press or time.time()
            sound_servers.dismiss(app, "No Sound")
            x11.click(window, stop)
            time.sleep(0.5)
        time.sleep(1.5)
        read_at = time.time()

        ticks = [(when, shown) for when, shown in shims.read_tick_log(ticks_log)
                 if when >= first_press - 1]
        # Every second from the first START to the reading is shown: how many that is depends
        # on how long the boxes took, so the span is checked, not a count.
        assert ticks, "no ticks logged"
        assert int(ticks[0][0]) <= int(first_press), (
            "no tick at or before the first START (%.3f): %r" % (first_press, ticks[:3]))
        assert int(ticks[-1][0]) >= int(read_at) - 1, (
            "the last tick was at %.3f, the log read at %.3f" % (ticks[-1][0], read_at))
        for (before, shown_before), (when, shown) in zip(ticks, ticks[1:]):
            assert int(when) == int(before) + 1, (
                "the clock showed %s at %.3f and then %s at %.3f: a second skipped or shown twice"
                % (shown_before, before, shown, when))
        for when, shown in ticks:
            assert shown == time.strftime("%H:%M:%S", time.gmtime(int(when))), (
                "%s shown at %.3f" % (shown, when))
            assert when - int(when) < LATE, "the tick of %s ran %.3f s after its second" % (
                shown, when - int(when))

        assert app.process.poll() is None, "the program ended"
        status = app.close()
        assert status == 0, "exit status %r" % status
        assert app.unexpected_errors() == "", "standard error: %r" % app.unexpected_errors()
        worst = max(when - int(when) for when, _ in ticks)
        print("%d ticks over %d STARTs, the latest %.0f ms after its second"
              % (len(ticks), len(PHASES), worst * 1000))
        return 0
    finally:
        app.cleanup()
        bus.close()
        server.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
