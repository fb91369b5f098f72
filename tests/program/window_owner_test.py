"""Every top-level window the program maps names its process and its machine, as a desktop
expects of a program (_NET_WM_PID, WM_CLIENT_MACHINE), so that a window manager can offer to
end a program whose window stopped answering: the main window, the test popup, a message
box, the open-file dialog, the password dialog, the settings window and a notice. Each is
checked while it is open, together with every other window then on the screen; on this
private display every mapped window belongs to the program."""
import os
import re
import socket
import subprocess
import sys

import common
import installation
import pixels
import x11
from common import PASSWORD, SMALL_BUTTON

UPDATE_BLUE = (0x34, 0x98, 0xDB)  # Update Name sits above Save All Changes


def mapped_top_windows():
    """The ids of the root window's children that are mapped and viewable; with no window
    manager, these are the programs' top-level windows (Tk's wrappers)."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True,
                          check=True).stdout
    ids = re.findall(r"^\s+(0x[0-9a-f]+)\s", tree, re.MULTILINE)
    viewable = []
    for window in ids:
        info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True)
        if info.returncode == 0 and "Map State: IsViewable" in info.stdout:
            viewable.append(window)
    return viewable


def owner_properties(window):
    """(title, process id, machine) as xprop reads them from the window, or None when the
    window has gone meanwhile (a notice closes itself)."""
    shown = subprocess.run(["xprop", "-id", window, "WM_NAME", "_NET_WM_PID", "WM_CLIENT_MACHINE"],
                           capture_output=True, text=True)
    if shown.returncode != 0:
        return None
    title = re.search(r'^WM_NAME\([A-Z_]+\) = "(.*)"$', shown.stdout, re.MULTILINE)
    pid = re.search(r"^_NET_WM_PID\(CARDINAL\) = (\d+)$", shown.stdout, re.MULTILINE)
    host = re.search(r'^WM_CLIENT_MACHINE\(STRING\) = "(.*)"$', shown.stdout, re.MULTILINE)
    return (title.group(1) if title else "",
            int(pid.group(1)) if pid else None,
            host.group(1) if host else None)


class Survey:
    """Checks every mapped top-level window each time it is called; remembers the titles."""

    def __init__(self, pid):
        self.pid = pid
        self.host = socket.gethostname()
        self.titles = set()

    def check(self, expected_title):
        seen = []
        for window in mapped_top_windows():
            props = owner_properties(window)
            if props is None:
                continue
            title, pid, host = props
            seen.append(title)
            assert pid == self.pid and host == self.host, \
                "window %s %r: _NET_WM_PID %r, WM_CLIENT_MACHINE %r; expected %d on %r" % (
                    window, title, pid, host, self.pid, self.host)
            self.titles.add(title)
        assert expected_title in seen, "%r was not among the mapped windows %r" % (
            expected_title, seen)


def main(tolvane, passwd):
    app = installation.Installation(tolvane)
    try:
        app.set_password(passwd, PASSWORD)
        app.make_tone("alert.mp3")  # the first bell's sound; the second's, worship.mp3, is missing
        chosen = os.path.join(app.root, "chosen tone.mp3")
        app.make_tone("chosen tone.mp3")
        os.rename(os.path.join(app.work_dir, "chosen tone.mp3"), chosen)

        window = app.start(audio="dummy")
        survey = Survey(app.process.pid)
        survey.check("Tolvane")
        buttons = pixels.wait_for_boxes(window, SMALL_BUTTON, count=3, min_size=20)

        x11.click(window, buttons[1])  # "Alert Bell Start": plays, with its popup
        popup = app.find_window("^Playing Audio$")
        survey.check("Playing Audio")
        x11.close_window(popup)
        common.wait_until(lambda: "Playing Audio" not in
                          [(owner_properties(w) or ("",))[0] for w in mapped_top_windows()],
                          message="the popup did not close")

        x11.click(window, buttons[2])  # "Worship Start": its file is missing
        question = app.find_window("^File Not Found$")
        survey.check("File Not Found")
        x11.focus_and_keys(question, "Return")  # "Yes" is the default button
        dialog = app.find_window("^Select audio file for Worship Start$")
        survey.check("Select audio file for Worship Start")
        x11.focus_and_type(dialog, chosen)
        x11.focus_and_keys(dialog, "Return")
        success = app.find_window("^Success$")
        survey.check("Success")
        x11.focus_and_keys(success, "Return")

        x11.click(window, pixels.wait_for_boxes(window, SMALL_BUTTON, min_size=20)[0])
        gate = app.find_window("^Authentication$")
        survey.check("Authentication")
        x11.focus_and_type(gate, PASSWORD)
        x11.focus_and_keys(gate, "Return")
        settings = app.find_window("^Settings$")
        survey.check("Settings")
        x11.click(settings, pixels.wait_for_boxes(settings, UPDATE_BLUE, min_size=20)[0])
        app.find_window("^Notification$", timeout=10)
        survey.check("Notification")

        assert app.process.poll() is None, "the program ended"
        assert app.close() == 0
        assert app.unexpected_errors() == "", app.unexpected_errors()
        return 0
    finally:
        app.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
