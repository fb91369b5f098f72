"""The real program takes times as an office types them. Typed with xdotool into the first
five rows of the settings window: through each row's Save, then Update Name (which writes the
records), and through Save All Changes, every time is written as its HH:MM, and what cannot be
read for certain is refused with a warning and taken nowhere. After a row's Save its fields
show the stored form, so ✗ Close then finds nothing left untaken and asks nothing.
Usage: typed_times_test.py path/to/tolvane path/to/tolvane-passwd"""
import json
import os
import sys

import common
import installation
import pixels
import x11
from common import FAILURES, INFO_BLUE, PASSWORD, ROW_ENTRY, check

CONFIRM = (0x00, 0xD9, 0x8E)  # each row's Save, top to bottom, then Add New Bell
DANGER = (0xFF, 0x6B, 0x6B)  # each row's Delete, then Close at the bottom

# Per row (0 to 4): the start and end typed, and what each is stored as.
ROW_SAVES = [
    ("6.05", " 6:10 ", "06:05", "06:10"),
    ("7h30", "7:43 AM", "07:30", "07:43"),
    ("1:05 pm", "1:20PM", "13:05", "13:20"),
    ("12:30am", "12:45 a.m.", "00:30", "00:45"),
    ("12:00 pm", "\uff11\uff12\uff1a\uff10\uff15", "12:00", "12:05"),  # ending in full width
]
SAVE_ALL = [
    ("05.00", "5h15", "05:00", "05:15"),
    (" 7:31", "7.44 ", "07:31", "07:44"),
    ("2:05 p.m.", "2:10 P.M.", "14:05", "14:10"),
    ("12:01 AM", "12:02am", "00:01", "00:02"),
    ("11:58 pm", "23.59", "23:58", "23:59"),
]
# Start times that are refused, whichever button takes them.
REFUSED = ["8.3", "12pm", "13:00 pm", "7:50:00", "8 :30"]


def runs(window, box, rgb, gap=40):
    """The horizontal runs of colour rgb along the box's last line, below the text drawn in
    it, joined across gaps narrower than gap (a glyph's descender): (x0, x1) left to right."""
    width, _, data = pixels.window_pixels(window)
    line = data[box[3] * width * 3:(box[3] + 1) * width * 3]
    xs = [x for x in range(box[0], box[2] + 1) if line[x * 3:x * 3 + 3] == bytes(rgb)]
    found = []
    for x in xs:
        if found and x - found[-1][1] < gap:
            found[-1][1] = x
        else:
            found.append([x, x])
    return [tuple(r) for r in found if r[1] - r[0] >= 10]


def row_fields(settings, rows=5):
    """Per row, the boxes of its name, start and end entries (one line of colour per row)."""
    lines = pixels.wait_for_boxes(settings, ROW_ENTRY, count=rows, min_size=15)[:rows]
    fields = []
    for line in lines:
        xs = runs(settings, line, ROW_ENTRY)
        assert len(xs) == 3, "row at %r: entries %r" % (line, xs)
        fields.append([(x0, line[1], x1, line[3]) for x0, x1 in xs])
    return fields


def replace_text(window, box, text):
    """Clicks into an entry and types text in place of whatever it holds."""
    x11.click(window, box)
    x11.focus_and_keys(window, "End", *["BackSpace"] * 16)
    if text:
        x11.focus_and_type(window, text)


def answer_warning(app):
    box = app.find_window("^Warning$", timeout=10)
    x11.focus_and_keys(box, "Return")
    common.wait_until(lambda: not app.visible("^Warning$"), message="the warning stayed open")


def saved(app):
    with open(app.settings, encoding="utf-8") as f:
        return json.load(f)


def times_in_file(app, rows=5):
    bells = saved(app)["bells"]
    return [(b["time"], b["endTime"]) for b in bells[:rows]]


def through_row_saves(app, window):
    settings = installation.open_settings(app, window)
    fields = row_fields(settings)
    saves = pixels.wait_for_boxes(settings, CONFIRM, count=6, min_size=15)[:5]
    # Refused: a warning, and nothing of the row taken (its end, typed too, neither).
    for typed in REFUSED:
        replace_text(settings, fields[0][1], typed)
        replace_text(settings, fields[0][2], "07:29")
        x11.click(settings, saves[0])
        answer_warning(app)
    for row, (start, end, _, _) in enumerate(ROW_SAVES):
        replace_text(settings, fields[row][1], start)
        replace_text(settings, fields[row][2], end)
        x11.click(settings, saves[row])
        app.find_window("^Notification$", timeout=10)
        check(not app.visible("^Warning$"), "row %d: %r - %r refused" % (row, start, end))
    # Update Name writes the records as the rows' Saves left them.
    x11.click(settings, pixels.wait_for_boxes(settings, INFO_BLUE, count=2, min_size=20)[0])
    common.wait_until(lambda: os.path.exists(app.settings), message="Update Name wrote nothing")
    want = [(s, e) for _, _, s, e in ROW_SAVES]
    check(times_in_file(app) == want, "row Saves stored %r, not %r" % (times_in_file(app), want))
    # Every field shows what its record holds: closing asks nothing.
    x11.click(settings, pixels.wait_for_boxes(settings, DANGER, count=2, min_size=20)[-1])
    common.wait_until(lambda: not app.visible("^Settings$") or app.visible("^Unsaved Changes$"),
                      message="Close did nothing")
    check(not app.visible("^Unsaved Changes$"),
          "Close asked about unsaved changes: a field still showed what was typed")
    if app.visible("^Unsaved Changes$"):
        x11.focus_and_keys(app.find_window("^Unsaved Changes$"), "alt+n")
    common.wait_until(lambda: not app.visible("^Settings$"), message="the window stayed open")


def through_save_all(app, window):
    settings = installation.open_settings(app, window)
    fields = row_fields(settings)
    save_all = pixels.wait_for_boxes(settings, INFO_BLUE, count=2, min_size=20)[-1]
    before = os.path.getmtime(app.settings), times_in_file(app)
    for row, (start, end, _, _) in enumerate(SAVE_ALL):
        replace_text(settings, fields[row][1], start)
        replace_text(settings, fields[row][2], end)
    # One refused start holds everything back; the window stays with what is typed.
    for typed in REFUSED:
        replace_text(settings, fields[2][1], typed)
        x11.click(settings, save_all)
        answer_warning(app)
        check(app.visible("^Settings$"), "Save All closed the window over %r" % typed)
    check((os.path.getmtime(app.settings), times_in_file(app)) == before,
          "Save All wrote the file though a start was refused")
    replace_text(settings, fields[2][1], SAVE_ALL[2][0])
    x11.click(settings, save_all)
    common.wait_until(lambda: not app.visible("^Settings$"), message="Save All left the window open")
    want = [(s, e) for _, _, s, e in SAVE_ALL]
    check(times_in_file(app) == want, "Save All stored %r, not %r" % (times_in_file(app), want))


def main(tolvane, passwd):
    app = installation.Installation(tolvane)
    try:
        app.set_password(passwd, PASSWORD)
        window = app.start(env_extra={"SDL_AUDIODRIVER": "dummy"})
        through_row_saves(app, window)
        through_save_all(app, window)
        status = app.close()
        check(status == 0, "status %r: %s" % (status, app.errors()))
        check(not app.unexpected_errors(), "stderr: %r" % app.unexpected_errors())
    finally:
        app.cleanup()
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
