"""The real program keeps its clock and its bells going when the system clock is set back:
running at 09:00, the clock is corrected back to 07:26:58, and the 07:27 bell still rings."""
import calendar
import os
import sys
import time

import harness

START_GREEN = (0x00, 0xD9, 0x8E)


def offset_to(when):
    """A libfaketime setting that puts the wall clock at `when` (UTC text, read as local)."""
    target = calendar.timegm(time.strptime(when, "%Y-%m-%d %H:%M:%S"))
    return "%+ds\n" % int(round(target - time.time()))


def main(tolvane):
    app = harness.Installation(tolvane)
    clock_file = os.path.join(app.root, "faketime")
    try:
        app.make_tone("alert.mp3")
        with open(clock_file, "w") as f:
            f.write(offset_to("2026-03-02 09:00:00"))
        os.environ["TZ"] = "UTC"
        window = app.start(faketime_file=clock_file)
        harness.click(window, harness.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        harness.wait_until(lambda: os.path.exists(app.audio_out), message="no audio output")
        written_before_step = os.path.getsize(app.audio_out)
        with open(clock_file, "w") as f:
            f.write(offset_to("2026-03-02 07:26:58"))
        first = []
        harness.wait_until(lambda: first.append(harness.first_loud_sample(app.audio_out))
                           or first[-1] is not None, timeout=60,
                           message="no bell rang after the clock was set back")
        assert first[-1] * 2 >= written_before_step, "sound before the clock was set back"
        assert app.process.poll() is None, "the program ended"
        return 0
    finally:
        app.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
