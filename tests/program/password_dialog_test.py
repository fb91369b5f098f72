"""The real program's password dialog as an operator meets it, under openbox and with no
window manager, at 1280x720: with no password set it says so before anything is typed;
a click on the main window while it is open brings the keyboard focus back to its entry;
the "Incorrect password!" box has the focus, so Return closes it; Escape cancels.
Usage: password_dialog_test.py path/to/tolvane path/to/tolvane-passwd"""
import contextlib
import os
import subprocess
import sys

import common
import installation
import pixels
import window_manager
import x11
from common import FAILURES, PASSWORD, SMALL_BUTTON, check

NOTICE_ORANGE = (0xFF, 0xA5, 0x00)  # the dialog's "no password" lines


def wait_gone(app, title, label):
    common.wait_until(lambda: not app.visible(title), timeout=15,
                      message="%s: the %s window did not close" % (label, title))


def focus_comes_to(window, label, what):
    try:
        common.wait_until(lambda: x11.window_holds_focus(window), timeout=10,
                          message="")
        return True
    except AssertionError:
        check(False, "%s: %s; the focus is on %r" % (label, what, x11.focused_window()))
        return False


def open_gate(app, window):
    buttons = pixels.wait_for_boxes(window, SMALL_BUTTON, min_size=20)
    x11.click(window, buttons[0])
    return app.find_window("^Authentication$")


def press(*names):
    """Keys pressed on the keyboard: they go wherever the focus is."""
    for name in names:
        subprocess.run(["xdotool", "key", name], check=True)


def with_password(tolvane, passwd, label, manager):
    app = installation.Installation(tolvane)
    try:
        app.set_password(passwd, PASSWORD)
        window = app.start(audio="dummy")
        gate = open_gate(app, window)
        if not manager:
            # With no manager nothing gives the program the focus; the operator's click does.
            subprocess.run(["xdotool", "windowfocus", "--sync", gate], check=True)
        focus_comes_to(gate, label, "the opened dialog does not have the focus")
        check(not pixels.color_boxes(gate, NOTICE_ORANGE, min_size=3),
              "%s: a password is set, yet the dialog says none is" % label)

        if manager:
            # A click on the main window: refused by the grab, but openbox moves the focus.
            x11.click(window, (40, 300, 60, 320))
            focus_comes_to(gate, label, "after a click on the main window the focus stayed away "
                                        "from the dialog")

        # A wrong password, typed and sent with Return from the keyboard.
        subprocess.run(["xdotool", "type", "--delay", "20", "not it"], check=True)
        press("Return")
        box = app.find_window("^Error$", timeout=15)
        if focus_comes_to(box, label, "the \"Incorrect password!\" box does not have the focus"):
            press("Return")
            wait_gone(app, "^Error$", label)
        else:
            x11.close_window(box)
            wait_gone(app, "^Error$", label)
        check(bool(app.visible("^Authentication$")), "%s: the dialog closed on a wrong password"
              % label)
        focus_comes_to(gate, label, "the focus did not come back to the dialog after the box")

        # Escape cancels; nothing opens.
        press("Escape")
        try:
            wait_gone(app, "^Authentication$", label)
        except AssertionError as e:
            check(False, str(e) + " on Escape")
            x11.close_window(gate)
        check(not app.visible("^Settings$"), "%s: the settings opened" % label)
        # The main window answers again: the dialog opens anew.
        again = open_gate(app, window)
        x11.close_window(again)
        wait_gone(app, "^Authentication$", label)

        status = app.close()
        check(status == 0, "%s: exit status %r" % (label, status))
        check(app.unexpected_errors() == "", "%s: stderr %r" % (label, app.unexpected_errors()))
        check(not os.path.exists(app.settings), "%s: something was saved" % label)
    finally:
        app.cleanup()


def without_password(tolvane, label):
    app = installation.Installation(tolvane)
    try:
        window = app.start(audio="dummy")
        gate = open_gate(app, window)
        # Before anything is typed: the dialog's own lines, and all of it on the screen.
        x11.park_pointer()
        try:
            said = len(pixels.wait_for_boxes(gate, NOTICE_ORANGE, min_size=3, timeout=10))
        except AssertionError:
            said = 0
        check(said >= 2, "%s: the dialog does not say that no password is set" % label)
        outer = x11.frame_geometry(gate)
        x, y, w, h = x11.work_area()
        check(outer[0] >= x and outer[1] >= y and outer[0] + outer[2] <= x + w
              and outer[1] + outer[3] <= y + h,
              "%s: the dialog %r is not on the screen %r" % (label, outer, (x, y, w, h)))
        check(x11.client_geometry(gate)[3] > 250, "%s: the dialog did not grow for its notice"
              % label)
        x11.focus_and_keys(gate, "Escape")
        try:
            wait_gone(app, "^Authentication$", label)
        except AssertionError as e:
            check(False, str(e) + " on Escape")
            x11.close_window(gate)
            wait_gone(app, "^Authentication$", label)
        status = app.close()
        check(status == 0, "%s: exit status %r" % (label, status))
        check(app.unexpected_errors() == "", "%s: stderr %r" % (label, app.unexpected_errors()))
    finally:
        app.cleanup()


def scenario(run, label, *args):
    """Runs one scenario; a step that cannot go on is recorded and the next scenario runs."""
    try:
        run(*args)
    except AssertionError as e:
        check(False, "%s: %s" % (label, e))


def main(tolvane, passwd):
    for manager in (True, False):
        label = "1280x720, " + ("openbox" if manager else "no window manager")
        with x11.private_display(1280, 720):
            with (window_manager.window_manager() if manager else contextlib.nullcontext()):
                scenario(without_password, label, tolvane, label)
                scenario(with_password, label, tolvane, passwd, label, manager)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
