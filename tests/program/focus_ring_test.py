"""The keyboard focus can be seen, at 100 % and at 200 % (Xft.dpi: 192), with no window manager
and under openbox: Tab goes round the main window's buttons (START, RESET, the settings button,
each row's speaker; not the disabled STOP) and, behind the password dialog whose field shows the
ring as it opens, round every field and button of the settings window, each stop in turn and
back to the first. At each stop the ring's colour is drawn around the focused widget (over the
type choice's field), as thick as the scale makes it, and nowhere else in its window. The focus
is read from inside the running program (layout_probe_shim).
Usage: focus_ring_test.py path/to/tolvane path/to/tolvane-passwd"""
import json
import shutil
import sys

import common
import installation
import layout
import pixels
import window_manager
import x11
from common import FAILURES, PASSWORD, SMALL_BUTTON, check

RING = (0xFF, 0xD7, 0x00)
BELL_ROW = (0x3D, 0x3D, 0x5C)
BELLS = [
    {"name": "Alert Bell Start", "time": "07:27", "endTime": "07:29", "audioFile": "alert.mp3",
     "type": "alert"},
    {"name": "Period 1", "time": "07:50", "endTime": "08:25", "audioFile": "period1.mp3",
     "type": "period"},
    {"name": "Home Time", "time": "15:30", "endTime": "15:35", "audioFile": "end.mp3",
     "type": "end"},
]
SPEAKER = "\U0001F50A"
MAIN_STOPS = ["\u25B6 START", "\U0001F504 RESET", "\u2699"] + [SPEAKER] * len(BELLS)
# The settings window: the school name and its button, each row's name, start and end, type,
# Upload, Save and Delete, then the button bar.
ROW_STOPS = ["Entry", "Entry", "Entry", "TCombobox", "\U0001F4C1 Upload", "\U0001F4BE Save",
             "\U0001F5D1 Delete"]
SETTINGS_STOPS = (["Entry", "Update Name"] + ROW_STOPS * len(BELLS)
                  + ["\u2795 Add New Bell", "\U0001F4BE Save All Changes", "\u2717 Close",
                     "\U0001F4DC Bell Log"])


def ring_pixels(window):
    """The window's pixels in the ring's colour, as (x, y) in the window."""
    width, _, data = pixels.window_pixels(window)
    target = bytes(RING)
    found, at = [], data.find(target)
    while at >= 0:
        if at % 3 == 0:
            found.append(((at // 3) % width, (at // 3) // width))
        at = data.find(target, at + 1)
    return found


def stop_name(widget):
    return widget.text if widget.cls == "Button" else widget.cls


def ring_seen(window, top, widget, thickness):
    """Whether the ring is drawn on the widget, as thick as it should be, and nowhere else."""
    x0, y0 = widget.x - top.x, widget.y - top.y
    x1, y1 = x0 + widget.width, y0 + widget.height
    seen = ring_pixels(window)
    if not seen or any(not (x0 <= x < x1 and y0 <= y < y1) for x, y in seen):
        return False
    if widget.cls == "TCombobox":
        return len(seen) >= 0.3 * widget.width * widget.height  # the field in its colour
    # A ring round the widget's edge: its four sides, thickness pixels deep, all of that colour.
    edge = set(seen)
    for t in range(thickness):
        for x in range(x0 + t, x1 - t):
            if (x, y0 + t) not in edge or (x, y1 - 1 - t) not in edge:
                return False
        for y in range(y0 + t, y1 - t):
            if (x0 + t, y) not in edge or (x1 - 1 - t, y) not in edge:
                return False
    return True


def tab_round(label, probe, window, title, expected, thickness):
    """Presses Tab until the focus comes back to the first stop; checks each stop's ring."""
    visited = []  # the widget at each stop
    for step in range(len(expected) + 1):
        previous = visited[-1].path if visited else None
        x11.focus_and_keys(window, "Tab")
        found = []

        def moved():
            lay = probe.read()
            if lay.focus is None or lay.focus == previous or lay.focus not in lay.widgets:
                return False
            found[:] = [lay.widgets[lay.focus]]
            return ring_seen(window, lay.toplevel_titled(title), found[0], thickness)

        try:
            common.wait_until(moved, timeout=10)
        except AssertionError:
            check(False, "%s, %s: no ring seen at stop %d (%r)"
                  % (label, title, step + 1, found[0] if found else None))
            return
        if step == len(expected):
            check(found[0].path == visited[0].path, "%s, %s: Tab went on to %r, not back to the "
                  "first stop" % (label, title, found[0]))
            break
        visited.append(found[0])
    names = [stop_name(w) for w in visited]
    check(names == expected and len({w.path for w in visited}) == len(expected),
          "%s, %s: Tab stopped at %r, not %r" % (label, title, names, expected))


def run_case(tolvane, passwd, label, screen, resources, dpi, manager):
    thickness = max(1, (2 * dpi + 96) // 192)
    with x11.private_display(screen[0], screen[1], resources=resources):
        manager_block = window_manager.window_manager() if manager else None
        if manager_block:
            manager_block.__enter__()
        probe = layout.Probe()
        app = installation.Installation(tolvane)
        try:
            app.set_password(passwd, PASSWORD)
            with open(app.settings, "w") as f:
                json.dump({"bells": BELLS, "school_name": "Tolvane"}, f)
            window = app.start(audio="dummy", env_extra=probe.environment(),
                               preload=[probe.preload()])
            pixels.wait_for_boxes(window, SMALL_BUTTON, count=len(BELLS) + 1, min_size=10)
            x11.park_pointer()
            tab_round(label, probe, window, "Tolvane", MAIN_STOPS, thickness)

            # The settings button has the focus after a round: Return opens the dialog.
            x11.focus_and_keys(window, *["Tab"] * 2, "Return")
            gate = app.find_window("^Authentication$")
            common.wait_until(lambda: ring_pixels(gate), timeout=10,
                              message="%s: the password field shows no ring" % label)
            lay = probe.read()
            dialog = lay.toplevel_titled("Authentication")
            check(lay.focus and lay.widgets[lay.focus].cls == "Entry"
                  and ring_seen(gate, dialog, lay.widgets[lay.focus], thickness),
                  "%s: the password field's ring is not drawn around it" % label)
            x11.focus_and_type(gate, PASSWORD)
            x11.focus_and_keys(gate, "Return")
            settings = app.find_window("^Settings$")
            pixels.wait_for_boxes(settings, BELL_ROW, count=len(BELLS), min_size=30)
            x11.park_pointer()
            tab_round(label, probe, settings, "Settings", SETTINGS_STOPS, thickness)

            x11.close_window(settings)
            common.wait_until(lambda: not app.visible("^Settings$"),
                              message="%s: the settings window did not close" % label)
            status = app.close()
            check(status == 0, "%s: exit status %r" % (label, status))
            check(app.unexpected_errors() == "", "%s: stderr %r" % (label, app.unexpected_errors()))
        finally:
            app.cleanup()
            probe.cleanup()
            if manager_block:
                manager_block.__exit__(None, None, None)


def main(tolvane, passwd):
    common.require(shutil.which("xrdb"), "xrdb (Debian's x11-xserver-utils)")
    for label, screen, resources, dpi in (("100 %", (1920, 1080), None, 96),
                                          ("200 %", (3840, 2160), "Xft.dpi: 192\n", 192)):
        for manager in (False, True):
            run_case(tolvane, passwd, label + (", openbox" if manager else ""), screen,
                     resources, dpi, manager)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
