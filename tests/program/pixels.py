"""What is drawn on the screen: a window's pixels, the areas of it painted in one colour (how the
tests find the program's buttons), and whether a message box is drawn as Tk draws one with the
same icon, title and text."""
import os
import shutil
import subprocess
import tempfile

from common import wait_until
from x11 import park_pointer


def window_pixels(window):
    """The window's pixels as (width, height, bytes of RGB)."""
    ppm = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], capture_output=True,
                         check=True).stdout
    # Binary PPM: "P6\n<w> <h>\n<max>\n" then RGB bytes.
    parts = ppm.split(maxsplit=3)
    width, height = int(parts[1]), int(parts[2])
    data = ppm[-width * height * 3:]
    return width, height, data


def color_boxes(window, rgb, min_size=10, gap=4):
    """Bounding boxes (x0, y0, x1, y1) of the window's areas painted exactly rgb, top to bottom."""
    width, height, data = window_pixels(window)
    target = bytes(rgb)
    rows = {}
    for y in range(height):
        line = data[y * width * 3:(y + 1) * width * 3]
        xs = [x for x in range(width) if line[x * 3:x * 3 + 3] == target]
        if len(xs) >= min_size:
            rows[y] = (min(xs), max(xs))
    boxes = []
    for y in sorted(rows):
        x0, x1 = rows[y]
        if boxes and y - boxes[-1][3] <= gap and x0 <= boxes[-1][2] and x1 >= boxes[-1][0]:
            b = boxes[-1]
            boxes[-1] = (min(b[0], x0), b[1], max(b[2], x1), y)
        else:
            boxes.append((x0, y, x1, y))
    return [b for b in boxes if b[3] - b[1] >= min_size // 2]


def wait_for_boxes(window, rgb, count=1, min_size=10, timeout=30.0):
    """color_boxes once at least count areas of that colour are drawn, with the pointer
    parked away from them."""
    park_pointer()
    found = []

    def enough():
        found[:] = color_boxes(window, rgb, min_size=min_size)
        return len(found) >= count

    wait_until(enough, timeout=timeout,
               message="fewer than %d areas of colour %r were drawn" % (count, rgb))
    return list(found)

REFERENCE_BOX = r"""
wm withdraw .
set f [open [lindex $argv 0]]
fconfigure $f -encoding utf-8
set text [read $f]
close $f
after 300 {
    update
    puts "[wm frame .__tk__messagebox] [winfo height .__tk__messagebox.top]"
    flush stdout
    gets stdin
    exit
}
tk_messageBox -icon [lindex $argv 1] -type ok -title [lindex $argv 2] -message $text
"""


def message_box_pixels(icon, title, text):
    """What Tk draws for a message box of this icon, title and text on the current display
    above its button row (where the focus may or may not be drawn): (width, height, the
    rows' RGB bytes). Debian's wish shows such a box for the picture."""
    scratch = tempfile.mkdtemp(prefix="tolvane-box-")
    try:
        script = os.path.join(scratch, "box.tcl")
        message = os.path.join(scratch, "message.txt")
        with open(script, "w") as f:
            f.write(REFERENCE_BOX)
        with open(message, "w", encoding="utf-8") as f:
            f.write(text)
        wish = subprocess.Popen(["wish8.6", script, message, icon, title], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        try:
            words = wish.stdout.readline().split()
            assert len(words) == 2, "wish did not show the reference box"
            return box_top(words[0], int(words[1]))
        finally:
            wish.stdin.close()
            wish.wait(10)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def box_top(window, rows):
    """A box's width, height and the RGB bytes of its first rows."""
    width, height, data = window_pixels(window)
    return width, height, data[:width * min(rows, height) * 3]


def box_shows(box, icon, title, text):
    """Whether the program's box (a window id) is drawn as Tk draws a box of this icon,
    title and text: the same size, and the same pixels above the button."""
    want = message_box_pixels(icon, title, text)
    rows = len(want[2]) // (want[0] * 3)
    seen = []
    try:
        wait_until(lambda: seen.append(box_top(box, rows)) or seen[-1] == want, timeout=5)
    except AssertionError:
        if os.environ.get("TOLVANE_BOX_DUMP"):
            for name, (w, h, data) in (("want", want), ("seen", seen[-1])):
                with open(os.path.join(os.environ["TOLVANE_BOX_DUMP"], name + ".ppm"), "wb") as f:
                    f.write(b"P6\n%d %d\n255\n" % (w, len(data) // (w * 3)) + data)
        return False
    return True


def area_pixels(window, box, margin_x=0, margin_y=0):
    """The RGB bytes of a box (x0, y0, x1, y1, edges included) of the window, row by row,
    widened by the margins (as far as the window's sides go)."""
    width, _, data = window_pixels(window)
    x0, y0 = max(0, box[0] - margin_x), box[1] - margin_y
    x1, y1 = min(width - 1, box[2] + margin_x), box[3] + margin_y
    return b"".join(data[(y * width + x0) * 3:(y * width + x1 + 1) * 3] for y in range(y0, y1 + 1))


def clock_pixels(window, digits):
    """The pixels of the clock label's area, digits being its digits' extent when first found:
    40 pixels more to each side and 4 above and below, where changing digits are drawn."""
    return area_pixels(window, digits, 40, 4)


def wait_until_redrawn(window, box, timeout, message, read=area_pixels):
    """Waits until the box of the window is drawn otherwise than it is now: a clock label
    that goes on counting (read: how the box is read, area_pixels or clock_pixels)."""
    shown = read(window, box)
    wait_until(lambda: read(window, box) != shown, timeout=timeout, message=message)


CARD = (0x3D, 0x3D, 0x5C)  # the console's cards: the clock's, then the status's

REFERENCE_LABEL = r"""
set f [open [lindex $argv 0]]
fconfigure $f -encoding utf-8
set text [read $f]
close $f
. configure -bg #3d3d5c
label .l -text $text -font {Helvetica 11} -bg #3d3d5c -fg [lindex $argv 1] -wraplength 300
pack .l -padx 20 -pady 20
after 300 {
    update
    puts [wm frame .]
    flush stdout
    gets stdin
    exit
}
"""


def _ink(width, height, data, rgb, area=None):
    """The pixels painted exactly rgb inside area (x0, y0, x1, y1; all when None), as a set
    of positions relative to their top-left corner."""
    x0, y0, x1, y1 = area or (0, 0, width - 1, height - 1)
    target = bytes(rgb)
    points = [(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)
              if data[(y * width + x) * 3:(y * width + x) * 3 + 3] == target]
    if not points:
        return frozenset()
    left, top = min(p[0] for p in points), min(p[1] for p in points)
    return frozenset((x - left, y - top) for x, y in points)


def reference_label_ink(text, rgb):
    """The pixels Tk paints in rgb for the status line's text: Debian's wish draws the same
    label, font and colours on the current display."""
    scratch = tempfile.mkdtemp(prefix="tolvane-label-")
    try:
        script = os.path.join(scratch, "label.tcl")
        message = os.path.join(scratch, "text.txt")
        with open(script, "w") as f:
            f.write(REFERENCE_LABEL)
        with open(message, "w", encoding="utf-8") as f:
            f.write(text)
        wish = subprocess.Popen(["wish8.6", script, message, "#%02x%02x%02x" % rgb],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            window = wish.stdout.readline().strip()
            assert window, "wish did not show the reference label"
            width, height, data = window_pixels(window)
            ink = _ink(width, height, data, rgb)
            assert len(ink) >= 5, "the reference label has no pixels of its colour"
            return ink
        finally:
            wish.stdin.close()
            wish.wait(10)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def status_card(width, height, data):
    """The status card's box in the main window's pixels: the second card down the left panel."""
    target = bytes(CARD)

    def card_at(x, y):
        return data[(y * width + x) * 3:(y * width + x) * 3 + 3] == target

    # The left edge of the cards: the leftmost column with a long run of the card's colour.
    left = next((x for x in range(width // 2)
                 if sum(1 for y in range(0, height, 4) if card_at(x, y)) > 10), None)
    assert left is not None, "no card is drawn"
    x = left + 3
    runs, start = [], None
    for y in range(height + 1):
        inside = y < height and card_at(x, y)
        if inside and start is None:
            start = y
        elif not inside and start is not None:
            if y - start > 20:
                runs.append((start, y - 1))
            start = None
    assert len(runs) >= 2, "the status card was not found: %r" % runs
    top, bottom = runs[1]
    right = x
    while right + 1 < width and card_at(right + 1, top + 3):
        right += 1
    return (x, top, right, bottom)


def status_shows(window, text, rgb):
    """Whether the main window's status line shows text in rgb, as Tk draws that label."""
    want = reference_label_ink(text, rgb)
    width, height, data = window_pixels(window)
    return _ink(width, height, data, rgb, status_card(width, height, data)) == want


def wait_for_status(window, text, rgb, timeout=30.0, what=""):
    """Waits until the status line shows text in rgb."""
    want = reference_label_ink(text, rgb)

    def shown():
        width, height, data = window_pixels(window)
        return _ink(width, height, data, rgb, status_card(width, height, data)) == want

    wait_until(shown, timeout=timeout,
               message="%sthe status line does not show %r in #%02x%02x%02x" % (what, text, *rgb))
