"""Ending the real program the ways people do: the main window's close button, and
SIGTERM (kill, a shutdown), SIGINT (Ctrl-C) and SIGHUP (a log-out) while a sound plays,
and signals that go on coming while the program ends. Each ends the process with status 0
at once, saves nothing, and says nothing on stderr."""
import os
import signal
import sys
import time

import common
import installation
import pixels
import sound_capture
import x11
from common import SMALL_BUTTON

def wait_for_exit(app, seconds):
    """The exit status, or None when the process is still running after that many seconds."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        status = app.process.poll()
        if status is not None:
            return status
        time.sleep(0.01)
    return app.process.poll()


def close_button(tolvane):
    app = installation.Installation(tolvane)
    try:
        window = app.start(env_extra={"SDL_AUDIODRIVER": "dummy"})
        pixels.wait_for_boxes(window, SMALL_BUTTON, count=3, min_size=20)
        x11.close_window(window)
        status = wait_for_exit(app, 30)
        assert status == 0, "closing the window ended with status %r: %s" % (status, app.errors())
        assert app.errors() == "", "stderr: %r" % app.errors()
        assert not os.path.exists(app.settings), "closing saved the settings"
    finally:
        app.cleanup()


def signal_while_playing(tolvane, number):
    app = installation.Installation(tolvane)
    try:
        app.make_tone("alert.mp3", seconds=15)
        window = app.start()
        buttons = pixels.wait_for_boxes(window, SMALL_BUTTON, count=3, min_size=20)
        # Top to bottom: the settings button, then a speaker per row; row 1 plays alert.mp3.
        x11.click(window, buttons[1])
        common.wait_until(lambda: sound_capture.first_loud_sample(app.audio_out) is not None,
                          message="the test sound did not start")
        sent = time.time()
        app.process.send_signal(number)
        status = wait_for_exit(app, 1.0)
        took = time.time() - sent
        name = signal.Signals(number).name
        assert status == 0, "%s: status %r after %.2f s" % (name, status, took)
        assert not app.unexpected_errors(), "%s: stderr %r" % (name, app.unexpected_errors())
        assert not os.path.exists(app.settings), "%s: the settings were saved" % name
        print("%s: status 0 after %.3f s" % (name, took))
    finally:
        app.cleanup()


def signal_while_a_box_waits(tolvane):
    """A handler paused in a message box finds the window gone when it resumes: still
    status 0 and a quiet stderr."""
    app = installation.Installation(tolvane)
    try:
        window = app.start(env_extra={"SDL_AUDIODRIVER": "dummy"})
        buttons = pixels.wait_for_boxes(window, SMALL_BUTTON, count=3, min_size=20)
        x11.click(window, buttons[2])  # row 2 plays worship.mp3, which is missing
        app.find_window("^File Not Found$")
        app.process.send_signal(signal.SIGTERM)
        status = wait_for_exit(app, 30)
        assert status == 0, "status %r: %s" % (status, app.errors())
        assert app.errors() == "", "stderr: %r" % app.errors()
    finally:
        app.cleanup()


def signals_until_it_ends(tolvane, rounds=5):
    """A shutdown or a log-out may send SIGTERM and SIGHUP again while the program is already
    ending: signals sent without pause until it has gone end it with status 0 all the same."""
    for round in range(rounds):
        app = installation.Installation(tolvane)
        try:
            window = app.start(env_extra={"SDL_AUDIODRIVER": "dummy"})
            pixels.wait_for_boxes(window, SMALL_BUTTON, count=3, min_size=20)
            sent = 0
            deadline = time.time() + 30
            while app.process.poll() is None and time.time() < deadline:
                try:
                    os.kill(app.process.pid, (signal.SIGTERM, signal.SIGHUP)[sent % 2])
                except ProcessLookupError:
                    break
                sent += 1
                time.sleep(0.0002)
            status = wait_for_exit(app, 5)
            assert status == 0, "round %d: status %r after %d signals" % (round, status, sent)
            assert app.errors() == "", "round %d: stderr %r" % (round, app.errors())
        finally:
            app.cleanup()


def main(tolvane):
    close_button(tolvane)
    signals_until_it_ends(tolvane)
    signal_while_a_box_waits(tolvane)
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal_while_playing(tolvane, number)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
