"""The real program takes a bell's times as the operator types them. A start typed "8:28"
(no leading zero) into a row, saved with Save All Changes, is written as "08:28" and rings
once, at 08:28, within 50 ms of its minute (play_log_shim logs each sound's start on the
program's clock). A start or end time that cannot be read ("abc", "25:99", "8.3",
"07:50:00", an end time "8.3") gives a "Warning" box at the row's 💾 Save and at Save All
Changes; neither takes it: the settings file keeps its bytes, the settings window stays
open, and closing the program then asks nothing, since nothing was taken. Two bells that a
file starts in one minute load as they are: the first rings, the second is told once."""
import json
import os
import sys
import time

import common
import installation
import pixels
import shims
import x11
from common import INFO_BLUE, PASSWORD, ROW_ENTRY, START_GREEN, epoch

ON_TIME = 0.050  # seconds


def set_clock(path, hh_mm_ss):
    shims.set_clock_offset(path, epoch(hh_mm_ss) - time.time())


def settings_text(second_start="09:00"):
    """Two bells, in the program's own written form (json.dumps with indent 2)."""
    bells = [{"name": "Register", "time": "08:25", "endTime": "08:30", "audioFile": "register.mp3",
              "type": "register", "editable": True},
             {"name": "Assembly", "time": second_start, "endTime": "09:20",
              "audioFile": "assembly.mp3", "type": "worship", "editable": True}]
    return json.dumps({"bells": bells, "school_name": "Hill School"}, indent=2)


def start(tolvane, passwd, text=None):
    app = installation.Installation(tolvane)
    app.set_password(passwd, PASSWORD)
    app.make_tone("register.mp3", seconds=1)
    with open(app.settings, "w") as f:
        f.write(text or settings_text())
    app.offset_file = os.path.join(app.root, "clock-offset")
    app.play_log = os.path.join(app.root, "plays.log")
    set_clock(app.offset_file, "08:20:00")
    window = app.start(audio="dummy",
                       preload=[shims.helper("clock_step_shim.so"),
                                shims.helper("play_log_shim.so")],
                       env_extra={"TZ": "UTC", "CLOCK_STEP_FILE": app.offset_file,
                                  "PLAY_LOG_FILE": app.play_log})
    return app, window


def replace_field(settings, tabs, old_text, new_text):
    """Types new_text in place of old_text in the first row's entry that is `tabs` Tab presses
    after its name entry (0 the name, 1 the start, 2 the end)."""
    row = pixels.wait_for_boxes(settings, ROW_ENTRY, min_size=15)[0]
    x11.click(settings, (row[0] + 5, row[1], row[0] + 35, row[3]))
    x11.focus_and_keys(settings, *["Tab"] * tabs)
    x11.focus_and_keys(settings, "End", *["BackSpace"] * (len(old_text) + 2))
    if new_text:
        x11.focus_and_type(settings, new_text)


def file_bytes(app):
    with open(app.settings, "rb") as f:
        return f.read()


def dismiss_warning(app, what):
    box = app.find_window("^Warning$", timeout=15)
    x11.focus_and_keys(box, "Return")
    common.wait_until(lambda: not app.visible("^Warning$"), timeout=15,
                      message="%s: the warning did not close" % what)


def expect_no_warning(app, what, seconds=1.5):
    deadline = time.time() + seconds
    while time.time() < deadline:
        assert not app.visible("^Warning$"), "%s: a warning was shown" % what
        time.sleep(0.1)


def unpadded_start_rings(tolvane, passwd):
    app, window = start(tolvane, passwd)
    try:
        settings = installation.open_settings(app, window)
        replace_field(settings, 1, "08:25", "8:28")
        save_all = pixels.wait_for_boxes(settings, INFO_BLUE, count=2, min_size=20)[-1]
        x11.click(settings, save_all)
        common.wait_until(lambda: not app.visible("^Settings$"), timeout=15,
                          message="Save All Changes did not close the window")
        saved = json.loads(file_bytes(app))
        # Stored as HH:MM, which the due rule's minute text is written in.
        assert saved["bells"][0]["time"] == "08:28", "written as %r" % saved["bells"][0]["time"]

        x11.click(window, pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        set_clock(app.offset_file, "08:27:57")
        common.wait_until(lambda: shims.read_play_log(app.play_log), timeout=15,
                          message="the bell typed 8:28 did not ring")
        time.sleep(3)  # the minute runs on: one play, not one per tick
        plays = shims.read_play_log(app.play_log)
        assert [p for _, p in plays] == ["register.mp3"], "played %r" % plays
        late = plays[0][0] - epoch("08:28:00")
        assert 0 <= late < ON_TIME, "rang %.3f s after 08:28:00" % late
        assert not app.visible("^Error$"), "an error box was shown"

        status = app.quit()
        assert status == 0, "exit status %r" % status
        assert app.unexpected_errors() == "", "stderr: %r" % app.unexpected_errors()
        print("typed 8:28: rang once, %.1f ms after its minute" % (late * 1000))
    finally:
        app.cleanup()


def second_bell_in_a_minute_is_told(tolvane, passwd):
    """A file that holds two bells in 08:25 loads as it is: the first rings, and the second,
    passed over, is named in one "Error" box; the minute runs on without another."""
    app, window = start(tolvane, passwd, settings_text(second_start="8:25"))
    try:
        x11.click(window, pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        set_clock(app.offset_file, "08:24:57")
        common.wait_until(lambda: shims.read_play_log(app.play_log), timeout=15,
                          message="the first bell of 08:25 did not ring")
        box = app.find_window("^Error$", timeout=15)
        time.sleep(3)
        plays = shims.read_play_log(app.play_log)
        assert [p for _, p in plays] == ["register.mp3"], "played %r" % plays
        x11.focus_and_keys(box, "Return")
        common.wait_until(lambda: not app.visible("^Error$"), timeout=15,
                          message="the box did not close")
        time.sleep(2)
        assert not app.visible("^Error$"), "a second box for the same bell"
        status = app.quit()
        assert status == 0, "exit status %r" % status
        assert app.unexpected_errors() == "", "stderr: %r" % app.unexpected_errors()
        print("two bells in 08:25: the first rang, the second was told once")
    finally:
        app.cleanup()


BAD_TIMES = [  # (field: 1 start, 2 end; what was there; the bad text)
    (1, "08:25", "abc"),
    (1, "08:25", "25:99"),
    (1, "08:25", "8.3"),
    (1, "08:25", "07:50:00"),
    (2, "08:30", "8.3"),
]


def bad_times_refused(tolvane, passwd):
    app, window = start(tolvane, passwd)
    try:
        before = file_bytes(app)
        settings = installation.open_settings(app, window)
        confirm = pixels.wait_for_boxes(settings, START_GREEN, min_size=15)[0]  # row 1's Save
        update_name, save_all = pixels.wait_for_boxes(settings, INFO_BLUE, count=2, min_size=20)[:2]
        for field, old, bad in BAD_TIMES:
            what = "%s %r" % ("start" if field == 1 else "end", bad)
            replace_field(settings, field, old, bad)

            # The row's Save: refused. Update Name then writes the schedule in memory,
            # which must be the file as it was.
            x11.click(settings, confirm)
            dismiss_warning(app, what + " at the row's Save")
            inode = os.stat(app.settings).st_ino
            x11.click(settings, update_name)
            common.wait_until(lambda: os.stat(app.settings).st_ino != inode, timeout=15,
                              message=what + ": Update Name wrote nothing")
            assert file_bytes(app) == before, "%s: the row's Save took the time:\n%s" % (
                what, file_bytes(app).decode())

            # Save All Changes: refused, nothing written, the window stays.
            inode = os.stat(app.settings).st_ino
            x11.click(settings, save_all)
            dismiss_warning(app, what + " at Save All Changes")
            assert app.visible("^Settings$"), what + ": the settings window closed"
            assert os.stat(app.settings).st_ino == inode, what + ": Save All Changes wrote the file"
            assert file_bytes(app) == before, what + ": the file changed"

            replace_field(settings, field, bad, old)
            x11.click(settings, confirm)
            expect_no_warning(app, what + ", mended")

        # Nothing is left that is not in the file: the close button asks nothing.
        status = app.close()
        assert status == 0, "exit status %r" % status
        assert file_bytes(app) == before, "the file changed at the end"
        assert app.unexpected_errors() == "", "stderr: %r" % app.unexpected_errors()
        print("%d bad times refused at the row's Save and at Save All Changes" % len(BAD_TIMES))
    finally:
        app.cleanup()


def main(tolvane, passwd):
    unpadded_start_rings(tolvane, passwd)
    second_bell_in_a_minute_is_told(tolvane, passwd)
    bad_times_refused(tolvane, passwd)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
