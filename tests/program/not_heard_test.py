"""A bell that was not heard never looks like one that rang. In the real program, with its
clock stepped by clock_step_shim and its sounds logged by play_log_shim: a bell whose file
is gone, with no default bell sound to play instead, shows its box naming the bell, its
time, the file and why, and the status line says "🔇 Extra Bell: not heard" in red until
the next bell rings and shows in green; with the default bell sound beside it, that sound
plays in the missing one's place, the box says so and the status line shows the bell as
rung. SIGTERM then ends the program with status 0 and a quiet stderr."""
import json
import os
import signal
import sys
import time

import common
import installation
import pixels
import shims
import x11
from common import START_GREEN, epoch

GREEN = (0x00, 0xFF, 0x88)
RED = (0xFF, 0x6B, 0x6B)


def set_clock(path, hh_mm_ss):
    shims.set_clock_offset(path, epoch(hh_mm_ss) - time.time())


def settings():
    bells = [{"name": "Extra Bell", "time": "07:27", "endTime": "07:28", "audioFile": "gone.mp3",
              "type": "alert", "editable": True},
             {"name": "Next", "time": "07:28", "endTime": "07:29", "audioFile": "alert.mp3",
              "type": "period", "editable": True}]
    return json.dumps({"bells": bells, "school_name": "Tolvane"}, indent=2)


def run_case(tolvane, what, with_default):
    app = installation.Installation(tolvane)
    offset_file = os.path.join(app.root, "clock-offset")
    play_log = os.path.join(app.root, "plays.log")
    try:
        app.make_tone("alert.mp3", seconds=1)
        if with_default:
            app.make_tone("bell.mp3", seconds=1)
        with open(app.settings, "w") as f:
            f.write(settings())
        set_clock(offset_file, "07:20:00")
        window = app.start(preload=[shims.helper("clock_step_shim.so"),
                                    shims.helper("play_log_shim.so")],
                           env_extra={"TZ": "UTC", "CLOCK_STEP_FILE": offset_file,
                                      "PLAY_LOG_FILE": play_log})
        x11.click(window, pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        pixels.wait_for_status(window, "System Running", GREEN, what=what + ": START: ")

        set_clock(offset_file, "07:26:58")
        box = app.find_window("^Error$", timeout=20)
        looked_in = " in %s or in %s" % (os.path.realpath(app.work_dir), os.path.realpath(app.bin_dir))
        if with_default:
            text = ("Extra Bell (07:27) rang with the default bell sound, bell.mp3: could not play "
                    "gone.mp3 (file not found%s)" % looked_in)
        else:
            text = ("Extra Bell (07:27) was not heard: could not play gone.mp3 (file not found%s), "
                    "nor the default bell sound bell.mp3 (file not found%s)" % (looked_in, looked_in))
        assert pixels.box_shows(box, "error", "Error", text), "%s: the box does not say %r" % (what, text)
        x11.focus_and_keys(box, "Return")
        common.wait_until(lambda: not app.visible("^Error$"), message=what + ": the box did not close")
        plays = [path for _, path in shims.read_play_log(play_log)]
        if with_default:
            assert plays == ["bell.mp3"], "%s: played %r" % (what, plays)
            pixels.wait_for_status(window, "\U0001F514 Extra Bell", GREEN, what=what + ": ")
        else:
            assert plays == [], "%s: played %r" % (what, plays)
            pixels.wait_for_status(window, "\U0001F507 Extra Bell: not heard", RED,
                                   what=what + ": after its box: ")

        set_clock(offset_file, "07:27:58")
        common.wait_until(lambda: len(shims.read_play_log(play_log)) == len(plays) + 1, timeout=15,
                          message="%s: the next bell did not ring" % what)
        pixels.wait_for_status(window, "\U0001F514 Next", GREEN, what=what + ": the next bell: ")
        assert not app.visible("^Error$"), "%s: a box for a bell that was heard" % what

        app.process.send_signal(signal.SIGTERM)
        status = app.process.wait(10)
        assert status == 0, "%s: exit status %r" % (what, status)
        assert app.unexpected_errors() == "", "%s: stderr %r" % (what, app.unexpected_errors())
        print("%s: the box and the status line told it, the next bell shown as rung" % what)
    finally:
        app.cleanup()


def main(tolvane):
    run_case(tolvane, "no default bell sound", with_default=False)
    run_case(tolvane, "the default bell sound instead", with_default=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
