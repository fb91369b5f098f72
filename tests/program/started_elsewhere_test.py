"""The installed program started from a terminal whose folder is the operator's home, not
the installed folder: a bell whose sound is named without a folder ("alert.mp3") rings the
sound installed beside the program, and the window's icon is the one installed there; one whose named sound is in neither place ("gone.mp3")
gives the "Error" box that names both the folder Tolvane started in and the program's
folder; and a sound of that name in the starting folder comes first. Closed, it ends with
status 0 and a quiet standard error."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import common
import installation
import pixels
import sound_capture
import x11
from common import START_GREEN


def bell(name, time, sound):
    return {"name": name, "time": time, "endTime": time, "audioFile": sound, "type": "period",
            "editable": True}


def main(tolvane):
    build = os.path.dirname(os.path.abspath(tolvane))
    root = tempfile.mkdtemp(prefix="tolvane-elsewhere-")
    try:
        folder = os.path.realpath(os.path.join(root, "tolvane"))
        subprocess.run(["cmake", "--install", build, "--prefix", folder], check=True,
                       stdout=subprocess.DEVNULL)
        home = os.path.realpath(os.path.join(root, "home"))
        os.makedirs(home)
        with open(os.path.join(folder, "bell_settings.json"), "w") as f:
            json.dump({"bells": [bell("Alert Bell Start", "07:27", "alert.mp3"),
                                 bell("Gone", "07:28", "gone.mp3")],
                       "school_name": "Tolvane"}, f, indent=2)
        scratch = os.path.join(root, "run")
        os.makedirs(scratch)
        # Ten times as fast, so the second bell's minute comes within seconds.
        app = installation.Launched([os.path.join(folder, "tolvane")], home,
                                    "@2026-03-02 07:26:58 x10", scratch)
        try:
            start = pixels.wait_for_boxes(app.window, START_GREEN, min_size=40)[0]
            # The window's icon is the one installed beside the program.
            icon = x11.window_icon(app.window)
            assert icon and any(w == 48 and h == 48 for w, h, _ in icon), \
                "no 48-pixel icon from the installed bell.ico: %r" % [(w, h) for w, h, _ in icon]
            x11.click(app.window, start)
            common.wait_until(lambda: sound_capture.first_loud_sample(app.audio_out) is not None,
                              timeout=60, message="the 07:27 bell's installed sound was not heard")
            assert not app.errors(), "standard error: %r" % app.errors()
            box = x11.find_window("^Error$", timeout=60, pid=app.process.pid)
            # The installed default bell sound plays in the missing sound's place.
            text = ("Gone (07:28) rang with the default bell sound, bell.mp3: could not play "
                    "gone.mp3 (file not found in %s or in %s)" % (home, folder))
            assert pixels.box_shows(box, "error", "Error", text), "the box does not say %r" % text
            x11.focus_and_keys(box, "Return")
            common.wait_until(lambda: not x11.windows_of(app.process.pid, "^Error$"),
                              message="the box did not close")
            assert app.process.poll() is None, "the program ended"
            status = app.quit()
            assert status == 0, "exit status %d, standard error: %r" % (status, app.errors())
            assert app.errors() == "", "standard error: %r" % app.errors()
        finally:
            app.kill()

        # A sound of that name where Tolvane starts is the one that plays: here, silence,
        # so the bell is not heard.
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16",
                        os.path.join(home, "quiet.wav"), "trim", "0", "3"], check=True)
        shutil.copy(os.path.join(home, "quiet.wav"), os.path.join(home, "alert.mp3"))
        # No default bell sound either, so that the Gone bell, whose box marks the time,
        # plays nothing in its sound's place.
        os.remove(os.path.join(folder, "bell.mp3"))
        scratch = os.path.join(root, "run again")
        os.makedirs(scratch)
        app = installation.Launched([os.path.join(folder, "tolvane")], home,
                                    "@2026-03-02 07:26:58 x10", scratch)
        try:
            start = pixels.wait_for_boxes(app.window, START_GREEN, min_size=40)[0]
            # The window's icon is the one installed beside the program.
            icon = x11.window_icon(app.window)
            assert icon and any(w == 48 and h == 48 for w, h, _ in icon), \
                "no 48-pixel icon from the installed bell.ico: %r" % [(w, h) for w, h, _ in icon]
            x11.click(app.window, start)
            # The Gone bell's box shows that the Alert bell's minute has passed.
            box = x11.find_window("^Error$", timeout=60, pid=app.process.pid)
            assert sound_capture.first_loud_sample(app.audio_out) is None, (
                "the installed alert.mp3 rang, not the one in the starting folder")
            x11.focus_and_keys(box, "Return")
            status = app.quit()
            assert status == 0, "exit status %d, standard error: %r" % (status, app.errors())
        finally:
            app.kill()
        print("rang from the program's folder, named both places, preferred the starting folder")
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
