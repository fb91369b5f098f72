"""A chosen sound file is read and decoded before it is taken, through the real dialogs
answered with keystrokes: each bell's file is missing, its speaker button offers an upload,
and a file that will not play (text named .mp3, a sparse file over 64 MiB, an M4A, a Sun
AU file, a FIFO) is refused with an "Error" box, the settings file unchanged to the byte;
a WAV, an OGG and a FLAC made by sox are taken ("Success") and saved. The program answers
all the while and ends cleanly."""
import json
import os
import subprocess
import sys

import common
import installation
import pixels
import x11
from common import SMALL_BUTTON

M4A_START = b"\x00\x00\x00\x20ftypM4A \x00\x00\x00\x00M4A mp42isom\x00\x00\x00\x08free"


def make_files(folder):
    """(file name, taken) for each case, made in folder."""
    def sox(*words):
        subprocess.run(["sox"] + list(words), check=True, cwd=folder)

    sox("-n", "-r", "44100", "-c", "2", "-b", "16", "tone.wav", "synth", "0.5", "sine", "440",
        "vol", "0.5")
    sox("tone.wav", "tone.ogg")
    sox("tone.wav", "tone.flac")
    sox("tone.wav", "tone.au")
    with open(os.path.join(folder, "notes.mp3"), "w") as f:
        f.write("the words of the song, not the song\n" * 20)
    with open(os.path.join(folder, "big.mp3"), "wb") as f:
        f.truncate(65 * 1024 * 1024)  # sparse: nothing of it is written
    with open(os.path.join(folder, "tune.m4a"), "wb") as f:
        f.write(M4A_START + bytes(4000))
    os.mkfifo(os.path.join(folder, "pipe.mp3"))
    return [("notes.mp3", False), ("big.mp3", False), ("tune.m4a", False), ("tone.au", False),
            ("pipe.mp3", False), ("tone.wav", True), ("tone.ogg", True), ("tone.flac", True)]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main(tolvane):
    app = installation.Installation(tolvane)
    try:
        folder = os.path.join(app.root, "chosen")
        os.makedirs(folder)
        cases = make_files(folder)
        bells = [{"name": "Bell %d" % (i + 1), "time": "%02d:00" % (8 + i),
                  "endTime": "%02d:30" % (8 + i), "audioFile": "gone%d.mp3" % (i + 1),
                  "type": "period", "editable": True} for i in range(len(cases))]
        with open(app.settings, "w") as f:
            json.dump({"bells": bells, "school_name": "Tolvane"}, f, indent=2)
        window = app.start(audio="dummy")
        for row, (name, taken) in enumerate(cases):
            chosen = os.path.join(folder, name)
            before = read(app.settings)
            # Found again each time: a taken file's longer path can make its row taller.
            speakers = pixels.wait_for_boxes(window, SMALL_BUTTON, count=len(cases) + 1,
                                             min_size=20)[1:]
            x11.click(window, speakers[row])
            x11.focus_and_keys(app.find_window("^File Not Found$"), "Return")  # "Yes"
            dialog = app.find_window("^Select audio file for Bell %d$" % (row + 1))
            x11.focus_and_type(dialog, chosen)
            x11.focus_and_keys(dialog, "Return")
            box = app.find_window("^(Success|Error)$")
            title = subprocess.run(["xdotool", "getwindowname", box], capture_output=True,
                                   text=True).stdout.strip()
            assert title == ("Success" if taken else "Error"), (
                "%s: the %s box, where it should be %s" % (name, title,
                                                           "taken" if taken else "refused"))
            x11.focus_and_keys(box, "Return")
            common.wait_until(lambda: not app.visible("^(Success|Error)$"),
                              message="the box did not close")
            saved = json.loads(read(app.settings))
            if taken:
                assert saved["bells"][row]["audioFile"] == chosen, saved["bells"][row]
            else:
                assert read(app.settings) == before, "%s: the settings file changed" % name
            assert app.process.poll() is None, "the program ended at %s" % name
        # Every refused bell kept its file; the taken ones hold theirs.
        saved = json.loads(read(app.settings))
        for row, (name, taken) in enumerate(cases):
            want = os.path.join(folder, name) if taken else "gone%d.mp3" % (row + 1)
            assert saved["bells"][row]["audioFile"] == want, (row, saved["bells"][row])
        status = app.close()
        assert status == 0, "exit status %r" % status
        assert app.unexpected_errors() == "", "standard error: %r" % app.unexpected_errors()
        return 0
    finally:
        app.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
