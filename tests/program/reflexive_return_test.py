"""A misclick followed by a reflexive Return ends nothing. While the bells run: the main
window's close button, then Return in "Quit Tolvane"; RESET (beside STOP), then Return in
"Reset System", with no password set and with one (the password typed and Return pressed,
and Return once more); RESET and then the settings button before the password dialog has
come up, so that the password typed for the settings leads to "Reset System". Each time the
bells keep running, the record that they ring stays, and the settings file keeps its bytes.
Yes still does what it says: "Quit Tolvane" and "Reset System" answered with alt+y. Under
openbox, as a school's desktop would manage the windows.
Usage: reflexive_return_test.py path/to/tolvane path/to/tolvane-passwd"""
import json
import subprocess
import sys
import time

from common import PASSWORD, RESET_ORANGE, SMALL_BUTTON, START_GREEN
import common
import installation
import pixels
import window_manager
import x11


SETTINGS = {"bells": [{"name": "Morning Bell", "time": "09:00", "endTime": "09:05",
                       "audioFile": "bell.mp3", "type": "period", "editable": True}],
            "school_name": "Riverside"}


def press_reset(app, window):
    x11.click(window, pixels.wait_for_boxes(window, RESET_ORANGE, min_size=40)[0])


def type_password(app):
    gate = app.find_window("^Authentication$")
    x11.focus_and_type(gate, PASSWORD)
    x11.focus_and_keys(gate, "Return")


def close_button(app, window):
    x11.close_window(window)
    return "Quit Tolvane"


def reset_without_password(app, window):
    press_reset(app, window)
    return "Reset System"


def reset_after_the_password(app, window):
    press_reset(app, window)
    type_password(app)
    return "Reset System"


def reset_then_settings_button(app, window):
    """Both presses come before the password dialog is up; the second one opens nothing."""
    reset = pixels.wait_for_boxes(window, RESET_ORANGE, min_size=40)[0]
    gear = pixels.wait_for_boxes(window, SMALL_BUTTON, min_size=20)[0]
    x11.park_pointer()
    where = []
    for box in (reset, gear):
        where += ["mousemove", "--window", window, str((box[0] + box[2]) // 2),
                  str((box[1] + box[3]) // 2), "click", "1"]
    subprocess.run(["xdotool"] + where, check=True)
    type_password(app)
    return "Reset System"


# label, whether a settings password is set, the misclick (returns the question's title).
CASES = [
    ("close button", False, close_button),
    ("RESET, no password set", False, reset_without_password),
    ("RESET, password typed and Return", True, reset_after_the_password),
    ("RESET, then the settings button", True, reset_then_settings_button),
]


def recorded(app):
    with open(app.settings, encoding="utf-8") as f:
        return json.load(f).get("ringing")


def run_case(tolvane, passwd, label, password, misclick):
    app = installation.Installation(tolvane)
    try:
        with open(app.settings, "w", encoding="utf-8") as f:
            json.dump(SETTINGS, f, indent=2)
        if password:
            app.set_password(passwd, PASSWORD)
        window = app.start(faketime="@2026-03-02 08:00:00", audio="dummy")
        x11.click(window, pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        common.wait_until(lambda: recorded(app) is True, timeout=10,
                           message="%s: START did not record that the bells ring" % label)
        with open(app.settings, "rb") as f:
            before = f.read()

        title = misclick(app, window)
        box = app.find_window("^%s$" % title)
        common.wait_until(lambda: x11.on_top(box), timeout=10,
                           message="%s: the question opened behind another window" % label)
        x11.answer_box(app.process.pid, "^%s$" % title, "Return")
        time.sleep(1.5)
        assert app.process.poll() is None, "%s: Return ended the program" % label
        with open(app.settings, "rb") as f:
            assert f.read() == before, "%s: Return changed the settings file" % label
        assert not app.visible("^Reset Complete$"), "%s: Return reset the bells" % label

        # Yes, chosen, does what it says.
        if title == "Reset System":
            misclick(app, window)
            x11.answer_box(app.process.pid, "^Reset System$", "alt+y")
            x11.answer_box(app.process.pid, "^Reset Complete$", "Return")
            with open(app.settings, encoding="utf-8") as f:
                saved = json.load(f)
            assert len(saved["bells"]) == 17, "%s: alt+y did not reset" % label
            assert saved["ringing"] is False, "%s: the reset did not stop the bells" % label
            status = app.close()
        else:
            status = app.quit()
            assert recorded(app) is False, "%s: quitting left ringing recorded" % label
        assert status == 0, "%s: exit status %r" % (label, status)
        assert app.unexpected_errors() == "", "%s: stderr %r" % (label, app.unexpected_errors())
        print("%s: Return kept the bells and the file; yes did what it says" % label)
    finally:
        app.cleanup()


def main(tolvane, passwd):
    with window_manager.window_manager():
        for case in CASES:
            run_case(tolvane, passwd, *case)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
