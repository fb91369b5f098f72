"""The real program: a password set with tolvane-passwd opens the settings through the
gate, and a school name typed with a dead key ("Caf" + dead acute + "e") is saved as "Café"."""
import json
import os
import sys

import harness

SMALL_BUTTON = (0x5D, 0x5D, 0x7C)  # the settings button is the topmost
ENTRY_ON_PANEL = (0x3D, 0x3D, 0x5C)  # the school name entry is the topmost of this colour
UPDATE_BLUE = (0x34, 0x98, 0xDB)  # Update Name sits above Save All Changes


def main(tolvane, passwd):
    app = harness.Installation(tolvane)
    try:
        app.set_password(passwd, "Bells & Whistles")
        window = app.start()
        harness.click(window, harness.wait_for_boxes(window, SMALL_BUTTON, min_size=20)[0])

        gate = app.find_window("^Authentication$")
        harness.focus_and_type(gate, "Bells & Whistles")
        harness.focus_and_keys(gate, "Return")

        settings = app.find_window("^Settings$")
        entry = harness.wait_for_boxes(settings, ENTRY_ON_PANEL, min_size=30)[0]
        harness.click(settings, entry)
        harness.focus_and_keys(settings, "End", *["BackSpace"] * len("Tolvane"))
        harness.focus_and_type(settings, "Caf")
        harness.focus_and_keys(settings, "dead_acute", "e")
        harness.click(settings, harness.wait_for_boxes(settings, UPDATE_BLUE, min_size=20)[0])

        harness.wait_until(lambda: os.path.exists(app.settings), message="nothing was saved")
        with open(app.settings, encoding="utf-8") as f:
            saved = json.load(f)
        assert saved["school_name"] == "Caf\u00e9", repr(saved["school_name"])
        assert app.process.poll() is None, "the program ended"
        return 0
    finally:
        app.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
