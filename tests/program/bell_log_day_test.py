"""A morning's bell log read line by line against the bells the real program played: three
bells a minute apart, the second's file missing, the third named with a tab, a line break, an
emoji and Arabic, and a 🔊 test before START.
Usage: bell_log_day_test.py path/to/tolvane path/to/tolvane-passwd"""
import os
import sys

import common
import installation
import pixels
import shims
import x11
from bell_logs import events, log_lines, plays_of, press_start, write_settings
from common import FAILURES, SMALL_BUTTON, check


def a_morning_line_by_line(tolvane):
    """Three bells a minute apart (the second's file missing, the third named with a tab, a
    line break, an emoji and Arabic) and a 🔊 test: the log against the bells played."""
    app = installation.Installation(tolvane)
    plays = os.path.join(app.root, "plays.log")
    try:
        app.make_tone("first.mp3", seconds=1)
        app.make_tone("third.mp3", seconds=1)
        write_settings(app, [("First", "08:00", "first.mp3"), ("Second", "08:01", "gone.mp3"),
                             ("Third\tbell\n🔔 جرس", "08:02", "third.mp3")])
        window = app.start(faketime="@2026-03-02 07:59:45", preload=[shims.helper("play_log_shim.so")],
                           env_extra={"PLAY_LOG_FILE": plays})
        # The first row's 🔊 (the settings button is the topmost of its colour).
        speakers = pixels.wait_for_boxes(window, SMALL_BUTTON, count=4, min_size=20)
        x11.click(window, speakers[1])
        common.wait_until(lambda: plays_of(plays) == ["first.mp3"], message="the test did not play")
        press_start(window)
        box = app.find_window("^Error$", timeout=120)  # 08:01: gone.mp3 is not there
        x11.focus_and_keys(box, "Return")
        common.wait_until(lambda: len(plays_of(plays)) == 3, timeout=120,
                          message="08:02 did not ring: %r" % plays_of(plays))
        status = app.quit()
        assert status == 0, "exit status %r, stderr %r" % (status, app.unexpected_errors())
        got = events(app)
        want = ["Tested\tFirst\tfirst.mp3",
                "Started\t\tSTART pressed",
                "Played\tFirst\tfirst.mp3",
                "Not played\tSecond\tgone.mp3: file not found in %s or in %s"
                % (app.work_dir, app.bin_dir),
                "Played\tThird bell 🔔 جرس\tthird.mp3",
                "Stopped\t\tTolvane quit"]
        check(got == want, "a morning: the log holds %r" % got)
        check(plays_of(plays) == ["first.mp3", "first.mp3", "third.mp3"],
              "a morning: played %r" % plays_of(plays))
        times = [line[:5] for line in log_lines(app) if "\tPlayed\t" in line or "\tNot played\t" in line]
        check(times == ["08:00", "08:01", "08:02"], "a morning: rang at %r" % times)
        print("a morning's log matches the bells played")
    finally:
        app.cleanup()


def main(tolvane, passwd):
    a_morning_line_by_line(tolvane)
    if FAILURES:
        print("%d failures" % len(FAILURES), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
