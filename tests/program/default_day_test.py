"""A whole default school day through the real program, with the idle hours between bells
skipped: the wall clock runs at its real pace, and before each bell it is set forward to 2.5 s
before that bell's minute (clock_step_shim steps it the way the kernel does). START is pressed
once; every one of the 17 bells rings once, in order, each within 50 ms after its minute
begins, and each forward step is followed by ticks on the whole second again before the bell.
After each ring the bell's minute runs on, ticks seen redrawing the window, before the next
step: a bell that rang again in its minute would show as a second play. When each bell rang
is seen from outside: play_log_shim logs the clock as the program reads it at the moment it
starts loading the bell's file.

Why not libfaketime at speed: a sped-up clock multiplies every real delay, so a ring one
millisecond late in real time is 150 ms late on a clock at x150, past the bound; and the day
at that speed would still take minutes."""
import os
import shutil
import sys
import time

import common
import installation
import pixels
import shims
import x11
from common import START_GREEN, epoch

# The default schedule: the audio file and start of each bell, in order.
DEFAULT_DAY = [
    ("alert.mp3", "07:27"), ("worship.mp3", "07:30"), ("songs.mp3", "07:43"),
    ("period1.mp3", "07:50"), ("register.mp3", "08:25"), ("period2.mp3", "08:30"),
    ("period3.mp3", "09:10"), ("period4.mp3", "09:50"), ("interval.mp3", "10:30"),
    ("relax.mp3", "10:48"), ("period5.mp3", "10:50"), ("period6.mp3", "11:30"),
    ("period7.mp3", "12:10"), ("period8.mp3", "12:50"), ("alert2.mp3", "13:28"),
    ("worship_end.mp3", "13:30"), ("end.mp3", "13:33"),
]
LEAD = 2.5       # seconds before a bell's minute that the clock is set to
ON_TIME = 0.050  # seconds
HOLD = 2.2       # seconds into a bell's minute that the clock runs on after the ring


def set_clock(path, wall):
    """Steps the program's wall clock to read `wall` now; returns the offset set."""
    offset = wall - time.time()
    shims.set_clock_offset(path, offset)
    return offset


def run_on_in_minute(window, offset, until, redraws=2):
    """Waits until the program's clock reads `until` and the window has been seen redrawn
    `redraws` times since the call (each tick redraws the clock), so that ticks of the
    minute have run after the ring."""
    seen = [pixels.window_pixels(window)[2], 0]

    def ran_on():
        if seen[1] < redraws:
            now = pixels.window_pixels(window)[2]
            if now != seen[0]:
                seen[:] = [now, seen[1] + 1]
        return seen[1] >= redraws and time.time() + offset >= until

    common.wait_until(ran_on, timeout=15, message="the window was not redrawn by ticks")


def main(tolvane):
    app = installation.Installation(tolvane)
    offset_file = os.path.join(app.root, "clock-offset")
    play_log = os.path.join(app.root, "plays.log")
    try:
        app.make_tone("alert.mp3", seconds=0.2)
        for name, _ in DEFAULT_DAY[1:]:
            shutil.copy(os.path.join(app.work_dir, "alert.mp3"), os.path.join(app.work_dir, name))
        set_clock(offset_file, epoch("07:20"))
        window = app.start(audio="dummy",
                           preload=[shims.helper("clock_step_shim.so"),
                                    shims.helper("play_log_shim.so")],
                           env_extra={"TZ": "UTC", "CLOCK_STEP_FILE": offset_file,
                                "PLAY_LOG_FILE": play_log})
        x11.click(window, pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        for rung, (name, minute) in enumerate(DEFAULT_DAY):
            offset = set_clock(offset_file, epoch(minute, -LEAD))
            common.wait_until(lambda: len(shims.read_play_log(play_log)) > rung, timeout=15,
                              message="%s did not ring at %s" % (name, minute))
            run_on_in_minute(window, offset, epoch(minute, HOLD))
            count = len(shims.read_play_log(play_log))
            assert count == rung + 1, "%s at %s: %d plays where %d were due" % (
                name, minute, count, rung + 1)
        plays = shims.read_play_log(play_log)
        assert [p for _, p in plays] == [name for name, _ in DEFAULT_DAY], (
            "rang, in order: %r" % [p for _, p in plays])
        after = [when - epoch(minute) for (when, _), (_, minute) in zip(plays, DEFAULT_DAY)]
        late = ["%s at %s%+.3f s" % (name, minute, a)
                for a, (name, minute) in zip(after, DEFAULT_DAY) if not 0 <= a < ON_TIME]
        assert not late, "bells not within %d ms of their minute: %s" % (ON_TIME * 1000, late)

        status = app.quit()
        assert status == 0, "exit status %r" % status
        assert app.unexpected_errors() == "", "standard error: %r" % app.unexpected_errors()
        print("17 bells in order, %.1f to %.1f ms after their minutes"
              % (min(after) * 1000, max(after) * 1000))
        return 0
    finally:
        app.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
