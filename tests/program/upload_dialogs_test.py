"""The real message boxes and open-file dialog, answered with keystrokes: a bell's sound
file is missing, the operator agrees to pick one, chooses it, and the choice is saved."""
import json
import os
import sys

import common
import installation
import pixels
import x11
from common import SMALL_BUTTON


def main(tolvane):
    app = installation.Installation(tolvane)
    try:
        chosen = os.path.join(app.root, "chosen tone.mp3")
        app.make_tone("chosen tone.mp3")
        os.rename(os.path.join(app.work_dir, "chosen tone.mp3"), chosen)
        window = app.start()
        # Top to bottom: the settings button, then one speaker button per row.
        buttons = pixels.wait_for_boxes(window, SMALL_BUTTON, count=3, min_size=20)
        x11.click(window, buttons[2])  # the second row, "Worship Start": worship.mp3 is missing

        question = app.find_window("^File Not Found$")
        x11.focus_and_keys(question, "Return")  # "Yes" is the default button

        dialog = app.find_window("^Select audio file for Worship Start$")
        x11.focus_and_type(dialog, chosen)
        x11.focus_and_keys(dialog, "Return")

        success = app.find_window("^Success$")
        x11.focus_and_keys(success, "Return")

        common.wait_until(lambda: os.path.exists(app.settings), message="nothing was saved")
        with open(app.settings) as f:
            saved = json.load(f)
        assert saved["bells"][1]["audioFile"] == chosen, saved["bells"][1]
        assert saved["school_name"] == "Tolvane"
        assert len(saved["bells"]) == 17
        assert app.process.poll() is None, "the program ended"
        return 0
    finally:
        app.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
