"""A save under a file-size limit (prlimit --fsize): the write fails, so the real program
shows "Save Error" and lives on, the old settings file stays whole, and no temporary file is
left, not even one an earlier, killed save had left behind, and no "Success" follows.
Closing then asks about the change that is not in the file, and a failed save keeps the
program open."""
import os
import sys
import time

import installation
import pixels
import x11
from common import SMALL_BUTTON

LIMIT = 300  # bytes; the file below and its rewrite are larger
OLD_FILE = """{
  "bells": [
    {
      "name": "Alert Bell Start",
      "time": "07:27",
      "endTime": "07:29",
      "audioFile": "alert.mp3",
      "type": "alert",
      "editable": true
    },
    {
      "name": "Worship Start",
      "time": "07:30",
      "endTime": "07:40",
      "audioFile": "worship.mp3",
      "type": "worship",
      "editable": true
    }
  ],
  "school_name": "Limited"
}"""
STALE_TEMP = ".bell_settings.json.Ab3xZ9"


def main(tolvane):
    app = installation.Installation(tolvane)
    try:
        chosen = os.path.join(app.root, "chosen.mp3")
        app.make_tone("chosen.mp3")
        os.rename(os.path.join(app.work_dir, "chosen.mp3"), chosen)
        with open(app.settings, "w") as f:
            f.write(OLD_FILE)
        with open(os.path.join(app.bin_dir, STALE_TEMP), "w") as f:
            f.write('{\n  "bells": [\n')  # a save killed part-way
        # SDL's disk driver would write a growing file under the same limit.
        window = app.start(env_extra={"SDL_AUDIODRIVER": "dummy"},
                           wrapper=["prlimit", "--fsize=%d" % LIMIT, "--"])
        buttons = pixels.wait_for_boxes(window, SMALL_BUTTON, count=3, min_size=20)
        x11.click(window, buttons[2])  # "Worship Start": worship.mp3 is missing

        x11.focus_and_keys(app.find_window("^File Not Found$"), "Return")
        dialog = app.find_window("^Select audio file for Worship Start$")
        x11.focus_and_type(dialog, chosen)
        x11.focus_and_keys(dialog, "Return")

        x11.focus_and_keys(app.find_window("^Save Error$"), "Return")
        assert app.process.poll() is None, "the program ended: %r" % app.process.returncode
        with open(app.settings) as f:
            assert f.read() == OLD_FILE, "the old settings file changed"
        assert sorted(os.listdir(app.bin_dir)) == ["bell_settings.json", "tolvane"], \
            os.listdir(app.bin_dir)

        # The failed save's box was the only one: no "Success" follows it.
        deadline = time.time() + 3
        while time.time() < deadline:
            assert not app.visible("^Success$"), "Success was shown after the failed save"
            time.sleep(0.1)
        # The new sound is not in the file, so closing asks. Yes tries the save again,
        # which fails again and keeps the program; No then ends it.
        x11.close_window(window)
        x11.focus_and_keys(app.find_window("^Unsaved Changes$"), "Return")
        x11.focus_and_keys(app.find_window("^Save Error$"), "Return")
        assert app.process.poll() is None, "a failed save ended the program"
        with open(app.settings) as f:
            assert f.read() == OLD_FILE, "the old settings file changed"
        x11.close_window(window)
        x11.focus_and_keys(app.find_window("^Unsaved Changes$"), "alt+n")
        app.process.wait(30)
        assert app.process.returncode == 0, app.process.returncode
        # Under the limit fontconfig may fail to write its cache and say so; the program
        # itself reports nothing.
        assert "tolvane:" not in app.errors(), app.errors()
        return 0
    finally:
        app.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
