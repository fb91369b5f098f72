"""The real program's password dialog as an operator meets it, under openbox and with no
window manager, at 1280x720: with no password set it says so before anything is typed;
a click on the main window while it is open brings the keyboard focus back to its entry;
the "Incorrect password!" box has the focus, so Return closes it; Escape cancels.
Usage: password_dialog_test.py path/to/tolvane path/to/tolvane-passwd"""
import contextlib
import os
import subprocess
import sys

import harness

PASSWORD = "Bells & Whistles"
SMALL_BUTTON = (0x5D, 0x5D, 0x7C)  # the settings button is the topmost
NOTICE_ORANGE = (0xFF, 0xA5, 0x00)  # the dialog's "no password" lines
FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL: " + message, file=sys.stderr)
    return condition


def wait_gone(app, title, label):
    harness.wait_until(lambda: not app.visible(title), timeout=15,
                       message="%s: the %s window did not close" % (label, title))


def focus_comes_to(window, label, what):
    try:
        harness.wait_until(lambda: harness.window_holds_focus(window), timeout=10,
                           message="")
        return True
    except AssertionError:
        check(False, "%s: %s; the focus is on %r" % (label, what, harness.focused_window()))
        return False


def open_gate(app, window):
    buttons = harness.wait_for_boxes(window, SMALL_BUTTON, min_size=20)
    harness.click(window, buttons[0])
    return app.find_window("^Authentication$")


def press(*names):
    """Keys pressed on the keyboard: they go wherever the focus is."""
    for name in names:
        subprocess.run(["xdotool", "key", name], check=True)


def with_password(tolvane, passwd, label, manager):
    app = harness.Installation(tolvane)
    try:
        app.set_password(passwd, PASSWORD)
        window = app.start(audio="dummy")
        gate = open_gate(app, window)
        if not manager:
            # With no manager nothing gives the program the focus; the operator's click does.
            subprocess.run(["xdotool", "windowfocus", "--sync", gate], check=True)
        focus_comes_to(gate, label, "the opened dialog does not have the focus")
        check(not harness.color_boxes(gate, NOTICE_ORANGE, min_size=3),
              "%s: a password is set, yet the dialog says none is" % label)

        if manager:
            # A click on the main window: refused by the grab, but openbox moves the focus.
            harness.click(window, (40, 300, 60, 320))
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
            harness.close_window(box)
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
            harness.close_window(gate)
        check(not app.visible("^Settings$"), "%s: the settings opened" % label)
        # The main window answers again: the dialog opens anew.
        again = open_gate(app, window)
        harness.close_window(again)
        wait_gone(app, "^Authentication$", label)

        status = app.close()
        check(status == 0, "%s: exit status %r" % (label, status))
        check(app.unexpected_errors() == "", "%s: stderr %r" % (label, app.unexpected_errors()))
        check(not os.path.exists(app.settings), "%s: something was saved" % label)
    finally:
        app.cleanup()


def without_password(tolvane, label):
    app = harness.Installation(tolvane)
    try:
        window = app.start(audio="dummy")
        gate = open_gate(app, window)
        # Before anything is typed: the dialog's own lines, and all of it on the screen.
        harness.park_pointer()
        try:
            said = len(harness.wait_for_boxes(gate, NOTICE_ORANGE, min_size=3, timeout=10))
        except AssertionError:
            said = 0
        check(said >= 2, "%s: the dialog does not say that no password is set" % label)
        outer = harness.frame_geometry(gate)
        x, y, w, h = harness.work_area()
        check(outer[0] >= x and outer[1] >= y and outer[0] + outer[2] <= x + w
              and outer[1] + outer[3] <= y + h,
              "%s: the dialog %r is not on the screen %r" % (label, outer, (x, y, w, h)))
        check(harness.client_geometry(gate)[3] > 250, "%s: the dialog did not grow for its notice"
              % label)
        harness.focus_and_keys(gate, "Escape")
        try:
            wait_gone(app, "^Authentication$", label)
        except AssertionError as e:
            check(False, str(e) + " on Escape")
            harness.close_window(gate)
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
        with harness.private_display(1280, 720):
            with (harness.window_manager() if manager else contextlib.nullcontext()):
                scenario(without_password, label, tolvane, label)
                scenario(with_password, label, tolvane, passwd, label, manager)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
