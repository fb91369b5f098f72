"""A bell that starts while a row's sound test plays takes the output, and the test's
ten-second auto-stop does not cut it short: the test begins four seconds before the bell's
minute, and SDL's disk driver still writes the bell's sound twelve seconds after the bell
began, past the test's ten seconds. The test's popup closes when the bell begins. The
clock runs at its real pace, set to just before the test (clock_step_shim)."""
import json
import os
import subprocess
import sys
import time

import common
import installation
import pixels
import shims
import sound_capture
import x11
from common import SMALL_BUTTON, START_GREEN, epoch

BELL_LEVEL, TEST_LEVEL = 0.6, 0.2  # the two sounds told apart by their loudness
BELL_SECONDS = 16
HEARD_FOR = 12.0  # seconds of the bell that must be written


def tone(path, seconds, level, frequency):
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth",
                    str(seconds), "sine", str(frequency), "vol", str(level)], check=True)


def main(tolvane):
    app = installation.Installation(tolvane)
    offset_file = os.path.join(app.root, "clock-offset")
    try:
        tone(os.path.join(app.work_dir, "bell.wav"), BELL_SECONDS, BELL_LEVEL, 660)
        tone(os.path.join(app.work_dir, "test.wav"), 20, TEST_LEVEL, 440)
        bells = [{"name": "Bell", "time": "07:27", "endTime": "07:28", "audioFile": "bell.wav",
                  "type": "alert", "editable": True},
                 {"name": "Song", "time": "07:43", "endTime": "07:50", "audioFile": "test.wav",
                  "type": "song", "editable": True}]
        with open(app.settings, "w") as f:
            json.dump({"bells": bells, "school_name": "Tolvane"}, f, indent=2)
        shims.set_clock_offset(offset_file, epoch("07:26:40") - time.time())
        window = app.start(preload=[shims.helper("clock_step_shim.so")],
                           env_extra={"TZ": "UTC", "CLOCK_STEP_FILE": offset_file})
        x11.click(window, pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        speakers = pixels.wait_for_boxes(window, SMALL_BUTTON, count=3, min_size=20)

        # Four seconds before the bell's minute, the second row's sound is tested.
        shims.set_clock_offset(offset_file, epoch("07:26:56") - time.time())
        x11.click(window, speakers[2])
        app.find_window("^Playing Audio$")

        bell_level = int(BELL_LEVEL * 32767 * 0.8)
        test_level = int(TEST_LEVEL * 32767 * 0.8)
        starts = []

        def bell_begun():
            starts[:] = [sound_capture.first_loud_sample(app.audio_out, threshold=bell_level)]
            return starts[0] is not None

        common.wait_until(bell_begun, timeout=30, message="the bell was not heard")
        begun = starts[0] - starts[0] % 2  # the first sample of a stereo frame
        common.wait_until(lambda: not app.visible("^Playing Audio$"), timeout=10,
                          message="the test's popup stayed open when the bell began")
        wanted = begun * 2 + int((HEARD_FOR + 1.0) * sound_capture.BYTES_PER_SECOND)
        common.wait_until(lambda: os.path.getsize(app.audio_out) >= wanted, timeout=40,
                          message="the output stopped growing")

        samples = sound_capture.samples(app.audio_out)
        tested = [abs(s) for s in samples[max(0, begun - 44100 * 2):begun]]
        assert tested and test_level < max(tested) < bell_level, (
            "the test's sound was not what played before the bell (peak %d)" % max(tested or [0]))
        # The bell's sound, tenth of a second by tenth of a second, for twelve seconds.
        window_samples = 44100 * 2 // 10
        quiet = []
        for n in range(int(HEARD_FOR * 10)):
            part = samples[begun + n * window_samples:begun + (n + 1) * window_samples]
            if max((abs(s) for s in part), default=0) < bell_level:
                quiet.append(n / 10.0)
        assert not quiet, ("the bell's sound stopped %.1f s after it began (the test began "
                           "about 4 s before it)" % quiet[0])
        status = app.quit()  # the bells run: the close button asks first
        assert status == 0, "exit status %r" % status
        assert app.unexpected_errors() == "", "standard error: %r" % app.unexpected_errors()
        print("the bell played on for %.0f s past its start" % HEARD_FOR)
        return 0
    finally:
        app.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
