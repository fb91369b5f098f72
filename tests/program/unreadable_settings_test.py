"""A settings file the real program cannot read is said in a box at the start, not only on
standard output that nobody sees when Tolvane starts from the menu or at log-in, and it
never holds the start. A file cut short: the "Settings Not Read" box says why in plain
words, that the built-in timetable is shown and the bells are not running, and where the
file is; START and the close button leave it byte for byte as it was. A FIFO as the
settings file, a file on a share whose reads never answer (FUSE), and a FIFO as the
password hash, and the window's icon on such a share: the window comes, and SIGTERM ends
the program within a second, at any point of the start."""
import os
import signal
import subprocess
import sys
import time

import common
import installation
import pixels
import x11
from common import SMALL_BUTTON, START_GREEN
from unreadable_sounds_test import StalledShare

CUT_SHORT = '{\n  "bells": [\n    {\n      "name": "Assembly",\n      "time": "08:'


def box_text(settings, why):
    return ("Tolvane could not read its settings file: %s.\n\nThe built-in timetable is shown, "
            "and the bells are not running.\n\nThe file is kept as it is, and is not written "
            "until you save in the settings window:\n%s" % (why, settings))


def ended_within(app, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if app.process.poll() is not None:
            return app.process.returncode
        time.sleep(0.01)
    return None


def sigterm_ends_it(app, what):
    sent = time.monotonic()
    app.process.send_signal(signal.SIGTERM)
    status = ended_within(app, 1.0)
    assert status is not None, "%s: still running 1 s after SIGTERM" % what
    assert status == 0, "%s: exit status %r" % (what, status)
    assert app.unexpected_errors() == "", "%s: stderr %r" % (what, app.unexpected_errors())
    app.process = None
    return time.monotonic() - sent


def cut_short(tolvane):
    app = installation.Installation(tolvane)
    try:
        with open(app.settings, "w") as f:
            f.write(CUT_SHORT)
        window = app.start()
        box = app.find_window("^Settings Not Read$", timeout=20)
        text = box_text(app.settings, "its text is damaged or cut short")
        assert pixels.box_shows(box, "warning", "Settings Not Read", text), (
            "cut short: the box does not say %r" % text)
        x11.focus_and_keys(box, "Return")
        common.wait_until(lambda: not app.visible("^Settings Not Read$"),
                          message="cut short: the box did not close")
        assert "Load settings error: " in app.output(), "cut short: stdout %r" % app.output()
        # START cannot record the run in a file it could not read: it says so, and leaves it.
        x11.click(window, pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        x11.answer_box(app.process.pid, "^Ringing Will Not Resume$", "Return")
        with open(app.settings) as f:
            assert f.read() == CUT_SHORT, "cut short: the file was changed by START"
        status = app.quit()
        assert status == 0, "cut short: exit status %r" % status
        with open(app.settings) as f:
            assert f.read() == CUT_SHORT, "cut short: the file was changed at the end"
        assert not os.path.exists(app.settings + ".unreadable"), "cut short: kept aside unasked"
        assert app.unexpected_errors() == "", "cut short: stderr %r" % app.unexpected_errors()
        print("cut short: the box said why and where, the file was left as it was")
    finally:
        app.cleanup()


def fifo_settings(tolvane):
    app = installation.Installation(tolvane)
    try:
        os.mkfifo(app.settings)
        started = time.monotonic()
        app.start()
        took = time.monotonic() - started
        box = app.find_window("^Settings Not Read$", timeout=20)
        text = box_text(app.settings, "it is not a regular file (a pipe, a device or a socket)")
        assert pixels.box_shows(box, "warning", "Settings Not Read", text), (
            "FIFO: the box does not say %r" % text)
        ended = sigterm_ends_it(app, "FIFO settings file, its box open")
        print("FIFO settings file: the window came in %.1f s, SIGTERM ended it in %.2f s"
              % (took, ended))
    finally:
        app.cleanup()


def stalled_settings(tolvane):
    for when in ("during the read", "after the read's bound"):
        app = installation.Installation(tolvane)
        share = None
        try:
            share = StalledShare(app.root, "bell_settings.json")
            os.symlink(share.path, app.settings)
            if when == "during the read":
                # Started without waiting for its window, which comes only after the read.
                env = dict(os.environ, SDL_AUDIODRIVER="dummy")
                app.stdout = open(os.path.join(app.root, "stdout.txt"), "w")
                app.stderr_path = os.path.join(app.root, "stderr.txt")
                app.stderr = open(app.stderr_path, "w")
                app.process = subprocess.Popen([app.executable], cwd=app.work_dir, env=env,
                                               stdout=app.stdout, stderr=app.stderr)
                time.sleep(1.5)  # inside the read of the settings file
                assert app.process.poll() is None, "stalled share: the program ended by itself"
                ended = sigterm_ends_it(app, "stalled share, during the read")
                print("stalled share, during the read: SIGTERM ended it in %.2f s" % ended)
            else:
                started = time.monotonic()
                app.start(audio="dummy")
                took = time.monotonic() - started
                assert took < 15, "stalled share: the window took %.1f s" % took
                box = app.find_window("^Settings Not Read$", timeout=20)
                text = box_text(app.settings, "its folder did not answer within 5 seconds")
                assert pixels.box_shows(box, "warning", "Settings Not Read", text), (
                    "stalled share: the box does not say %r" % text)
                ended = sigterm_ends_it(app, "stalled share, its box open")
                print("stalled share: the window came in %.1f s with its box, SIGTERM ended it "
                      "in %.2f s" % (took, ended))
        finally:
            app.cleanup()
            if share is not None:
                share.close()


def stalled_icon(tolvane):
    """The window's icon, bell.ico in the starting folder, on a share whose reads never
    answer: the window comes, without its icon, and SIGTERM ends the program."""
    app = installation.Installation(tolvane)
    share = None
    try:
        share = StalledShare(app.root, "bell.ico")
        os.symlink(share.path, os.path.join(app.work_dir, "bell.ico"))
        started = time.monotonic()
        app.start(audio="dummy")
        took = time.monotonic() - started
        assert took < 15, "stalled icon: the window took %.1f s" % took
        ended = sigterm_ends_it(app, "stalled icon")
        print("stalled icon: the window came in %.1f s, SIGTERM ended it in %.2f s" % (took, ended))
    finally:
        app.cleanup()
        if share is not None:
            share.close()


def fifo_hash(tolvane):
    app = installation.Installation(tolvane)
    try:
        os.mkfifo(os.path.join(app.bin_dir, "bell_password.hash"))
        window = app.start(audio="dummy")
        # The settings button reads the hash: a FIFO is refused at once, not waited on.
        x11.click(window, pixels.wait_for_boxes(window, SMALL_BUTTON, min_size=20)[0])
        app.find_window("^(Error|Authentication)$", timeout=20)
        ended = sigterm_ends_it(app, "FIFO hash file")
        print("FIFO hash file: the settings button answered, SIGTERM ended it in %.2f s" % ended)
    finally:
        app.cleanup()


def main(tolvane):
    cut_short(tolvane)
    fifo_settings(tolvane)
    fifo_hash(tolvane)
    stalled_settings(tolvane)
    stalled_icon(tolvane)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
