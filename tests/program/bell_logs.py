"""What the bell log's whole-program tests share: a settings file of their bells, the log's
lines and the record of the last run as the program left them, START pressed, the sounds
played (play_log_shim), and a kill as a power cut leaves the program."""
import json
import os
import re
import signal

import pixels
import shims
import x11
from common import START_GREEN

STAMP = re.compile(r"20\d\d-\d\d-\d\d \d\d:\d\d:\d\d[+-]\d{4}$")


def write_settings(app, bells, ringing=None):
    settings = {"bells": [{"name": name, "time": at, "endTime": "23:59", "audioFile": sound,
                           "type": "period", "editable": True} for name, at, sound in bells],
                "school_name": "Tolvane"}
    if ringing is not None:
        settings["ringing"] = ringing
    with open(app.settings, "w", encoding="utf-8") as f:
        json.dump(settings, f, indent=2)


def log_lines(app):
    """The log's lines as "HH:MM:SS<TAB>Event<TAB>name<TAB>detail", each stamp checked."""
    path = os.path.join(app.bin_dir, "bell_log.txt")
    if not os.path.isfile(path):
        return []
    with open(path, encoding="utf-8") as f:
        text = f.read()
    assert text == "" or text.endswith("\n"), "the log's last line is cut short: %r" % text
    lines = []
    for line in text.split("\n")[:-1]:
        assert STAMP.match(line[:24]), "not a stamp: %r" % line
        assert line.count("\t") == 3, "not four fields: %r" % line
        lines.append(line[11:19] + line[24:])
    return lines


def events(app):
    """The log's lines without their times."""
    return [line[9:] for line in log_lines(app)]


def record(app):
    path = os.path.join(app.bin_dir, "bell_last_run.json")
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def press_start(window):
    x11.click(window, pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0])


def plays_of(log):
    return [os.path.basename(path) for _, path in shims.read_play_log(log)]


def kill(app):
    app.process.send_signal(signal.SIGKILL)
    status = app.process.wait(30)
    app.process = None
    return status
