"""A chosen sound file is read and decoded before it is taken, through the real dialogs
answered with keystrokes: each bell's file is missing, its speaker button offers an upload,
and a file that will not play (text named .mp3, a sparse file over 64 MiB, an M4A, a Sun
AU file, a FIFO, 2.5 seconds of digital silence) is refused with an "Error" box that says
in plain words what the file is and what to do, the settings file unchanged to the byte;
WAV, OGG, FLAC, Opus, AIFF, FLAC in Ogg and an MP3 named .wav are taken ("Success") and
saved. The program answers all the while and ends cleanly."""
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
SAVE_AS = "which Tolvane cannot play: save it as MP3, WAV, OGG, Opus or FLAC."


def make_files(folder):
    """(file name, why it is refused as the box says it, or None where it is taken), for
    each case, made in folder."""
    def run(*words):
        subprocess.run(list(words), check=True, cwd=folder)

    run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "tone.wav", "synth", "0.5", "sine",
        "440", "vol", "0.5")
    run("sox", "tone.wav", "tone.ogg")
    run("sox", "tone.wav", "tone.flac")
    run("sox", "tone.wav", "tone.au")
    run("sox", "tone.wav", "tone.aiff")
    run("opusenc", "--quiet", "tone.wav", "voice.opus")
    run("flac", "-s", "--ogg", "tone.wav", "-o", "flac in.ogg")
    run("lame", "--quiet", "tone.wav", "mp3 named.wav")
    run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "silent.wav", "trim", "0", "2.5")
    with open(os.path.join(folder, "notes.mp3"), "w") as f:
        f.write("the words of the song, not the song\n" * 20)
    with open(os.path.join(folder, "big.mp3"), "wb") as f:
        f.truncate(65 * 1024 * 1024)  # sparse: nothing of it is written
    with open(os.path.join(folder, "tune.m4a"), "wb") as f:
        f.write(M4A_START + bytes(4000))
    os.mkfifo(os.path.join(folder, "pipe.mp3"))
    return [
        ("notes.mp3", "This is not a sound file: choose an MP3, WAV, OGG, Opus or FLAC file."),
        ("big.mp3", "The file is 69 MB; Tolvane takes sound files up to 67 MB."),
        ("tune.m4a", "This is an M4A (AAC) file, " + SAVE_AS),
        ("tone.au", "This is a Sun AU file, " + SAVE_AS),
        ("pipe.mp3", "Not a regular file."),
        ("silent.wav", "This file is silent: nothing in its 2.5 seconds is louder than -50 dBFS, "
                       "so a bell with it would not be heard; choose a file with sound in it."),
        ("tone.wav", None), ("tone.ogg", None), ("tone.flac", None), ("voice.opus", None),
        ("tone.aiff", None), ("flac in.ogg", None), ("mp3 named.wav", None)]


def read(path):
    with open(path, "rb") as f:
        return f.read()


# Bells a run of the program takes in turn: as many rows as the main list shows at once.
BATCH = 7


def run_batch(app, folder, cases):
    """Starts the program on one bell per case, each with a missing file, chooses each case's
    file for its bell through the speaker button's upload, and closes the program."""
    bells = [{"name": "Bell %d" % (i + 1), "time": "%02d:00" % (8 + i),
              "endTime": "%02d:30" % (8 + i), "audioFile": "gone%d.mp3" % (i + 1),
              "type": "period", "editable": True} for i in range(len(cases))]
    with open(app.settings, "w") as f:
        json.dump({"bells": bells, "school_name": "Tolvane"}, f, indent=2)
    window = app.start(audio="dummy")
    for row, (name, refused) in enumerate(cases):
        taken = refused is None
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
        if not taken:
            text = "Could not use %s.\n%s\nThe bell keeps its sound file." % (chosen, refused)
            assert pixels.box_shows(box, "error", "Error", text), (
                "%s: the box does not say %r" % (name, text))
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
    for row, (name, refused) in enumerate(cases):
        want = os.path.join(folder, name) if refused is None else "gone%d.mp3" % (row + 1)
        assert saved["bells"][row]["audioFile"] == want, (row, saved["bells"][row])
    status = app.close()
    assert status == 0, "exit status %r" % status
    assert app.unexpected_errors() == "", "standard error: %r" % app.unexpected_errors()


def main(tolvane):
    app = installation.Installation(tolvane)
    try:
        folder = os.path.join(app.root, "chosen")
        os.makedirs(folder)
        cases = make_files(folder)
        for first in range(0, len(cases), BATCH):
            run_batch(app, folder, cases[first:first + BATCH])
        return 0
    finally:
        app.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
