"""The real program's two lists under the mouse wheel and the page keys, as X11 delivers them
(xdotool's buttons 4 and 5, Page Down and Page Up): over the main window's schedule and over the
settings window's rows, a notch down moves the rows up by a notch's worth (the first row in view
moves), a notch up brings them back, Page Down moves them by most of a view, and a list that is
all in view does not move. Run on the bare display and under openbox.
Usage: list_wheel_test.py path/to/tolvane path/to/tolvane-passwd"""
import json
import subprocess
import sys

import common
import installation
import pixels
import window_manager
import x11
from common import FAILURES, PASSWORD, check

ROW = (0x4D, 0x4D, 0x6C)  # a main list row; a settings row's entries
CARD = (0x3D, 0x3D, 0x5C)  # the main list's background; a settings row
MIN_MAIN_ROW = 40  # wide and high enough for a main list row, not for its text's gaps
MIN_SETTINGS_ROW = 100  # a settings row: higher than the school name field
MAIN_NAME_X = 40  # from a main list row's left edge, through the bell's name
SETTINGS_NAME_X = 135  # from a settings row's left edge, through its name field's text


def two_bells():
    bells = [{"name": name, "time": time, "endTime": end, "audioFile": "x.mp3", "type": "period",
              "editable": True}
             for name, time, end in (("First", "08:00", "08:40"), ("Second", "09:00", "09:40"))]
    return {"bells": bells, "school_name": "Tolvane"}


def wheel(window, over, button):
    """A notch of the wheel with the pointer over a point of the window."""
    # One xdotool, so the click follows the move; "--sync" would wait for ever for a
    # pointer that is already there.
    subprocess.run(["xdotool", "mousemove", "--window", window, str(over[0]), str(over[1]),
                    "click", str(button)], check=True)


class Rows:
    """A list's rows as the pixels of one column through their names, from the list's top
    to its bottom: rows are alike but their names differ, so how far the column's pixels
    moved is how far the list moved."""

    def __init__(self, label, window, x, top, bottom):
        self.label, self.window, self.x, self.top, self.bottom = label, window, x, top, bottom

    def settled(self):
        """The column once two readings a moment apart agree (the list was redrawn)."""
        seen = []

        def same():
            seen.append(column(self.window, self.x)[self.top:self.bottom])
            return len(seen) > 1 and seen[-1] == seen[-2]

        common.wait_until(same, timeout=10, message=self.label + ": the list kept moving")
        return seen[-1]


def moved_up(before, after):
    """How many pixels up the rows moved from before to after: the least shift that makes
    the two columns agree where both show the list (None when none does)."""
    for shift in range(0, len(before) - 20):  # at least 20 pixels seen in both
        if after[:len(before) - shift] == before[shift:]:
            return shift
    return None


def scrolls(rows, over):
    """A list longer than its view: a notch of the wheel over a row moves the rows up by a
    notch's worth and a second as far again, and two up bring them back; Page Down moves
    them by more than a notch, Page Up brings them back."""
    label, window = rows.label, rows.window
    start = rows.settled()
    wheel(window, over, 5)
    down = rows.settled()
    notch = moved_up(start, down)
    check(notch is not None and 30 <= notch <= 100,
          "%s: a notch down moved the rows up by %r pixels" % (label, notch))
    wheel(window, over, 5)
    check(moved_up(start, rows.settled()) == 2 * (notch or 0),
          "%s: the second notch moved otherwise than the first" % label)
    for _ in range(2):
        wheel(window, over, 4)
    check(rows.settled() == start, "%s: two notches up did not bring them back" % label)
    wheel(window, over, 4)
    check(rows.settled() == start, "%s: a notch up at the top moved it" % label)
    x11.focus_and_keys(window, "Next")
    paged = rows.settled()
    # Moved by more than the part of the list read here, or by most of it.
    moved = moved_up(start, paged)
    check(paged != start and (moved is None or moved > 2 * (notch or 0)),
          "%s: Page Down moved the rows up by %r pixels, not most of a view" % (label, moved))
    x11.focus_and_keys(window, "Prior")
    check(rows.settled() == start, "%s: Page Up did not bring them back" % label)


def stays(rows, over):
    """A list all in view: neither the wheel nor Page Down moves it."""
    start = rows.settled()
    for button in (5, 4, 5):
        wheel(rows.window, over, button)
    x11.focus_and_keys(rows.window, "Next")
    check(rows.settled() == start, "%s: a list all in view moved" % rows.label)


def column(window, x):
    """The RGB of every pixel of the window's column x, top to bottom."""
    ppm = subprocess.run(["import", "-window", window, "-crop", "1x100000+%d+0" % x, "+repage",
                          "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
    height = int(ppm.split(maxsplit=3)[2])
    data = ppm[-height * 3:]
    return [data[i:i + 3] for i in range(0, len(data), 3)]


def list_rows(label, window, colour, min_size, name_x):
    """The window's list, found by its rows' colour, read through the rows' names (name_x
    pixels from a row's left edge), and a point over the first row's background."""
    boxes = pixels.wait_for_boxes(window, colour, count=2, min_size=min_size)
    top, bottom = boxes[0][1], boxes[-1][3]
    over = (boxes[0][0] + 8, (boxes[0][1] + boxes[0][3]) // 2)
    return Rows(label, window, boxes[0][0] + name_x, top, bottom), over


def run(tolvane, passwd, label):
    for bells in ("default", "two"):
        act = scrolls if bells == "default" else stays
        app = installation.Installation(tolvane)
        try:
            if bells == "two":
                with open(app.settings, "w") as f:
                    json.dump(two_bells(), f, indent=2)
            app.set_password(passwd, PASSWORD)
            window = app.start(audio="dummy")
            act(*list_rows("%s, %s bells, main list" % (label, bells), window, ROW, MIN_MAIN_ROW,
                           MAIN_NAME_X))
            settings = installation.open_settings(app, window)
            # The settings window's school name field, of the same colour, is lower.
            act(*list_rows("%s, %s bells, settings" % (label, bells), settings, CARD,
                           MIN_SETTINGS_ROW, SETTINGS_NAME_X))
            x11.focus_and_keys(settings, "Escape")
            common.wait_until(lambda: not app.visible("^Settings$"), message="settings stayed")
            status = app.close()
            check(status == 0, "%s: exit status %r: %s" % (label, status, app.errors()))
            check(not app.unexpected_errors(), "%s: stderr %r" % (label, app.unexpected_errors()))
        finally:
            app.cleanup()


def main(tolvane, passwd):
    run(tolvane, passwd, "bare display")
    with window_manager.window_manager():
        run(tolvane, passwd, "openbox")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
