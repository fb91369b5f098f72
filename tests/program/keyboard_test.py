"""The real program from the keyboard, with no window manager and under openbox: Return
presses the button that has the focus (Tab from the password to "✓ Enter", then Return);
Escape closes the settings window at once with nothing unsaved, and asks when something
is; after ➕ Add New Bell the new row's name field has the focus, so what is typed next
is the new bell's name.
Usage: keyboard_test.py path/to/tolvane path/to/tolvane-passwd"""
import contextlib
import json
import os
import sys
import time

import common
import installation
import pixels
import window_manager
import x11
from common import PASSWORD

ADD_GREEN = (0x00, 0xD9, 0x8E)  # the rows' Save buttons, and Add New Bell below them all


def gone(app, title, what):
    common.wait_until(lambda: not app.visible(title), timeout=15, message=what)


def scenario(tolvane, passwd, label):
    app = installation.Installation(tolvane)
    try:
        app.set_password(passwd, PASSWORD)
        window = app.start(audio="dummy")

        # Tab moves the focus from the password to "✓ Enter"; Return presses it.
        try:
            settings = installation.open_settings(app, window, ("Tab", "Return"), timeout=15)
        except AssertionError:
            raise AssertionError("%s: Return on the focused Enter button opened nothing" % label)

        # Escape with nothing unsaved closes at once.
        x11.focus_and_keys(settings, "Escape")
        gone(app, "^Settings$", "%s: Escape did not close the settings window" % label)
        assert not app.visible("^Unsaved Changes$"), "%s: asked with nothing unsaved" % label

        settings = installation.open_settings(app, window, ("Return",), timeout=15)
        greens = pixels.wait_for_boxes(settings, ADD_GREEN, count=2, min_size=20)
        x11.click(settings, max(greens, key=lambda box: box[3]))
        # The focus is in the new row's name field: typing replaces "New Bell".
        time.sleep(0.5)
        x11.focus_and_keys(settings, "End", *["BackSpace"] * len("New Bell"))
        x11.focus_and_type(settings, "Zeta")
        x11.focus_and_keys(settings, "Escape")
        question = app.find_window("^Unsaved Changes$", timeout=15)
        x11.focus_and_keys(question, "Return")  # Yes is the default button
        gone(app, "^Settings$", "%s: the settings window stayed after Yes" % label)
        common.wait_until(lambda: os.path.exists(app.settings), timeout=15,
                          message="%s: nothing was saved" % label)
        with open(app.settings) as f:
            saved = json.load(f)
        names = [b["name"] for b in saved["bells"]]
        assert len(names) == 18 and names[17] == "Zeta", "%s: saved %r" % (label, names[-3:])

        status = app.close()
        assert status == 0, "%s: exit status %r" % (label, status)
        assert app.unexpected_errors() == "", "%s: %r" % (label, app.unexpected_errors())
    finally:
        app.cleanup()


def main(tolvane, passwd):
    for manager in (False, True):
        label = "openbox" if manager else "no window manager"
        with x11.private_display(1280, 720):
            with (window_manager.window_manager() if manager else contextlib.nullcontext()):
                scenario(tolvane, passwd, label)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
