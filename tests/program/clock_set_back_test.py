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
        time.sleep(1.0)
        harness.click(window, harness.color_boxes(window, START_GREEN, min_size=40)[0])
        time.sleep(2.0)
        written_before_step = os.path.getsize(app.audio_out)
        with open(clock_file, "w") as f:
            f.write(offset_to("2026-03-02 07:26:58"))
        time.sleep(6.0)
        samples = harness.samples(app.audio_out)
        loud = [i for i, s in enumerate(samples) if abs(s) > 1000]
        assert loud, "no bell rang after the clock was set back"
        assert loud[0] * 2 >= written_before_step, "sound before the clock was set back"
        assert app.process.poll() is None, "the program ended"
        return 0
    finally:
        app.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
