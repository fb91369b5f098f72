"""The real program on the screens schools have, from 1366x768 at 100 % to 4K at 200 %, with
no window manager and under openbox: the scale is the desktop's (the X screen's dpi, or
Xft.dpi as a desktop sets it with xrdb), "tk scaling" follows it, and the main window, the
password dialog and the settings window take the scaled sizes where the work area has room
and fit it where it has not. In each, read from inside the running program (layout_probe_shim),
every shown widget is given at least the size it asks for, lies on its window (a list's rows
within the list at the sides), and overlaps none of its siblings; a long school name is elided
with "…" to the header's width. The same dpi set either way lays every widget out alike, its
fonts scaled once (but for rounding). With TOLVANE_SCREENSHOTS naming a folder, the screen is kept there as a
PNG at each step.
Usage: desktop_scale_test.py path/to/tolvane path/to/tolvane-passwd"""
import json
import os
import shutil
import subprocess
import sys
import time

import common
import installation
import layout
import pixels
import window_manager
import x11
from common import FAILURES, PASSWORD, SMALL_BUTTON, check

BELL_ROW = (0x3D, 0x3D, 0x5C)  # the settings window's rows, drawn once it is built
LONG_NAME = ("St Bartholomew's Church of England Voluntary Aided Primary School and Nursery "
             "of the Holy Trinity")
ELLIPSIS = "\u2026"

# (what, screen, the X screen's dpi, X resources set as a desktop sets them, the scale's dpi)
SCREENS = [
    ("1366x768 at 96 dpi", (1366, 768), 96, None, 96),
    ("1920x1080 at 144 dpi", (1920, 1080), 144, None, 144),
    ("2560x1440 with Xft.dpi 120", (2560, 1440), 96, "Xft.dpi: 120\n", 120),
    ("3840x2160 at 192 dpi", (3840, 2160), 192, None, 192),
    ("3840x2160 with Xft.dpi 192", (3840, 2160), 96, "Xft.dpi: 192\n", 192),
]


def scaled(pixels_at_96, dpi):
    """A size in 96-dpi pixels at dpi, rounded half up."""
    return (2 * pixels_at_96 * dpi + 96) // 192


def keep_screenshot(label, step):
    folder = os.environ.get("TOLVANE_SCREENSHOTS")
    if not folder:
        return
    os.makedirs(folder, exist_ok=True)
    name = "".join(c if c.isalnum() else "-" for c in label) + "-" + step + ".png"
    subprocess.run(["import", "-window", "root", os.path.join(folder, name)], check=True)


def expect_window(label, window, size, area):
    """The window has its own size where the work area has room for it and its frame, and
    otherwise fills the area; with its frame it lies inside the area."""
    client = x11.client_geometry(window)
    outer = x11.frame_geometry(window)
    check(layout.contains(area, outer), "%s: %r with its frame is not inside the work area %r"
          % (label, outer, area))
    frame_w, frame_h = outer[2] - client[2], outer[3] - client[3]
    if size[0] + frame_w <= area[2] and size[1] + frame_h <= area[3]:
        check(client[2:] == size, "%s: %r, not its size %r, though the area %r has room"
              % (label, client, size, area))
    else:
        check(client[2] <= size[0] and client[3] <= size[1]
              and client[2] >= min(size[0], area[2] - frame_w) - 2
              and client[3] >= min(size[1], area[3] - frame_h) - 2,
              "%s: %r does not fill the area %r for its size %r" % (label, client, area, size))


def read_until(probe, label, title, ready):
    """The layout once the window titled so is laid out as ready() says (a window is drawn
    a little after it is mapped)."""
    found = []

    def laid_out():
        found[:] = [probe.read()]
        try:
            return ready(found[0], found[0].toplevel_titled(title))
        except AssertionError:
            return False

    common.wait_until(laid_out, timeout=30, message="%s: the %s window was not laid out"
                      % (label, title))
    return found[0], found[0].toplevel_titled(title)


def expect_laid_out(label, what, lay, window, area):
    for problem in layout.problems(lay, window, area):
        check(False, "%s, %s: %s" % (label, what, problem))


def alike(a, b):
    """Two sizes the same but for rounding: within 2 pixels or 2 % each way."""
    return all(abs(x - y) <= max(2, 0.02 * max(x, y)) for x, y in zip(a, b))


def requested_sizes(lay, window):
    return {w.path: (w.reqwidth, w.reqheight) for w in lay.inside(window)}


def run_case(tolvane, passwd, label, screen, screen_dpi, resources, dpi, manager):
    """Returns what the main window's widgets ask for, and Helvetica 12's line height."""
    with x11.private_display(screen[0], screen[1], dpi=screen_dpi, resources=resources):
        manager_block = window_manager.window_manager() if manager else None
        if manager_block:
            manager_block.__enter__()
        probe = layout.Probe()
        app = installation.Installation(tolvane)
        try:
            app.set_password(passwd, PASSWORD)
            with open(app.settings, "w") as f:
                json.dump({"school_name": LONG_NAME}, f)
            window = app.start(audio="dummy", env_extra=probe.environment(),
                               preload=[probe.preload()])
            area = x11.work_area()
            pixels.wait_for_boxes(window, SMALL_BUTTON, min_size=20)

            # The main window: its rows are there once the list is laid out.
            def main_ready(lay, top):
                return any(w.cls == "Button" and w.text == "\U0001F50A" for w in lay.inside(top))

            lay, main = read_until(probe, label, "Tolvane", main_ready)
            want = dpi / 72.0
            check(abs(lay.scaling - want) <= want * 0.005,
                  "%s: tk scaling %r, not %r" % (label, lay.scaling, want))
            expect_window(label + ", main window", window, (scaled(1400, dpi), scaled(800, dpi)),
                          area)
            expect_laid_out(label, "main window", lay, main, area)
            titles = [w for w in lay.inside(main) if w.cls == "Label" and w.text
                      and w.text.startswith("\U0001F514 ")]
            check(len(titles) == 1 and titles[0].text.endswith(ELLIPSIS)
                  and LONG_NAME.startswith(titles[0].text[2:-1]) and len(titles[0].text) > 12,
                  "%s: the header shows %r" % (label, [t.text for t in titles]))
            sizes = requested_sizes(lay, main)
            keep_screenshot(label, "main")

            x11.click(window, pixels.wait_for_boxes(window, SMALL_BUTTON, min_size=20)[0])
            gate = app.find_window("^Authentication$")

            def gate_ready(lay, top):
                return lay.focus is not None and lay.focus.startswith(top.path + ".")

            lay, dialog = read_until(probe, label, "Authentication", gate_ready)
            expect_window(label + ", password dialog", gate, (scaled(450, dpi), scaled(250, dpi)),
                          area)
            expect_laid_out(label, "password dialog", lay, dialog, area)
            keep_screenshot(label, "password")

            x11.focus_and_type(gate, PASSWORD)
            x11.focus_and_keys(gate, "Return")
            settings = app.find_window("^Settings$")
            pixels.wait_for_boxes(settings, BELL_ROW, count=3, min_size=30)
            lay, settings_top = read_until(probe, label, "Settings", lambda lay, top: any(
                w.cls == "TCombobox" for w in lay.inside(top)))
            expect_window(label + ", settings window", settings,
                          (scaled(1100, dpi), scaled(700, dpi)), area)
            expect_laid_out(label, "settings window", lay, settings_top, area)
            keep_screenshot(label, "settings")

            x11.close_window(settings)
            common.wait_until(lambda: not app.visible("^Settings$"),
                              message="%s: the settings window did not close" % label)
            status = app.close()
            check(status == 0, "%s: exit status %r" % (label, status))
            check(app.unexpected_errors() == "", "%s: stderr %r" % (label, app.unexpected_errors()))
            return sizes, lay.linespace
        finally:
            app.cleanup()
            probe.cleanup()
            if manager_block:
                manager_block.__exit__(None, None, None)


def main(tolvane, passwd):
    common.require(shutil.which("xrdb"), "xrdb (Debian's x11-xserver-utils)")
    for manager in (False, True):
        seen = {}
        for label, screen, screen_dpi, resources, dpi in SCREENS:
            label += ", openbox" if manager else ", no window manager"
            started = time.time()
            seen[label.split(",")[0]] = run_case(tolvane, passwd, label, screen, screen_dpi,
                                                 resources, dpi, manager)
            print("%s: %.1f s" % (label, time.time() - started))
        # 192 dpi set either way: the same fonts, the same sizes, but for rounding (Xft takes
        # the screen's dpi from its height, Tk from its width, each in whole millimetres).
        by_screen, by_xft = seen["3840x2160 at 192 dpi"], seen["3840x2160 with Xft.dpi 192"]
        differing = sorted(p for p in by_screen[0]
                           if not alike(by_screen[0][p], by_xft[0].get(p, (0, 0))))
        check(not differing and by_screen[0].keys() == by_xft[0].keys(),
              "192 dpi from the screen and from Xft.dpi lay out otherwise: %r"
              % [(p, by_screen[0][p], by_xft[0].get(p)) for p in differing[:5]])
        check(by_screen[1] == by_xft[1], "Helvetica 12's line: %d px, and %d px with Xft.dpi"
              % (by_screen[1], by_xft[1]))
        # Fonts in points come out at the scale once: twice as tall at 200 %, not four times.
        at_96 = seen["1366x768 at 96 dpi"][1]
        check(1.8 * at_96 <= by_xft[1] <= 2.2 * at_96,
              "Helvetica 12's line: %d px at 100 %%, %d px at 200 %%" % (at_96, by_xft[1]))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
