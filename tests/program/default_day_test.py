"""A whole default school day through the real program, on a wall clock that libfaketime
runs SPEED times fast from 07:05: START pressed, then every one of the 17 bells rings
once, in order, each within 50 ms after its minute begins on that clock. When each bell
rang is seen from outside: play_log_shim logs the clock as the program reads it at the
moment it starts loading the bell's file."""
import calendar
import os
import shutil
import sys
import time

import harness

START_GREEN = (0x00, 0xD9, 0x8E)
# Debian's default schedule: the audio file and start of each bell, in order.
DEFAULT_DAY = [
    ("alert.mp3", "07:27"), ("worship.mp3", "07:30"), ("songs.mp3", "07:43"),
    ("period1.mp3", "07:50"), ("register.mp3", "08:25"), ("period2.mp3", "08:30"),
    ("period3.mp3", "09:10"), ("period4.mp3", "09:50"), ("interval.mp3", "10:30"),
    ("relax.mp3", "10:48"), ("period5.mp3", "10:50"), ("period6.mp3", "11:30"),
    ("period7.mp3", "12:10"), ("period8.mp3", "12:50"), ("alert2.mp3", "13:28"),
    ("worship_end.mp3", "13:30"), ("end.mp3", "13:33"),
]
SPEED = int(os.environ.get("DEFAULT_DAY_SPEED", "150"))
# Early enough that the program is up and START pressed before the first bell.
START = "2026-03-02 07:05:00"
LAST_BELL = "2026-03-02 13:33:00"
ON_TIME = 0.050  # seconds on the faked clock


def epoch(text):
    return calendar.timegm(time.strptime(text, "%Y-%m-%d %H:%M:%S"))


def main(tolvane):
    app = harness.Installation(tolvane)
    play_log = os.path.join(app.root, "plays.log")
    try:
        app.make_tone("alert.mp3", seconds=0.2)
        for name, _ in DEFAULT_DAY[1:]:
            shutil.copy(os.path.join(app.work_dir, "alert.mp3"), os.path.join(app.work_dir, name))
        # The sped-up sound thread would write minutes of audio a second: discard it.
        window = app.start(faketime="@%s x%d" % (START, SPEED), audio="dummy",
                           preload=[harness.helper("play_log_shim.so")],
                           env={"TZ": "UTC", "PLAY_LOG_FILE": play_log})
        harness.click(window, harness.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        day = (epoch(LAST_BELL) - epoch(START)) / SPEED
        harness.wait_until(lambda: len(harness.read_play_log(play_log)) >= len(DEFAULT_DAY),
                           timeout=day * 2 + 30,
                           message="not every bell rang: %r" % (harness.read_play_log(play_log),))
        time.sleep(60 / SPEED * 2)  # two more faked minutes: nothing rings twice
        plays = harness.read_play_log(play_log)
        assert [p for _, p in plays] == [name for name, _ in DEFAULT_DAY], (
            "rang, in order: %r" % [p for _, p in plays])
        late = []
        for (when, played), (_, minute) in zip(plays, DEFAULT_DAY):
            offset = when - epoch("2026-03-02 %s:00" % minute)
            if not 0 <= offset < ON_TIME:
                late.append("%s at %s%+.3f s" % (played, minute, offset))
        worst = max(when - epoch("2026-03-02 %s:00" % minute)
                    for (when, _), (_, minute) in zip(plays, DEFAULT_DAY))
        print("after their minutes: " + " ".join(
            "%.0f" % ((when - epoch("2026-03-02 %s:00" % minute)) * 1000)
            for (when, _), (_, minute) in zip(plays, DEFAULT_DAY)) + " ms")
        assert not late, "bells not within %d ms of their minute: %s" % (ON_TIME * 1000, late)

        status = app.close()
        assert status == 0, "exit status %r" % status
        assert app.unexpected_errors() == "", "standard error: %r" % app.unexpected_errors()
        print("17 bells in order at x%d; the latest %.1f ms after its minute"
              % (SPEED, worst * 1000))
        return 0
    finally:
        app.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
