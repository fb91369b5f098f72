"""The real program keeps what the operator typed and changed. Save All Changes writes text
typed into the settings window and never taken by its own button; a bell added and left
unsaved in the file is asked about when the window closes and again at the main window's
close button, whose answers do what they say; SIGTERM never asks. Each runs
on the bare display and under openbox."""
import json
import os
import signal
import subprocess
import sys
import time

import common
import installation
import pixels
import window_manager
import x11
from common import ENTRY_ON_PANEL, INFO_BLUE, PASSWORD, ROW_ENTRY

CONFIRM = (0x00, 0xD9, 0x8E)  # the first row's Save is the topmost
DANGER = (0xFF, 0x6B, 0x6B)  # the rows' Delete buttons, then Close at the bottom


def replace_text(window, box, old_length, new_text):
    """Clicks into an entry near its left end and types new_text in place of its text."""
    x11.click(window, (box[0] + 5, box[1], box[0] + 35, box[3]))
    x11.focus_and_keys(window, "End", *["BackSpace"] * old_length)
    x11.focus_and_type(window, new_text)


def answer(app, key):
    """Answers the "Unsaved Changes" box with a key: Return (its default, Yes), alt+n (No)
    or Escape (Cancel)."""
    box = app.find_window("^Unsaved Changes$")
    # Seen by the operator, not hidden behind the window it asks about.
    common.wait_until(lambda: x11.on_top(box), timeout=10,
                      message="the question opened behind another window")
    x11.focus_and_keys(box, key)
    common.wait_until(lambda: not visible(app, "^Unsaved Changes$"),
                      message="the question stayed open after %s" % key)


def visible(app, title):
    return bool(app.visible(title))


def saved(app):
    with open(app.settings, encoding="utf-8") as f:
        return json.load(f)


def wait_for_exit(app, seconds=30):
    try:
        return app.process.wait(seconds)
    except subprocess.TimeoutExpired:
        raise AssertionError("the program did not end")


def still_running(app, seconds=2.0):
    """The program is still running after a short while (it would end at once otherwise)."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        if app.process.poll() is not None:
            return False
        time.sleep(0.1)
    return True


def rename_first_bell(settings):
    """Types "Morning Alert" over the first row's name, "Alert Bell Start", taking nothing."""
    row_entry = pixels.wait_for_boxes(settings, ROW_ENTRY, min_size=15)[0]
    replace_text(settings, row_entry, len("Alert Bell Start"), "Morning Alert")


def install(tolvane, passwd):
    app = installation.Installation(tolvane)
    app.set_password(passwd, PASSWORD)
    return app


def save_all_takes_typed_text(tolvane, passwd):
    """A school name and a bell's name typed, neither taken by its own button, then Save All
    Changes: both in the file; then the close button ends the program without a question."""
    app = install(tolvane, passwd)
    try:
        window = app.start(env_extra={"SDL_AUDIODRIVER": "dummy"})
        settings = installation.open_settings(app, window)
        name_entry = pixels.wait_for_boxes(settings, ENTRY_ON_PANEL, min_size=30)[0]
        replace_text(settings, name_entry, len("Tolvane"), "Greenfield High")
        rename_first_bell(settings)
        save_all = pixels.wait_for_boxes(settings, INFO_BLUE, count=2, min_size=20)[-1]
        x11.click(settings, save_all)

        common.wait_until(lambda: os.path.exists(app.settings), message="nothing was saved")
        data = saved(app)
        assert data["school_name"] == "Greenfield High", repr(data["school_name"])
        assert data["bells"][0]["name"] == "Morning Alert", repr(data["bells"][0])
        assert [b["name"] for b in data["bells"][1:3]] == ["Worship Start", "School Theme"]
        common.wait_until(lambda: not visible(app, "^Settings$"),
                          message="the settings window stayed open")

        x11.close_window(window)
        status = wait_for_exit(app)
        assert status == 0, "status %r: %s" % (status, app.errors())
        assert not app.unexpected_errors(), "stderr: %r" % app.unexpected_errors()
    finally:
        app.cleanup()


def bell_added_then_closed(tolvane, passwd):
    """A bell added with ➕ Add New Bell (in memory only), then ✗ Close: asked, and No closes
    the window. The main window's close button asks again: Escape keeps the program, Return
    (Yes) writes the change and ends it."""
    app = install(tolvane, passwd)
    try:
        window = app.start(env_extra={"SDL_AUDIODRIVER": "dummy"})
        settings = installation.open_settings(app, window)
        # The rows' Save buttons, then ➕ Add New Bell in the bar at the bottom.
        x11.click(settings, pixels.wait_for_boxes(settings, CONFIRM, count=2, min_size=20)[-1])
        close = pixels.wait_for_boxes(settings, DANGER, count=2, min_size=20)[-1]
        x11.click(settings, close)
        answer(app, "alt+n")
        common.wait_until(lambda: not visible(app, "^Settings$"),
                          message="No left the settings window open")
        assert not os.path.exists(app.settings), "No saved the settings"

        x11.close_window(window)
        answer(app, "Escape")
        assert still_running(app), "Cancel ended the program: %s" % app.errors()
        assert not os.path.exists(app.settings), "Cancel saved the settings"

        x11.close_window(window)
        answer(app, "Return")
        status = wait_for_exit(app)
        assert status == 0, "status %r: %s" % (status, app.errors())
        data = saved(app)
        assert len(data["bells"]) == 18, repr(data["bells"][-1])
        assert data["bells"][17]["name"] == "New Bell", repr(data["bells"][17])
        assert not app.unexpected_errors(), "stderr: %r" % app.unexpected_errors()
    finally:
        app.cleanup()


def no_closes_without_saving_and_sigterm_never_asks(tolvane, passwd):
    """Typed text left in the open settings window: No at the close button ends the program
    and writes nothing; SIGTERM with the same text ends it without a question."""
    for ending in ("no", "sigterm"):
        app = install(tolvane, passwd)
        try:
            window = app.start(env_extra={"SDL_AUDIODRIVER": "dummy"})
            settings = installation.open_settings(app, window)
            rename_first_bell(settings)
            if ending == "no":
                x11.close_window(window)
                answer(app, "alt+n")
            else:
                app.process.send_signal(signal.SIGTERM)
            status = wait_for_exit(app)
            assert status == 0, "%s: status %r: %s" % (ending, status, app.errors())
            assert not os.path.exists(app.settings), "%s: the settings were saved" % ending
            assert not app.unexpected_errors(), "%s: stderr %r" % (ending, app.unexpected_errors())
        finally:
            app.cleanup()


def main(tolvane, passwd):
    cases = (save_all_takes_typed_text, bell_added_then_closed,
             no_closes_without_saving_and_sigterm_never_asks)
    for case in cases:
        case(tolvane, passwd)
    with window_manager.window_manager():
        for case in cases:
            print("under openbox:", case.__name__)
            case(tolvane, passwd)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
