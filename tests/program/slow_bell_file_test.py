"""A test pressed while a bell's file is still read never silences the bell. The real
program, its clock stepped by clock_step_shim and its output written by SDL's disk driver:
the bell's sound is on a share that answers its first read only after a second (FUSE);
while that read waits, a row's sound test is pressed. The test is refused with its own box
("Test Not Played"), and the bell is then heard in full. The close button then ends the
program with status 0 and a quiet stderr."""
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
from unreadable_sounds_test import StalledShare

BELL_SECONDS = 4
BELL_LEVEL = 0.6


def main(tolvane):
    app = installation.Installation(tolvane)
    offset_file = os.path.join(app.root, "clock-offset")
    share = None
    try:
        source = os.path.join(app.root, "bell-source.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth",
                        str(BELL_SECONDS), "sine", "660", "vol", str(BELL_LEVEL)], check=True)
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16",
                        os.path.join(app.work_dir, "test.wav"), "synth", "8", "sine", "440",
                        "vol", "0.2"], check=True)
        marker = os.path.join(app.root, "read-begun")
        share = StalledShare(app.root, "slow.wav", slow=(source, 1.0, marker))
        bells = [{"name": "Slow", "time": "07:27", "endTime": "07:28", "audioFile": share.path,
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

        shims.set_clock_offset(offset_file, epoch("07:26:58") - time.time())
        common.wait_until(lambda: os.path.exists(marker), timeout=20,
                          message="the bell's file was not read")
        x11.click(window, speakers[2])  # the Song row's test, while the bell's read waits
        x11.answer_box(app.process.pid, "^Test Not Played$", "Return")

        level = int(BELL_LEVEL * 32767 * 0.8)
        starts = []

        def bell_begun():
            starts[:] = [sound_capture.first_loud_sample(app.audio_out, threshold=level)]
            return starts[0] is not None

        common.wait_until(bell_begun, timeout=30, message="the bell was not heard")
        begun = starts[0] - starts[0] % 2
        heard_for = BELL_SECONDS - 0.3
        wanted = begun * 2 + int((heard_for + 0.5) * sound_capture.BYTES_PER_SECOND)
        common.wait_until(lambda: os.path.getsize(app.audio_out) >= wanted, timeout=30,
                          message="the output stopped growing")
        samples = sound_capture.samples(app.audio_out)
        tenth = 44100 * 2 // 10
        quiet = [n / 10.0 for n in range(int(heard_for * 10))
                 if max((abs(s) for s in samples[begun + n * tenth:begun + (n + 1) * tenth]),
                        default=0) < level]
        assert not quiet, "the bell's sound stopped %.1f s after it began" % quiet[0]
        assert not app.visible("^Error$"), "a box said a sound could not play"
        status = app.quit()
        assert status == 0, "exit status %r" % status
        assert app.unexpected_errors() == "", "standard error: %r" % app.unexpected_errors()
        print("the test was refused while the bell's file was read; the bell played %.1f s"
              % heard_for)
        return 0
    finally:
        app.cleanup()
        if share is not None:
            share.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
