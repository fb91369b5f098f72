"""The real program: a password set with tolvane-passwd opens the settings through the
gate, and a school name typed with a dead key ("Caf" + dead acute + "e") is saved as "Café"."""
import json
import os
import sys

import common
import installation
import pixels
import x11
from common import ENTRY_ON_PANEL, PASSWORD

UPDATE_BLUE = (0x34, 0x98, 0xDB)  # Update Name sits above Save All Changes


def main(tolvane, passwd):
    app = installation.Installation(tolvane)
    try:
        app.set_password(passwd, PASSWORD)
        window = app.start()
        settings = installation.open_settings(app, window)
        entry = pixels.wait_for_boxes(settings, ENTRY_ON_PANEL, min_size=30)[0]
        x11.click(settings, entry)
        x11.focus_and_keys(settings, "End", *["BackSpace"] * len("Tolvane"))
        x11.focus_and_type(settings, "Caf")
        x11.focus_and_keys(settings, "dead_acute", "e")
        x11.click(settings, pixels.wait_for_boxes(settings, UPDATE_BLUE, min_size=20)[0])

        common.wait_until(lambda: os.path.exists(app.settings), message="nothing was saved")
        with open(app.settings, encoding="utf-8") as f:
            saved = json.load(f)
        assert saved["school_name"] == "Caf\u00e9", repr(saved["school_name"])
        assert app.process.poll() is None, "the program ended"
        return 0
    finally:
        app.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
