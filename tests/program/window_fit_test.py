"""The real program's two windows against the screen: on a screen with room they keep
their sizes (1400x800 and 1100x700); at 1280x720, with no window manager, under openbox,
and under openbox with a panel's strip kept free, each lies wholly inside the work area
(_NET_WORKAREA, else the screen) and its controls are on the screen.
Usage: window_fit_test.py path/to/tolvane path/to/tolvane-passwd"""
import sys

import common
import installation
import pixels
import window_manager
import x11
from common import FAILURES, PASSWORD, RESET_ORANGE, SMALL_BUTTON, START_GREEN, check

CLOSE_RED = (0xFF, 0x6B, 0x6B)  # STOP; in the settings window, Close
SAVE_BLUE = (0x34, 0x98, 0xDB)  # Update Name and Save All Changes


def inside(outer, inner):
    ox, oy, ow, oh = outer
    x, y, w, h = inner
    return x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh


def screen_boxes(rgb, min_size=20):
    """Areas of that colour on the whole screen, in screen coordinates."""
    return pixels.color_boxes("root", rgb, min_size=min_size)


def boxes_within(rect, rgb, min_size=20):
    x, y, w, h = rect
    return [b for b in screen_boxes(rgb, min_size)
            if b[0] >= x and b[1] >= y and b[2] < x + w and b[3] < y + h]


def expect_placed(label, window, size, area, managed):
    """The window keeps size where the area has room for it (and its frame), else fits in it."""
    client = x11.client_geometry(window)
    outer = x11.frame_geometry(window)
    check(inside(area, outer), "%s: %r (with its frame) is not inside the work area %r"
          % (label, outer, area))
    frame_w, frame_h = outer[2] - client[2], outer[3] - client[3]
    room = size[0] + frame_w <= area[2] and size[1] + frame_h <= area[3]
    if room:
        check(client[2:] == size, "%s: %r, not its own size %r, though the area %r has room"
              % (label, client, size, area))
    else:
        check(client[2] <= size[0] and client[3] <= size[1],
              "%s: %r is larger than its own size %r" % (label, client, size))
        # Where it is too small it takes the area, less only the manager's frame.
        check(client[2] >= min(size[0], area[2] - frame_w) - 2
              and client[3] >= min(size[1], area[3] - frame_h) - 2,
              "%s: %r does not take the work area %r" % (label, client, area))
    check(not managed or frame_h > 0, "%s: openbox framed no title bar: %r %r"
          % (label, client, outer))
    return outer


def run_case(tolvane, passwd, label, size, manager, margins=(0, 0, 0, 0)):
    with x11.private_display(*size):
        manager_block = window_manager.window_manager(margins=margins) if manager else None
        wm = manager_block.__enter__() if manager_block else None
        app = installation.Installation(tolvane)
        try:
            app.set_password(passwd, PASSWORD)
            window = app.start(audio="dummy")
            area = x11.work_area()
            if margins[0]:
                check(area[1] == margins[0], "%s: the panel strip is not left out: %r"
                      % (label, area))
            # The settings button is drawn once the window is laid out.
            pixels.wait_for_boxes(window, SMALL_BUTTON, min_size=20)
            main = expect_placed(label + ", main window", window, (1400, 800), area, manager)
            x11.park_pointer()
            for name, rgb in (("the settings button", SMALL_BUTTON), ("RESET", RESET_ORANGE),
                              ("START", START_GREEN), ("STOP", CLOSE_RED)):
                check(boxes_within(main, rgb), "%s: %s is not on the screen" % (label, name))

            settings = installation.open_settings(app, window)
            pixels.wait_for_boxes(settings, CLOSE_RED, min_size=20)
            placed = expect_placed(label + ", settings window", settings, (1100, 700), area,
                                   manager)
            x11.park_pointer()
            for name, rgb, count in (("Add New Bell", START_GREEN, 1), ("✗ Close", CLOSE_RED, 1),
                                     ("Update Name and Save All Changes", SAVE_BLUE, 2)):
                found = boxes_within(placed, rgb)
                check(len(found) >= count, "%s: %s not on the screen (%r)" % (label, name, found))
            x11.close_window(settings)
            common.wait_until(lambda: not app.visible("^Settings$"),
                message="%s: the settings window did not close" % label)
            status = app.close()
            check(status == 0, "%s: exit status %r" % (label, status))
            check(app.unexpected_errors() == "", "%s: stderr %r" % (label, app.unexpected_errors()))
        finally:
            app.cleanup()
            if manager_block:
                manager_block.__exit__(None, None, None)


def main(tolvane, passwd):
    cases = [
        ("1920x1080, no window manager", (1920, 1080), False, (0, 0, 0, 0)),
        ("1920x1080, openbox", (1920, 1080), True, (0, 0, 0, 0)),
        ("1280x720, no window manager", (1280, 720), False, (0, 0, 0, 0)),
        ("1280x720, openbox", (1280, 720), True, (0, 0, 0, 0)),
        ("1280x720, openbox with a 32-pixel panel", (1280, 720), True, (32, 0, 0, 0)),
    ]
    for label, size, manager, margins in cases:
        run_case(tolvane, passwd, label, size, manager, margins)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
