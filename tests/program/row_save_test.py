"""The real program writes what a settings row's 💾 Save, 📁 Upload and confirmed 🗑 Delete
change at once. Three rows changed (a name and start time saved, a sound chosen in the folder
Tolvane starts in, a sound chosen on a stand-in USB stick) and one deleted, then SIGKILL as a
power cut: the file holds every change, in the written form (Python's json.dumps with indent
2), and the restarted program shows them. The row's sound label shows a long non-Latin name
cut to its room with "…", and a sound outside the start folder by its path; neither runs
into the Upload button beside it. A second bell typed into a minute that has one, and a bell
that ends before it starts, are refused at the row's Save with a warning, and four such rows
at Save All Changes with one; nothing is written.
Usage: row_save_test.py path/to/tolvane path/to/tolvane-passwd"""
import json
import os
import signal
import sys
import time

import common
import installation
import layout
import pixels
import x11
from common import FAILURES, INFO_BLUE, PASSWORD, SMALL_BUTTON, check
from typed_times_test import CONFIRM, DANGER, row_fields, replace_text

# Lower case: xdotool types a capital beyond ASCII as its small letter.
LONG_NAME = "glocke_pause_\u00e4\u00f6\u00fc_\u0437\u0432\u043e\u043d\u043e\u043a_\u5348\u4f11\u307f.mp3"
ELLIPSIS = "\u2026"


def file_text(app):
    with open(app.settings, encoding="utf-8") as f:
        return f.read()


def wait_for_notice(app, what):
    app.find_window("^Notification$", timeout=15)
    check(not app.visible("^Warning$") and not app.visible("^Save Error$"),
          "%s: a warning or a Save Error was shown" % what)


def choose_in_dialog(app, typed):
    dialog = app.find_window("^Select audio file$", timeout=30)
    x11.focus_and_type(dialog, typed)
    x11.focus_and_keys(dialog, "Return")
    common.wait_until(lambda: not app.visible("^Select audio file$"), timeout=15,
                      message="the file dialog stayed open")


def settings_labels(probe):
    lay = probe.read()
    top = lay.toplevel_titled("Settings")
    return lay, top, [w for w in lay.inside(top) if w.cls == "Label" and w.text]


def audio_label(labels, text_start):
    found = [w for w in labels if w.text.startswith(text_start)]
    check(len(found) == 1, "labels starting %r: %r" % (text_start, found))
    return found[0] if found else None


def main(tolvane, passwd):
    app = installation.Installation(tolvane)
    probe = layout.Probe()
    try:
        app.set_password(passwd, PASSWORD)
        app.make_tone(LONG_NAME, seconds=1)
        stick = os.path.join(app.root, "media", "office", "STICK")
        os.makedirs(stick)
        app.make_tone("pause.mp3", seconds=1)
        on_stick = os.path.join(stick, "pause.mp3")
        os.rename(os.path.join(app.work_dir, "pause.mp3"), on_stick)
        env = dict(probe.environment(), DBUS_SESSION_BUS_ADDRESS="disabled:")
        window = app.start(audio="dummy", env_extra=env, preload=[probe.preload()])
        settings = installation.open_settings(app, window)
        fields = row_fields(settings, rows=4)
        saves = pixels.wait_for_boxes(settings, CONFIRM, count=5, min_size=15)[:4]
        uploads = pixels.wait_for_boxes(settings, SMALL_BUTTON, count=4, min_size=15)[:4]
        deletes = pixels.wait_for_boxes(settings, DANGER, count=5, min_size=15)[:4]

        def refused(press, what):
            """One warning, and nothing written."""
            x11.click(settings, press)
            x11.focus_and_keys(app.find_window("^Warning$", timeout=15), "Return")
            common.wait_until(lambda: not app.visible("^Warning$"), message="the warning stayed")
            time.sleep(1)
            check(not app.visible("^Warning$"), "%s: a second warning" % what)
            check(not os.path.exists(app.settings), "%s: the file was written" % what)

        # A second bell in 07:30, where "Worship Start" starts, and a bell that ends before
        # it starts: each refused at the row's Save.
        replace_text(settings, fields[2][1], "7.30")
        refused(saves[2], "a second bell in 07:30")
        replace_text(settings, fields[2][1], "07:43")
        replace_text(settings, fields[3][1], "08:28")
        replace_text(settings, fields[3][2], "07:29")
        refused(saves[3], "an end before its start")
        # Three mistyped rows and that one: Save All Changes names them in one warning.
        save_all = pixels.wait_for_boxes(settings, INFO_BLUE, count=2, min_size=20)[-1]
        for row in range(3):
            replace_text(settings, fields[row][1], "8.3")
        refused(save_all, "Save All with four rows wrong")
        check(app.visible("^Settings$"), "Save All closed the window")
        for row, start in enumerate(["07:27", "07:30", "07:43"]):
            replace_text(settings, fields[row][1], start)
        replace_text(settings, fields[3][1], "07:50")
        replace_text(settings, fields[3][2], "08:25")

        # Row 0: a name and a start time, saved: in the file at once.
        replace_text(settings, fields[0][0], "Caf\u00e9 \u00e4rger")
        replace_text(settings, fields[0][1], "7:26")
        x11.click(settings, saves[0])
        wait_for_notice(app, "row 0's Save")
        common.wait_until(lambda: os.path.exists(app.settings), message="the row's Save wrote nothing")
        bells = json.loads(file_text(app))["bells"]
        check((bells[0]["name"], bells[0]["time"]) == ("Caf\u00e9 \u00e4rger", "07:26"),
              "after the row's Save the file holds %r" % bells[0])

        # Row 1: a sound of a long non-Latin name, in the start folder; row 2: one on the stick.
        x11.click(settings, uploads[1])
        choose_in_dialog(app, LONG_NAME)
        wait_for_notice(app, "row 1's Upload")
        x11.click(settings, uploads[2])
        choose_in_dialog(app, on_stick)
        wait_for_notice(app, "row 2's Upload")
        common.wait_until(lambda: json.loads(file_text(app))["bells"][2]["audioFile"] == on_stick,
                          message="the Upload on the stick was not written")
        bells = json.loads(file_text(app))["bells"]
        check(bells[1]["audioFile"] == os.path.join(app.work_dir, LONG_NAME),
              "row 1's sound written as %r" % bells[1]["audioFile"])

        lay, top, labels = settings_labels(probe)
        long_label = audio_label(labels, LONG_NAME[:6])
        if long_label:
            shown = long_label.text
            check(shown.endswith(ELLIPSIS) and LONG_NAME.startswith(shown[:-1]),
                  "the long name shown as %r" % shown)
        stick_label = audio_label(labels, on_stick[:8])
        if stick_label:
            shown = stick_label.text
            check(shown == on_stick or (shown.endswith(ELLIPSIS) and on_stick.startswith(shown[:-1])),
                  "the stick's sound shown as %r" % shown)
        print("shown: %r and %r" % (long_label and long_label.text, stick_label and stick_label.text))
        # Neither label asks for more than it has, nor lies over the Upload button.
        for problem in layout.problems(lay, top, (top.x, top.y, top.width, top.height)):
            if "Label" in problem or "Button" in problem:
                check(False, problem)

        # Row 3, "Period 1", deleted: asked, then written.
        x11.click(settings, deletes[3])
        x11.focus_and_keys(app.find_window("^Confirm Delete$", timeout=15), "Return")
        common.wait_until(lambda: len(json.loads(file_text(app))["bells"]) == 16,
                          message="the Delete was not written")

        # A power cut.
        written = file_text(app)
        app.process.send_signal(signal.SIGKILL)
        app.process.wait(15)
        app.process = None
        check(file_text(app) == written, "the file changed at the power cut")
        data = json.loads(written)
        check(written == json.dumps(data, indent=2), "not in the written form:\n%s" % written)
        names = [b["name"] for b in data["bells"]]
        check("Period 1" not in names and names[3] == "register", "bells after Delete: %r" % names)
        check((data["bells"][0]["name"], data["bells"][0]["time"]) == ("Caf\u00e9 \u00e4rger", "07:26"),
              "row 0 kept as %r" % data["bells"][0])
        check(data["bells"][1]["audioFile"] == os.path.join(app.work_dir, LONG_NAME),
              "row 1 kept as %r" % data["bells"][1])
        check(data["bells"][2]["audioFile"] == on_stick, "row 2 kept as %r" % data["bells"][2])

        # Started again, it shows what was saved.
        window = app.start(audio="dummy", env_extra=env, preload=[probe.preload()])
        time.sleep(0.5)
        lay = probe.read()
        main_labels = [w.text for w in lay.inside(lay.toplevel_titled("Tolvane"))
                       if w.cls == "Label" and w.text]
        check("Caf\u00e9 \u00e4rger" in main_labels, "the list shows %r" % main_labels)
        check("07:26 - 07:29 \u2022 alert.mp3" in main_labels, "the list shows %r" % main_labels)
        check("Period 1" not in main_labels, "the deleted bell is back")
        status = app.close()
        check(status == 0, "status %r: %s" % (status, app.errors()))
        check(file_text(app) == written, "the restart changed the file")
        check(not app.unexpected_errors(), "stderr: %r" % app.unexpected_errors())
    finally:
        probe.cleanup()
        app.cleanup()
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
