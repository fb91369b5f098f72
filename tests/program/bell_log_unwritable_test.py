"""A bell log that cannot be written, through the real program: bell_log.txt a folder, or a
FIFO that nobody reads. The bells ring, one box says the log is not being written and why (not
one per bell), and the clock shows every second meanwhile.
Usage: bell_log_unwritable_test.py path/to/tolvane path/to/tolvane-passwd"""
import os
import sys
import time

import common
import installation
import pixels
import shims
import x11
from bell_logs import press_start, record, write_settings
from common import FAILURES, check


def log_not_writable(tolvane, kind):
    """bell_log.txt a folder or a FIFO: the bells ring, one box says the log is not being
    written, and each second of the clock is shown."""
    app = installation.Installation(tolvane)
    ticks = os.path.join(app.root, "ticks.log")
    log = os.path.join(app.bin_dir, "bell_log.txt")
    try:
        app.make_tone("alert.mp3", seconds=1)
        app.make_tone("worship.mp3", seconds=1)
        write_settings(app, [("Alert Bell Start", "07:27", "alert.mp3"),
                             ("Worship Start", "07:28", "worship.mp3")])
        if kind == "folder":
            os.mkdir(log)
        else:
            os.mkfifo(log)
        window = app.start(faketime="@2026-03-02 07:26:50", preload=[shims.helper("tick_log_shim.so")],
                           env_extra={"TICK_LOG_FILE": ticks})
        press_start(window)
        box = app.find_window("^Bell Log Not Written$", timeout=20)
        text = ("Tolvane cannot write its bell log: %s %s.\nThe bells ring as before; what rang "
                "is not being recorded until the file can be written again."
                % (log, "is a folder, not a file" if kind == "folder" else "is not a regular file"))
        check(pixels.box_shows(box, "warning", "Bell Log Not Written", text),
              "%s: the box does not say %r" % (kind, text))
        x11.focus_and_keys(box, "Return")
        # Both bells ring; no second box comes.
        common.wait_until(lambda: os.path.exists(app.audio_out) and
                          (record(app) or {}).get("last_bell") == "Worship Start", timeout=90,
                          message="%s: the 07:28 bell did not ring" % kind)
        time.sleep(2)
        check(not app.visible("^Bell Log Not Written$"), "%s: a second box came" % kind)
        # Every second shown, but for a tick a busy machine was late for: a write that held the
        # loop would hold it for as long as the FIFO has no reader, or the folder's error.
        shown = [int(t[3:5]) * 60 + int(t[6:8]) for _, t in shims.read_tick_log(ticks)]
        gaps = [(a, b) for a, b in zip(shown, shown[1:]) if not 1 <= b - a <= 2]
        check(len(shown) > 60 and not gaps, "%s: the clock stood still or skipped: %r" % (kind, gaps))
        status = app.quit()
        assert status == 0, "exit status %r, stderr %r" % (status, app.unexpected_errors())
        check(os.path.isdir(log) if kind == "folder" else os.path.exists(log),
              "%s: the log was replaced" % kind)
        check(app.unexpected_errors() == "", "%s: stderr %r" % (kind, app.unexpected_errors()))
        print("a log that is a %s: bells rang, one box, every second shown" % kind)
    finally:
        app.cleanup()


def main(tolvane, passwd):
    for kind in ("folder", "fifo"):
        log_not_writable(tolvane, kind)
    if FAILURES:
        print("%d failures" % len(FAILURES), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
