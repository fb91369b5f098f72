"""A START whose record could not be written is mended by the next save. With a settings
file that could not be read at start, START says "Ringing Will Not Resume", and that Save All
Changes in the settings window writes a new file; the operator saves (Save All Changes, or
Update Name, which writes the file too), and the session then ends (SIGTERM, as at a
log-out): the next start rings by itself, its next bell without START. Each save is a row.
Usage: ringing_record_saved_test.py path/to/tolvane path/to/tolvane-passwd"""
import calendar
import json
import os
import sys
import time

from common import PASSWORD, SMALL_BUTTON, START_GREEN
import common
import installation
import pixels
import shims
import x11

INFO_BLUE = (0x34, 0x98, 0xDB)  # Update Name, then Save All Changes below it
UNREADABLE = '{"bells": [{"name": "Morning Bell", "time": "07:27", broken by hand'


def offset_to(when):
    return calendar.timegm(time.strptime(when, "%Y-%m-%d %H:%M:%S")) - time.time()


def save_all_changes(settings):
    x11.click(settings, pixels.wait_for_boxes(settings, INFO_BLUE, count=2, min_size=20)[-1])


def update_name(settings):
    x11.click(settings, pixels.wait_for_boxes(settings, INFO_BLUE, min_size=20)[0])


CASES = [("Save All Changes", save_all_changes), ("Update Name", update_name)]


def run_case(tolvane, passwd, label, save):
    app = installation.Installation(tolvane)
    clock = os.path.join(app.root, "clock-offset")
    plays_log = os.path.join(app.root, "plays.log")
    preload = [shims.helper("clock_step_shim.so"), shims.helper("play_log_shim.so")]
    env = {"TZ": "UTC", "CLOCK_STEP_FILE": clock, "PLAY_LOG_FILE": plays_log}
    try:
        app.make_tone("alert.mp3", seconds=1)  # the built-in schedule's first bell, 07:27
        app.set_password(passwd, PASSWORD)
        with open(app.settings, "w") as f:
            f.write(UNREADABLE)
        shims.set_clock_offset(clock, offset_to("2026-03-02 07:20:00"))
        window = app.start(preload=preload, env_extra=env)
        x11.answer_box(app.process.pid, "^Settings Not Read$", "Return")  # said at the start
        x11.click(window, pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        x11.answer_box(app.process.pid, "^Ringing Will Not Resume$", "Return")

        x11.click(window, pixels.wait_for_boxes(window, SMALL_BUTTON, min_size=20)[0])
        gate = app.find_window("^Authentication$")
        x11.focus_and_type(gate, PASSWORD)
        x11.focus_and_keys(gate, "Return")
        save(app.find_window("^Settings$"))
        app.find_window("^Notification$", timeout=15)  # its notice: the save went through
        with open(app.settings + ".unreadable") as f:
            assert f.read() == UNREADABLE, "%s: the unreadable file was not kept" % label
        with open(app.settings) as f:
            assert json.load(f).get("ringing") is True, "%s: the save left the record out" % label

        app.process.terminate()  # a log-out
        assert app.process.wait(30) == 0, "%s: exit status %r" % (label, app.process.returncode)
        app.process = None

        shims.set_clock_offset(clock, offset_to("2026-03-02 07:26:50"))
        app.start(preload=preload, env_extra=env)
        common.wait_until(lambda: shims.read_play_log(plays_log), timeout=40,
                           message="%s: the next start did not ring its bell by itself" % label)
        time.sleep(2)
        plays = [path for _, path in shims.read_play_log(plays_log)]
        assert plays == ["alert.mp3"], "%s: played %r" % (label, plays)
        status = app.quit()
        assert status == 0, "%s: exit status %r" % (label, status)
        assert app.unexpected_errors() == "", "%s: stderr %r" % (label, app.unexpected_errors())
        print("%s: the save wrote the record, and the next start rang by itself" % label)
    finally:
        app.cleanup()


def main(tolvane, passwd):
    for case in CASES:
        run_case(tolvane, passwd, *case)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
