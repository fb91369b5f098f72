"""A clock that jumps again and again with nobody at the desk (a failing clock battery,
repeated suspends) never stacks "Missed Bells" boxes. The real program, its clock stepped
the way the kernel steps it (clock_step_shim): a jump of 20 minutes every 10 seconds for
a minute while the bells run leaves one box open, however many jumps come; once it is
answered, one box after it names what the later jumps passed over, and then none. The
close button then ends the program with status 0 and a quiet stderr."""
import json
import os
import sys
import time

import common
import installation
import pixels
import shims
import x11
from common import START_GREEN, epoch


def bells():
    out = []
    for minute in range(0, 4 * 60, 5):
        at = "%02d:%02d" % (8 + minute // 60, minute % 60)
        out.append({"name": "Bell " + at, "time": at, "endTime": at, "audioFile": "alert.mp3",
                    "type": "period", "editable": True})
    return out


def main(tolvane):
    app = installation.Installation(tolvane)
    offset_file = os.path.join(app.root, "clock-offset")
    try:
        app.make_tone("alert.mp3", seconds=1)
        with open(app.settings, "w") as f:
            f.write(json.dumps({"bells": bells(), "school_name": "Hill School"}, indent=2))
        offset = epoch("07:59:30") - time.time()
        shims.set_clock_offset(offset_file, offset)
        window = app.start(preload=[shims.helper("clock_step_shim.so")],
                           env_extra={"TZ": "UTC", "CLOCK_STEP_FILE": offset_file})
        x11.click(window, pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        time.sleep(2)
        most = 0
        for jump in range(7):  # the first, then one every 10 s for a minute
            offset += 20 * 60
            shims.set_clock_offset(offset_file, offset)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                most = max(most, len(app.visible("^Missed Bells$")))
                assert app.process.poll() is None, "the program ended"
                time.sleep(0.25)
        shown = app.visible("^Missed Bells$")
        assert most == 1 and len(shown) == 1, "%d boxes at most, %d at the end" % (most, len(shown))
        x11.answer_box(app.process.pid, "^Missed Bells$", "Return")
        # One box after it, with the bells of the later jumps.
        app.find_window("^Missed Bells$", timeout=15)
        x11.answer_box(app.process.pid, "^Missed Bells$", "Return")
        time.sleep(3)
        assert not app.visible("^Missed Bells$"), "a third box with no jump since"
        status = app.quit()
        assert status == 0, "exit status %r" % status
        assert app.unexpected_errors() == "", "stderr %r" % app.unexpected_errors()
        print("seven jumps in a minute: one box open at a time, then one after it, then none")
    finally:
        app.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
