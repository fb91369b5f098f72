"""The real program keeps its clock and its bells going when the wall clock is set back an
hour while it runs. The clock is stepped the way the kernel steps it (clock_step_shim: every
wall-clock reading jumps, and a wait for a wall-clock deadline that is already pending waits
for the new clock to reach it). Running at 08:26:57, the clock is set back to 07:26:57: the
clock label keeps counting (a change within 2 s, and every 2 s after), and the 07:27 bell
rings at 07:27:00 on the stepped clock, within a tick."""
import calendar
import os
import sys
import time

import common
import installation
import pixels
import shims
import sound_capture
import x11
from common import CLOCK_GREEN, START_GREEN, offset_to


def main(tolvane):
    app = installation.Installation(tolvane)
    offset_file = os.path.join(app.root, "clock-offset")
    play_log = os.path.join(app.root, "plays.log")
    try:
        app.make_tone("alert.mp3", seconds=1)
        # The program starts at 08:26:45, so that its start, however slow on a busy machine,
        # is over when its clock reaches 08:26:57 and is set back an hour from there.
        started = time.time()
        offset = offset_to("2026-03-02 08:26:45")
        step_at = started + 12
        shims.set_clock_offset(offset_file, offset)
        window = app.start(preload=[shims.helper("clock_step_shim.so"),
                                    shims.helper("play_log_shim.so")],
                           env_extra={"TZ": "UTC", "CLOCK_STEP_FILE": offset_file,
                                "PLAY_LOG_FILE": play_log})
        x11.click(window, pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        clock_box = pixels.wait_for_boxes(window, CLOCK_GREEN, min_size=20)[0]
        pixels.wait_until_redrawn(window, clock_box, 10,
                                  "the clock label did not count before the step",
                                  read=pixels.clock_pixels)
        common.wait_until(lambda: os.path.exists(app.audio_out), message="no audio output")
        written_before_step = os.path.getsize(app.audio_out)

        assert time.time() < step_at, "the program took over 12 s to start and count"
        time.sleep(step_at - time.time())  # until its clock shows 08:26:57
        shims.set_clock_offset(offset_file, offset - 3600)
        stepped = time.monotonic()
        last_change, shown = stepped, pixels.clock_pixels(window, clock_box)
        changes = 0
        # 07:26:57 to the bell is three seconds; watch the label until the bell has rung
        # and a few seconds more.
        while time.monotonic() - stepped < 8:
            now_pixels = pixels.clock_pixels(window, clock_box)
            now = time.monotonic()
            if now_pixels != shown:
                shown, last_change = now_pixels, now
                changes += 1
            assert now - last_change <= 2.0, (
                "the clock label stood still for %.1f s after the clock was set back"
                % (now - last_change))
            time.sleep(0.2)
        assert changes >= 5, "the clock label changed only %d times in 8 s" % changes

        common.wait_until(lambda: shims.read_play_log(play_log), timeout=10,
                          message="no bell rang after the clock was set back")
        plays = shims.read_play_log(play_log)
        assert len(plays) == 1, "rang %d times: %r" % (len(plays), plays)
        when, played = plays[0]
        assert played == "alert.mp3", played
        bell = calendar.timegm(time.strptime("2026-03-02 07:27:00", "%Y-%m-%d %H:%M:%S"))
        # Within a tick of 07:27:00: a held loop would ring late by the hour, or never.
        # (How closely ticks keep to the second is the whole-day test's business.)
        assert 0 <= when - bell < 0.25, "the bell rang %.3f s after 07:27:00" % (when - bell)
        first = []
        common.wait_until(lambda: first.append(sound_capture.first_loud_sample(app.audio_out))
                          or first[-1] is not None, timeout=10, message="no sound was written")
        assert first[-1] * 2 >= written_before_step, "sound before the clock was set back"

        status = app.quit()
        assert status == 0, "exit status %r" % status
        assert app.unexpected_errors() == "", "standard error: %r" % app.unexpected_errors()
        print("bell rang %.1f ms after 07:27:00 on the stepped clock" % ((when - bell) * 1000))
        return 0
    finally:
        app.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
