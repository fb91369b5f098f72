"""The real program remembers whether its bells ring. Ended while ringing other than by its
close button (SIGTERM, as at a log-out or shutdown; SIGKILL, as a crash or a power cut leaves
it; its X server gone), its next start rings the next bell without START; after STOP, or quit through the close
button, the next start waits for START. START and STOP change the settings file's "ringing"
member and no other byte, with edits in memory unsaved. Where the file cannot be written
(the operator may not write the folder), START says once that ringing will not resume, and
the bells ring all the same. While the bells run, the close button asks "Quit Tolvane": No
and Escape keep it running, Yes ends it; under openbox as on the bare display.
Usage: resume_test.py path/to/tolvane path/to/tolvane-passwd"""
import calendar
import json
import os
import signal
import sys
import time

import common
import installation
import pixels
import shims
import sound_capture
import window_manager
import x11
from common import PASSWORD, START_GREEN, STOP_RED

TONE_SECONDS = 2

# Written as a person or another tool might: four-space indents, a member this program does
# not know, a name with a letter beyond ASCII as it is.
SETTINGS_TEXT = """{
    "school_name": "Caf\u00e9 School",
    "bells": [
        {"name": "Alert Bell Start", "time": "07:27", "endTime": "07:29",
         "audioFile": "alert.mp3", "type": "alert", "editable": true}
    ],
    "timetable_note": {"term": 2}
}"""


def write_settings(app, text=SETTINGS_TEXT):
    with open(app.settings, "w", encoding="utf-8") as f:
        f.write(text)


def settings_text(app):
    with open(app.settings, encoding="utf-8") as f:
        return f.read()


def recorded(app):
    """The file's "ringing" member (None when it has none)."""
    return json.loads(settings_text(app)).get("ringing")


def with_ringing(text, value):
    """What START (True) or STOP (False) leaves of a file that held text without the member:
    text as it was, the member added after the last one on a line of its own."""
    end = text.rindex("}")
    return text[:end].rstrip() + ',\n  "ringing": %s' % ("true" if value else "false") + \
        text[len(text[:end].rstrip()):]


def set_utc_clock(path, hh_mm_ss):
    """Sets clock_step_shim's wall clock (under TZ=UTC) to read 2026-03-02 hh_mm_ss now."""
    wall = calendar.timegm(time.strptime("2026-03-02 " + hh_mm_ss, "%Y-%m-%d %H:%M:%S"))
    shims.set_clock_offset(path, wall - time.time())


def press_start(window):
    start = pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0]
    x11.click(window, start)
    return start


def press_stop(window, start):
    stop = [b for b in pixels.wait_for_boxes(window, STOP_RED, min_size=40) if b[1] > start[3]]
    assert stop, "STOP button not found below START"
    x11.click(window, stop[0])


def rang(app):
    return sound_capture.first_loud_sample(app.audio_out) is not None


def end_with(app, ending):
    """Ends the program by SIGTERM or SIGKILL and returns the exit status."""
    app.process.send_signal(ending)
    status = app.process.wait(30)
    app.process = None
    return status


def start_again(app, clock):
    """A fresh start in the same folder; the last one's sound output is put aside."""
    if os.path.exists(app.audio_out):
        os.remove(app.audio_out)
    return app.start(faketime=clock)


def rings_without_start(app, label):
    common.wait_until(lambda: rang(app), timeout=60,
                      message="%s: the next start did not ring the 07:27 bell" % label)
    assert app.process.poll() is None, "%s: the program ended" % label


def waits_for_start(app, label):
    """Runs past the 07:27 bell (the clock starts at 07:26:56) and hears nothing."""
    common.wait_until(lambda: os.path.exists(app.audio_out), message="no audio output")
    time.sleep(12)
    assert not rang(app), "%s: the next start rang without START" % label
    assert app.process.poll() is None, "%s: the program ended" % label


def run_until_the_end(app, label, actions, ending):
    """Starts the program, presses START (and STOP), ends it; returns the exit status."""
    window = app.start(faketime="@2026-03-02 07:20:00")
    start = press_start(window)
    common.wait_until(lambda: recorded(app) is True, timeout=10,
                      message="%s: START did not record that the bells ring" % label)
    if "stop" in actions:
        press_stop(window, start)
        common.wait_until(lambda: recorded(app) is False, timeout=10,
                          message="%s: STOP did not record that they stopped" % label)
    if ending == "quit":
        return app.quit()
    if ending == "display":
        return None  # the caller's X server goes
    return end_with(app, ending)


def ended_other_than_by_the_close_button(tolvane):
    """SIGTERM, SIGKILL or the X server gone while ringing: the next start rings. After
    STOP, or quit by the close button and Yes: it waits for START."""
    cases = [
        # label, what is done before the end, how it ends, its exit status, whether the
        # next start rings
        ("SIGTERM while ringing", "start", signal.SIGTERM, 0, True),
        ("SIGKILL while ringing", "start", signal.SIGKILL, -signal.SIGKILL, True),
        # Xlib ends a program whose display went with status 1.
        ("the X server gone while ringing", "start", "display", 1, True),
        ("SIGTERM after STOP", "start stop", signal.SIGTERM, 0, False),
        ("quit while ringing", "start", "quit", 0, False),
    ]
    for label, actions, ending, want_status, rings in cases:
        app = installation.Installation(tolvane)
        try:
            app.make_tone("alert.mp3", seconds=TONE_SECONDS)
            write_settings(app)
            if ending == "display":
                with x11.private_display(1920, 1080):
                    run_until_the_end(app, label, actions, ending)
                status = app.process.wait(30)
                app.process = None
            else:
                status = run_until_the_end(app, label, actions, ending)
            assert status == want_status, "%s: exit status %r" % (label, status)
            assert recorded(app) is rings, "%s: the file records %r" % (label, recorded(app))

            start_again(app, "@2026-03-02 07:26:56")
            if rings:
                rings_without_start(app, label)
                assert recorded(app) is True, "%s: ringing no longer recorded" % label
            else:
                waits_for_start(app, label)
            assert app.unexpected_errors() == "", "%s: stderr %r" % (label, app.unexpected_errors())
            print("%s: the next start %s" % (label, "rang" if rings else "waited for START"))
        finally:
            app.cleanup()


def start_and_stop_change_one_member(tolvane, passwd):
    """A bell added in the settings window, so it is in memory and not in the file: START
    and STOP leave every byte but the member's as it was."""
    app = installation.Installation(tolvane)
    try:
        app.set_password(passwd, PASSWORD)
        write_settings(app)
        window = app.start(faketime="@2026-03-02 06:00:00", audio="dummy")
        settings = installation.open_settings(app, window)
        # ➕ Add New Bell, below the rows' Save buttons: in memory only.
        x11.click(settings, pixels.wait_for_boxes(settings, START_GREEN, count=2, min_size=20)[-1])
        app.find_window("^Notification$", timeout=15)
        assert settings_text(app) == SETTINGS_TEXT, "Add New Bell wrote the file"
        # Closed without saving (No): the added bell stays in memory, not in the file.
        x11.click(settings, pixels.wait_for_boxes(settings, STOP_RED, count=2, min_size=20)[-1])
        x11.answer_box(app.process.pid, "^Unsaved Changes$", "alt+n")
        common.wait_until(lambda: not app.visible("^Settings$"),
                          message="the settings window stayed open")

        start = press_start(window)
        common.wait_until(lambda: settings_text(app) != SETTINGS_TEXT, timeout=10,
                          message="START wrote nothing")
        assert settings_text(app) == with_ringing(SETTINGS_TEXT, True), \
            "after START the file holds:\n%s" % settings_text(app)
        press_stop(window, start)
        common.wait_until(lambda: recorded(app) is False, timeout=10, message="STOP wrote nothing")
        assert settings_text(app) == with_ringing(SETTINGS_TEXT, False), \
            "after STOP the file holds:\n%s" % settings_text(app)
        # Stopped, the close button asks only about the change in memory: No ends it unsaved.
        x11.close_window(window)
        x11.answer_box(app.process.pid, "^Unsaved Changes$", "alt+n")
        assert app.process.wait(30) == 0, "exit status %r" % app.process.returncode
        app.process = None
        assert settings_text(app) == with_ringing(SETTINGS_TEXT, False), \
            "quitting changed the file:\n%s" % settings_text(app)
        print("START and STOP changed the ringing member alone")
    finally:
        app.cleanup()


def unwritable_folder(tolvane):
    """The operator (here the user nobody) may not write the folder: START rings all the same
    and one box says ringing will not resume; STOP says nothing more. After SIGTERM, the next
    start waits for START."""
    if os.geteuid() != 0:
        print("unwritable folder: skipped, needs root to start the program as another user")
        return
    app = installation.Installation(tolvane)
    try:
        app.make_tone("alert.mp3", seconds=TONE_SECONDS)
        write_settings(app)
        for path in (app.root, app.work_dir, app.bin_dir):
            os.chmod(path, 0o755)
        os.chmod(app.settings, 0o644)
        # The operator's own home, so that fontconfig can keep its cache there as it would.
        home = os.path.join(app.root, "home")
        os.makedirs(home)
        os.chown(home, 65534, 65534)
        # libfaketime's shared memory would be made by root's setpriv, and closed to nobody:
        # the clock is set through clock_step_shim instead.
        clock = os.path.join(app.root, "clock_offset")
        as_nobody = dict(audio="disk", preload=[shims.helper("clock_step_shim.so")],
                         env_extra={"HOME": home, "XDG_CACHE_HOME": home, "TZ": "UTC",
                                    "CLOCK_STEP_FILE": clock},
                         wrapper=("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"))
        os.chown(app.root, 65534, 65534)  # the sound output is written beside the folder
        set_utc_clock(clock, "07:26:50")
        window = app.start(**as_nobody)
        start = press_start(window)
        x11.answer_box(app.process.pid, "^Ringing Will Not Resume$", "Return")
        # Nor can the bell log be written there: said once, in a box of its own.
        x11.answer_box(app.process.pid, "^Bell Log Not Written$", "Return")
        assert settings_text(app) == SETTINGS_TEXT, "the file changed"
        common.wait_until(lambda: rang(app), timeout=60, message="the bell did not ring")
        press_stop(window, start)
        time.sleep(1)
        assert not app.visible("^Ringing"), "STOP showed a box as well"
        assert not app.visible("^Bell Log"), "the log's box came again"
        press_start(window)
        x11.answer_box(app.process.pid, "^Ringing Will Not Resume$", "Return")
        assert end_with(app, signal.SIGTERM) == 0

        os.remove(app.audio_out)
        set_utc_clock(clock, "07:26:56")
        window = app.start(**as_nobody)
        waits_for_start(app, "unwritable folder")
        assert app.unexpected_errors() == "", "stderr %r" % app.unexpected_errors()
        print("unwritable folder: rang, said so once, and the next start waited for START")
    finally:
        os.chown(app.root, 0, 0)
        app.cleanup()


def close_question(tolvane, under):
    """While the bells run, the close button asks "Quit Tolvane": Return (No is its default),
    No (alt+n) and Escape keep the program and its record, Yes (alt+y) ends it and records the
    stop."""
    app = installation.Installation(tolvane)
    try:
        write_settings(app)
        window = app.start(faketime="@2026-03-02 06:00:00", audio="dummy")
        press_start(window)
        common.wait_until(lambda: recorded(app) is True, timeout=10,
                           message="START did not record that the bells ring")
        for key in ("Return", "alt+n", "Escape"):
            x11.close_window(window)
            box = app.find_window("^Quit Tolvane$")
            common.wait_until(lambda: x11.on_top(box), timeout=10,
                              message="%s: the question opened behind another window" % under)
            x11.answer_box(app.process.pid, "^Quit Tolvane$", key)
            time.sleep(1.5)
            assert app.process.poll() is None, "%s: %s ended the program" % (under, key)
            assert recorded(app) is True, "%s: %s changed the record" % (under, key)
        status = app.quit()
        assert status == 0, "%s: exit status %r" % (under, status)
        assert recorded(app) is False, "%s: Yes left ringing recorded" % under
        assert app.unexpected_errors() == "", "%s: stderr %r" % (under, app.unexpected_errors())
        print("%s: Return, No and Escape kept it, Yes ended it" % under)
    finally:
        app.cleanup()


def main(tolvane, passwd):
    ended_other_than_by_the_close_button(tolvane)
    start_and_stop_change_one_member(tolvane, passwd)
    unwritable_folder(tolvane)
    close_question(tolvane, "bare display")
    with window_manager.window_manager():
        close_question(tolvane, "under openbox")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
