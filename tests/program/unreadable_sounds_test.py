"""Sound files that cannot be read at once never hold the real program: a FIFO with no
writer, /dev/zero, and a file on a file system whose reads never return (a network share
that stopped answering, made with FUSE). For each: the row's speaker button shows the
"Error" box while the window goes on answering (its clock keeps counting); a bell with that
file rings at its minute, and the next bell a minute later still rings on time, with that
bell's box still open; and SIGTERM then ends the program with status 0 and a quiet stderr,
though a reader may still be stalled in the kernel."""
import json
import os
import signal
import subprocess
import sys
import time

import common
import installation
import pixels
import shims
import x11
from common import CLOCK_GREEN, SMALL_BUTTON, START_GREEN, epoch

HERE = os.path.dirname(os.path.abspath(__file__))


def set_clock(path, hh_mm_ss):
    shims.set_clock_offset(path, epoch(hh_mm_ss) - time.time())


def settings(bad_path):
    bells = [{"name": "Stalled", "time": "07:27", "endTime": "07:28", "audioFile": bad_path,
              "type": "alert", "editable": True},
             {"name": "Next", "time": "07:28", "endTime": "07:29", "audioFile": "alert.mp3",
              "type": "period", "editable": True}]
    return json.dumps({"bells": bells, "school_name": "Tolvane"}, indent=2)


def error_boxes(app):
    return app.visible("^Error$")


def wait_for_box_while_counting(app, window, clock_box, what, timeout):
    """Waits for the Error box; until it shows, the clock label must change at least every
    3 s (a frozen loop stops it)."""
    deadline = time.monotonic() + timeout
    shown, last_change = pixels.clock_pixels(window, clock_box), time.monotonic()
    while time.monotonic() < deadline:
        boxes = error_boxes(app)
        if boxes:
            return boxes[-1]
        assert app.process.poll() is None, "%s: the program ended" % what
        now_pixels = pixels.clock_pixels(window, clock_box)
        if now_pixels != shown:
            shown, last_change = now_pixels, time.monotonic()
        assert time.monotonic() - last_change <= 3.0, (
            "%s: the clock stood still for %.1f s: the window stopped answering"
            % (what, time.monotonic() - last_change))
        time.sleep(0.2)
    raise AssertionError("%s: no Error box within %d s" % (what, timeout))


def expect_counting(window, clock_box, what):
    pixels.wait_until_redrawn(window, clock_box, 5, "%s: the clock label stopped counting" % what,
                              read=pixels.clock_pixels)


class StalledShare:
    """The FUSE file system in a process of its own, unmounted and ended in close(). slow:
    (source, delay, marker) for a share that answers after delay seconds (stalled_share.py)."""

    def __init__(self, root, name="bell.mp3", slow=()):
        for tool in ("fusermount",):
            if subprocess.run(["which", tool], capture_output=True).returncode != 0:
                raise AssertionError("%s is needed (packages fuse3, python3-fusepy)" % tool)
        self.mountpoint = os.path.join(root, "share")
        os.makedirs(self.mountpoint)
        self.log = open(os.path.join(root, "share.log"), "w")
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "stalled_share.py"),
                                         self.mountpoint, name] + [str(w) for w in slow],
                                        stdout=self.log, stderr=self.log)
        self.path = os.path.join(self.mountpoint, name)
        common.wait_until(lambda: self.process.poll() is not None or os.path.exists(self.path),
                          timeout=20, message="the stalled share was not mounted")
        if self.process.poll() is not None:
            with open(os.path.join(root, "share.log")) as f:
                raise AssertionError("the stalled share did not start: " + f.read())

    def close(self):
        # Lazily, since a reader of the program (or of old code) may still be stalled in it.
        subprocess.run(["fusermount", "-uz", self.mountpoint], capture_output=True)
        subprocess.run(["umount", "-l", self.mountpoint], capture_output=True)
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


def run_case(tolvane, what, make_bad):
    app = installation.Installation(tolvane)
    share = None
    offset_file = os.path.join(app.root, "clock-offset")
    play_log = os.path.join(app.root, "plays.log")
    try:
        app.make_tone("alert.mp3", seconds=1)
        bad, share = make_bad(app)
        with open(app.settings, "w") as f:
            f.write(settings(bad))
        set_clock(offset_file, "07:20:00")
        window = app.start(audio="dummy",
                           preload=[shims.helper("clock_step_shim.so"),
                                    shims.helper("play_log_shim.so")],
                           env_extra={"TZ": "UTC", "CLOCK_STEP_FILE": offset_file,
                                      "PLAY_LOG_FILE": play_log})
        buttons = pixels.wait_for_boxes(window, SMALL_BUTTON, count=3, min_size=20)
        clock_box = pixels.wait_for_boxes(window, CLOCK_GREEN, min_size=20)[0]

        # The speaker button: the box comes (the share's after the read's bound) while the
        # window answers, and the window answers after the box is closed.
        x11.click(window, buttons[1])
        box = wait_for_box_while_counting(app, window, clock_box, what + ": speaker button", 20)
        x11.focus_and_keys(box, "Return")
        common.wait_until(lambda: not error_boxes(app), message=what + ": the box did not close")
        expect_counting(window, clock_box, what + ": after the box")

        # The bell with that file rings and says it could not play; the next bell rings on
        # time all the same, while that box is still open.
        x11.click(window, pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        set_clock(offset_file, "07:26:58")
        wait_for_box_while_counting(app, window, clock_box, what + ": its bell", 20)
        assert shims.read_play_log(play_log) == [], "%s: played %r" % (
            what, shims.read_play_log(play_log))
        set_clock(offset_file, "07:27:58")
        common.wait_until(lambda: shims.read_play_log(play_log), timeout=15,
                          message="%s: the next bell did not ring" % what)
        (when, played), = shims.read_play_log(play_log)
        assert played == "alert.mp3", played
        late = when - epoch("07:28:00")
        assert 0 <= late < 0.25, "%s: the next bell rang %.3f s after 07:28:00" % (what, late)

        app.process.send_signal(signal.SIGTERM)
        try:
            status = app.process.wait(10)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s: SIGTERM did not end the program" % what)
        assert status == 0, "%s: exit status %r" % (what, status)
        assert app.unexpected_errors() == "", "%s: stderr %r" % (what, app.unexpected_errors())
        print("%s: box shown, next bell %.1f ms after its minute, ended with status 0"
              % (what, late * 1000))
    finally:
        app.cleanup()
        if share is not None:
            share.close()


def fifo(app):
    path = os.path.join(app.root, "bell.mp3")
    os.mkfifo(path)
    return path, None


def dev_zero(app):
    return "/dev/zero", None


def stalled_share(app):
    share = StalledShare(app.root)
    return share.path, share


def main(tolvane):
    for what, make_bad in (("FIFO", fifo), ("/dev/zero", dev_zero),
                           ("stalled share", stalled_share)):
        run_case(tolvane, what, make_bad)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
