"""The real program started on settings files that a damaged disk, a bad save or a hostile
hand could leave: each one starts, shows its window and keeps running, and its schedule list
is drawn where it belongs even scrolled to the end of a long list. The rows' type strips
are the landmark: their colours, top to bottom, must be the schedule's types in order,
evenly spaced, with the last bell's strip at the bottom of the list."""
import json
import os
import signal
import subprocess
import sys

import common
import installation
import pixels
import x11

TYPES = ["alert", "worship", "song", "period", "register", "interval", "end"]
STRIP = {"alert": "ff6b6b", "worship": "9b59b6", "song": "3498db", "period": "2ecc71",
         "register": "f39c12", "interval": "1abc9c", "end": "e74c3c"}
DEFAULT_TYPES = ["alert", "worship", "song", "period", "register", "period", "period", "period",
                 "interval", "song", "period", "period", "period", "period", "alert", "worship",
                 "end"]
SCROLL_TROUGH = (0xC3, 0xC3, 0xC3)
PANEL = "2d2d44"  # around the list, below its last row


def bell(i, name=None):
    start = 6 * 60 + i % (17 * 60)
    return {"name": name or "Bell %d" % (i + 1), "time": "%02d:%02d" % divmod(start, 60),
            "endTime": "%02d:%02d" % divmod(start + 1, 60), "audioFile": "bell.mp3",
            "type": TYPES[i % 7], "editable": True}


def schedule_text(count, school="Hostile", long_name_at=None, long_name=""):
    bells = [bell(i, long_name if i == long_name_at else None) for i in range(count)]
    return json.dumps({"bells": bells, "school_name": school}, indent=2)


def deep_text(depth):
    # An unknown member of a bell holding [[[[...]]]]: the reader must refuse it, not recurse.
    member = json.dumps(bell(0))[:-1]
    return ('{"bells": [' + member + ', "extra": ' + "[" * depth + "]" * depth + "}], "
            '"school_name": "Deep"}')


CASES = [
    # name, file text, the types the list shows, what standard output must hold
    ("100,000-deep nesting", lambda: deep_text(100000), DEFAULT_TYPES, "Load settings error: "),
    ("5,000-character bell name",
     lambda: schedule_text(30, long_name_at=0, long_name=("Caf\u00e9 \U0001F514 " * 715)[:5000]),
     [TYPES[i % 7] for i in range(30)], None),
    ("100,000-character school name", lambda: schedule_text(20, school="S\u00e9" * 50000),
     [TYPES[i % 7] for i in range(20)], None),
    ("5,000 bells", lambda: schedule_text(5000), [TYPES[i % 7] for i in range(5000)], None),
]


def pixel_reader(window):
    width, height, data = pixels.window_pixels(window)

    def px(x, y):
        i = (y * width + x) * 3
        return data[i:i + 3].hex()

    return width, height, px


def strip_column(window):
    """The x of the list's type strips: the column holding most strip-coloured pixels, once
    it holds more than any button could (several rows' strips); None before that."""
    width, height, px = pixel_reader(window)
    colours = set(STRIP.values()) | {"95a5a6"}
    best, best_x = 0, None
    for x in range(width // 4, width):
        n = sum(1 for y in range(0, height, 2) if px(x, y) in colours)
        if n > best:
            best, best_x = n, x
    return best_x if best >= 60 else None


def strips(window, x):
    """Runs of strip colour down column x: (colour, top, bottom), top to bottom; and the
    column's colours below the last run."""
    width, height, px = pixel_reader(window)
    colours = set(STRIP.values()) | {"95a5a6"}
    runs, below = [], []
    y = 0
    while y < height:
        c = px(x, y)
        if c in colours:
            top = y
            while y < height and px(x, y) == c:
                y += 1
            if y - top >= 10:
                runs.append((c, top, y - 1))
                below = []
            continue
        below.append(c)
        y += 1
    return runs, below


def scroll_to_end(window):
    """Drags the scrollbar's slider from the top of its trough to past its bottom."""
    trough = pixels.wait_for_boxes(window, SCROLL_TROUGH, min_size=5)[0]
    x = (trough[0] + trough[2]) // 2
    subprocess.run(["xdotool", "mousemove", "--sync", "--window", window, str(x),
                    str(trough[1] - 4)], check=True)
    subprocess.run(["xdotool", "mousedown", "1"], check=True)
    subprocess.run(["xdotool", "mousemove", "--sync", "--window", window, str(x),
                    str(trough[3] + 300)], check=True)
    subprocess.run(["xdotool", "mouseup", "1"], check=True)
    x11.park_pointer()


def check_rows_in_place(window, x, types, at_end):
    """The visible strips are the schedule's first rows, or its last (at_end), in order,
    evenly spaced. Returns a complaint, or None."""
    runs, below = strips(window, x)
    if len(runs) < 4:
        return "only %d rows drawn" % len(runs)
    pitch = runs[2][1] - runs[1][1]
    # At the end the first row shown may be cut by the list's top edge.
    pairs = list(zip(runs, runs[1:]))[1 if at_end else 0:]
    if any(b[1] - a[1] != pitch for a, b in pairs):
        return "rows are not evenly spaced: %r" % runs
    if at_end:
        # The last bell's strip, then its border and 5 pixels of padding, then the panel.
        if PANEL not in below or below.index(PANEL) > 12:
            return "the last row is not at the end of the list: %r" % below[:20]
        want = [STRIP[t] for t in types[len(types) - len(runs):]]
    else:
        want = [STRIP[t] for t in types[:len(runs)]]
    got = [c for c, _, _ in runs]
    if got != want:
        return "strip colours %r, want %r" % (got, want)
    return None


def run_case(tolvane, name, text, types, output):
    app = installation.Installation(tolvane)
    try:
        with open(app.settings, "w") as f:
            f.write(text)
        # No sound is needed; the dummy driver writes nothing and says nothing.
        window = app.start(env_extra={"SDL_AUDIODRIVER": "dummy"})
        if output is not None:
            # A file that could not be read is said in a box at the start, over the list.
            x11.answer_box(app.process.pid, "^Settings Not Read$", "Return")
        column = []
        common.wait_until(lambda: column.append(strip_column(window)) or column[-1] is not None,
                          timeout=30, message="%s: no type strips are drawn" % name)
        x = column[-1]
        for where, at_end in (("at the top", False), ("scrolled to the end", True)):
            if at_end:
                scroll_to_end(window)
            last = []

            def in_place():
                last[:] = [check_rows_in_place(window, x, types, at_end)]
                return last[0] is None

            try:
                common.wait_until(in_place, timeout=30)
            except AssertionError:
                raise AssertionError("%s: %s: %s" % (name, where, last[0]))
        assert app.process.poll() is None, "%s: the program ended" % name
        if output is not None:
            assert output in app.output(), "%s: standard output %r" % (name, app.output()[:200])
        app.process.send_signal(signal.SIGTERM)
        status = app.process.wait(10)
        assert status == 0, "%s: exit status %d" % (name, status)
        assert app.errors() == "", "%s: standard error %r" % (name, app.errors()[:500])
        print("%s: started, drawn in place at the top and the end, ended cleanly" % name)
    finally:
        app.cleanup()


def main(tolvane):
    for name, make_text, types, output in CASES:
        run_case(tolvane, name, make_text(), types, output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
