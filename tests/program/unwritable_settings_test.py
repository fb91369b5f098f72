"""The real program run by an operator (here the user nobody) who may not write its folder,
with a settings password set: every save fails, and after each "Save Error" no box or notice
claims success (an upload from the list, RESET, Update Name, a settings row's Save, Upload
and confirmed Delete). RESET asks for the password
first; a wrong one resets nothing. The settings file stays byte for byte as it was, and
Escape then closes the settings window, asking about what is not saved.
Usage: unwritable_settings_test.py path/to/tolvane path/to/tolvane-passwd"""
import os
import sys
import time

import common
import installation
import pixels
import x11
from common import PASSWORD, RESET_ORANGE, SMALL_BUTTON

NOBODY = 65534
UPDATE_BLUE = (0x34, 0x98, 0xDB)  # Update Name sits above Save All Changes
CONFIRM = (0x00, 0xD9, 0x8E)  # each settings row's Save, top to bottom, then Add New Bell
DANGER = (0xFF, 0x6B, 0x6B)  # each settings row's Delete, then Close at the bottom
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
  "school_name": "Locked Hall"
}"""


def answer(app, title, key="Return"):
    x11.focus_and_keys(app.find_window(title, timeout=15), key)
    common.wait_until(lambda: not app.visible(title), timeout=15,
                      message="the %s box did not close" % title)


def never_shown(app, title, seconds=3.0):
    """No window of this title appears within the time a box or a notice would take."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        assert not app.visible(title), "a %s window was shown after the failed save" % title
        time.sleep(0.1)


def main(tolvane, passwd):
    if os.geteuid() != 0:
        print("skipped: needs root to start the program as another user")
        return 0
    app = installation.Installation(tolvane)
    try:
        chosen = os.path.join(app.root, "chosen.mp3")
        app.make_tone("chosen.mp3")
        os.rename(os.path.join(app.work_dir, "chosen.mp3"), chosen)
        with open(app.settings, "w") as f:
            f.write(OLD_FILE)
        app.set_password(passwd, PASSWORD)
        # The operator's own hash; the folder and the settings file stay root's.
        os.chown(os.path.join(app.bin_dir, "bell_password.hash"), NOBODY, NOBODY)
        for path in (app.root, app.bin_dir, app.work_dir):
            os.chmod(path, 0o755)
        os.chmod(chosen, 0o644)
        home = os.path.join(app.root, "home")
        os.makedirs(home)
        os.chown(home, NOBODY, NOBODY)
        window = app.start(audio="dummy", env_extra={"HOME": home, "XDG_CACHE_HOME": home},
                           wrapper=("setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                                    "--clear-groups"))

        def file_unchanged(step):
            with open(app.settings) as f:
                assert f.read() == OLD_FILE, "%s: the settings file changed" % step
            assert sorted(os.listdir(app.bin_dir)) == [
                "bell_password.hash", "bell_settings.json", "tolvane", "tolvane-passwd"], \
                "%s: %r" % (step, os.listdir(app.bin_dir))

        # An upload from the list: "Worship Start" has no worship.mp3.
        buttons = pixels.wait_for_boxes(window, SMALL_BUTTON, count=3, min_size=20)
        x11.click(window, buttons[2])
        answer(app, "^File Not Found$")
        dialog = app.find_window("^Select audio file for Worship Start$")
        x11.focus_and_type(dialog, chosen)
        x11.focus_and_keys(dialog, "Return")
        answer(app, "^Save Error$")
        never_shown(app, "^Success$")
        file_unchanged("upload")

        # RESET: the password first; a wrong one and Escape reset nothing.
        reset = pixels.wait_for_boxes(window, RESET_ORANGE, min_size=40)[0]
        x11.click(window, reset)
        gate = app.find_window("^Authentication$")
        assert not app.visible("^Reset System$"), "asked before the password"
        x11.focus_and_type(gate, "not it")
        x11.focus_and_keys(gate, "Return")
        answer(app, "^Error$")
        assert app.visible("^Authentication$"), "the dialog closed on a wrong password"
        x11.focus_and_keys(gate, "Escape")
        common.wait_until(lambda: not app.visible("^Authentication$"), timeout=15,
                          message="Escape did not close the password dialog")
        assert not app.visible("^Reset System$"), "a wrong password led on to the question"
        file_unchanged("wrong password")
        x11.click(window, reset)
        gate = app.find_window("^Authentication$")
        x11.focus_and_type(gate, PASSWORD)
        x11.focus_and_keys(gate, "Return")
        answer(app, "^Reset System$", "alt+y")  # Return is No
        answer(app, "^Save Error$")
        never_shown(app, "^Reset Complete$")
        file_unchanged("reset")

        # Update Name.
        settings = installation.open_settings(app, window)
        x11.click(settings, pixels.wait_for_boxes(settings, UPDATE_BLUE, min_size=20)[0])
        answer(app, "^Save Error$")
        never_shown(app, "^Notification$")
        file_unchanged("Update Name")

        # A row's Save, its Upload and a confirmed Delete write at once, and fail so: each
        # says so in a Save Error box, and no notice follows.
        x11.click(settings, pixels.wait_for_boxes(settings, CONFIRM, count=2, min_size=15)[0])
        answer(app, "^Save Error$")
        never_shown(app, "^Notification$")
        file_unchanged("a row's Save")
        x11.click(settings, pixels.wait_for_boxes(settings, SMALL_BUTTON, count=2, min_size=15)[1])
        dialog = app.find_window("^Select audio file$")
        x11.focus_and_type(dialog, chosen)
        x11.focus_and_keys(dialog, "Return")
        answer(app, "^Save Error$")
        never_shown(app, "^Notification$")
        file_unchanged("a row's Upload")
        x11.click(settings, pixels.wait_for_boxes(settings, DANGER, count=2, min_size=15)[0])
        answer(app, "^Confirm Delete$")
        answer(app, "^Save Error$")
        file_unchanged("a confirmed Delete")

        # Escape closes the settings window as Close does: it asks, for the reset and the
        # new sound are not in the file; No closes it.
        x11.focus_and_keys(settings, "Escape")
        answer(app, "^Unsaved Changes$", "alt+n")
        common.wait_until(lambda: not app.visible("^Settings$"), timeout=15,
                          message="the settings window stayed open")

        x11.close_window(window)
        answer(app, "^Unsaved Changes$", "alt+n")
        app.process.wait(30)
        assert app.process.returncode == 0, app.process.returncode
        file_unchanged("the end")
        assert app.unexpected_errors() == "", app.unexpected_errors()
        return 0
    finally:
        app.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
