"""START and STOP pressed 500 times over, against a stand-in logind and timedated
(python3-dbusmock's) on a private system bus and a PulseAudio server of the test's own with a
speaker: each START asks logind for the sleep lock, timedated for the clock and the sound
server for its output, each on a thread of its own, and STOP lets the lock go, every other time
before logind has answered. Afterwards the program holds no more descriptors and runs no more
threads than after its first presses, logind holds no lock of it, and it ends as ever."""
import json
import os
import re
import subprocess
import sys
import time

import common
import installation
import pixels
import sound_servers
import system_bus
import x11
from common import START_GREEN, STOP_RED

CYCLES = 500


class LogindAndTimedated(system_bus.LogindBus):
    """The private bus with logind's and timedated's stand-ins on it."""

    def __init__(self):
        super().__init__()
        self.start_mock("timedated", "--parameters", json.dumps({"NTP": True}))

    def locks(self):
        """How many locks logind holds for Tolvane."""
        return sum(1 for lock in self.inhibitors() if lock[1] == "Tolvane")


def descriptors(pid):
    """What each open descriptor of the process names (a file, a socket, a pipe...)."""
    names = []
    folder = "/proc/%d/fd" % pid
    for fd in os.listdir(folder):
        try:
            names.append(re.sub(r"\[\d+\]", "", os.readlink(os.path.join(folder, fd))))
        except OSError:
            pass  # closed meanwhile
    return sorted(names)


def threads(pid):
    return len(os.listdir("/proc/%d/task" % pid))


def settled(pid, seconds=4.0):
    """The fewest descriptors and threads seen over a few seconds: the worker's idle look at
    the sound server opens a connection for a moment every two seconds."""
    fewest_fds, fewest_threads = None, None
    deadline = time.time() + seconds
    while time.time() < deadline:
        fds = descriptors(pid)
        if fewest_fds is None or len(fds) < len(fewest_fds):
            fewest_fds = fds
        count = threads(pid)
        fewest_threads = count if fewest_threads is None else min(fewest_threads, count)
        time.sleep(0.05)
    return fewest_fds, fewest_threads


def difference(before, after):
    grown = list(after)
    for name in before:
        if name in grown:
            grown.remove(name)
    return grown


def main(tolvane):
    bus = LogindAndTimedated()
    sound = sound_servers.PulseAudio()
    app = installation.Installation(tolvane)
    try:
        sound.load_sink("speaker")
        env = dict(sound.program_env, DBUS_SYSTEM_BUS_ADDRESS=bus.address)
        # Far from the day's first bell: the presses ring nothing.
        window = app.start(faketime="@2026-03-02 06:00:00", env_extra=env, audio=None)
        start = pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0]
        stop = [b for b in pixels.wait_for_boxes(window, STOP_RED, min_size=40) if b[1] > start[3]][0]
        # One xdotool each: the X server takes its pointer moves and buttons in order. (Its
        # "click" waits a tenth of a second between press and release.)
        press = lambda box: ["mousemove", "--window", window, str((box[0] + box[2]) // 2),
                             str((box[1] + box[3]) // 2), "mousedown", "1", "mouseup", "1"]
        pid = app.process.pid

        def cycle(wait_for_the_lock):
            if wait_for_the_lock:
                subprocess.run(["xdotool"] + press(start), check=True)
                deadline = time.time() + 10
                while bus.locks() != 1:
                    assert time.time() < deadline, "START: logind holds %r locks" % bus.locks()
                    time.sleep(0.005)
                subprocess.run(["xdotool"] + press(stop), check=True)
            else:
                subprocess.run(["xdotool"] + press(start) + press(stop), check=True)

        for i in range(4):
            cycle(i % 2 == 0)
        common.wait_until(lambda: bus.locks() == 0, timeout=10, message="STOP kept the lock")
        fds_before, threads_before = settled(pid)

        began = time.time()
        for i in range(CYCLES):
            cycle(i % 2 == 0)
            assert app.process.poll() is None, "the program ended at cycle %d" % i
        took = time.time() - began
        common.wait_until(lambda: bus.locks() == 0, timeout=10,
                           message="a lock outlived the last STOP")
        fds_after, threads_after = settled(pid)

        grown = difference(fds_before, fds_after)
        assert not grown, "after %d STARTs and STOPs, %d more descriptors: %r" % (
            CYCLES, len(grown), grown)
        assert threads_after <= threads_before, "after %d STARTs and STOPs, %d threads, not %d" % (
            CYCLES, threads_after, threads_before)
        with open(app.settings) as f:
            assert json.load(f).get("ringing") is False, "the last STOP was not recorded"
        # Every START whose lock was waited for asked anew; the others, unless an answer
        # was still on its way.
        asked = bus.calls("logind", "Inhibit")
        assert asked >= 4 + CYCLES // 2, "logind was asked %d times" % asked
        print("%d STARTs and STOPs in %.0f s (logind asked %d times, timedated %d): %d descriptors "
              "and %d threads before, %d and %d after"
              % (CYCLES, took, asked, bus.calls("timedated", "GetAll"), len(fds_before),
                 threads_before, len(fds_after), threads_after))

        x11.close_window(window)  # stopped: no question
        status = app.process.wait(30)
        assert status == 0, "exit status %r" % status
        assert app.errors() == "", "standard error: %r" % app.errors()
    finally:
        app.cleanup()
        sound.close()
        bus.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
