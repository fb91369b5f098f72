"""Two starts from one folder: the second says "Already Running", exits with status 1 and
leaves the settings file alone, and the first rings its next bell, once. A second start ended
by SIGTERM while its box is open ends quietly with status 1. Where the folder cannot be
locked, Tolvane runs all the same and says why, once, on standard output."""
import json
import os
import signal
import stat
import subprocess
import sys
import time

import common
import installation
import pixels
import sound_capture
import x11
from common import START_GREEN

TONE_SECONDS = 2

SETTINGS = {
    "bells": [
        {"name": "Alert Bell Start", "time": "07:27", "endTime": "07:29",
         "audioFile": "alert.mp3", "type": "alert", "editable": True},
    ],
    "school_name": "Tolvane",
}


def second_start_ended_by_sigterm(tolvane):
    """SIGTERM to a second start while its "Already Running" box waits for an answer."""
    app = installation.Installation(tolvane)
    try:
        app.start(faketime="@2026-03-02 07:26:50", audio="dummy")
        second = subprocess.Popen([app.executable], cwd=app.work_dir,
                                  env=dict(os.environ, SDL_AUDIODRIVER="dummy"),
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            x11.find_window("^Already Running$", pid=second.pid)
            second.send_signal(signal.SIGTERM)
            out, err = second.communicate(timeout=30)
        finally:
            if second.poll() is None:
                second.kill()
                second.wait()
        assert second.returncode == 1, "second start exited with %r" % second.returncode
        assert err == b"", "second start wrote on standard error: %r" % err
        assert out == b"", "second start wrote on standard output: %r" % out
        assert app.process.poll() is None, "the first copy ended"
        status = app.close()
        assert status == 0, "the first copy exited with %r" % status
    finally:
        app.cleanup()


def unlockable_folder(tolvane):
    """The operator (here the user nobody) may run the program from a folder that they may
    not read, only pass through: the folder cannot be opened to lock it."""
    if os.geteuid() != 0:
        print("unlockable folder: skipped, needs root to start the program as another user")
        return
    app = installation.Installation(tolvane)
    try:
        os.chmod(app.root, 0o755)
        os.chmod(app.work_dir, 0o755)
        os.chmod(app.bin_dir, 0o711)
        # The operator's own home, so that fontconfig can keep its cache there as it would.
        home = os.path.join(app.root, "home")
        os.makedirs(home)
        os.chown(home, 65534, 65534)
        window = app.start(audio="dummy", env_extra={"HOME": home, "XDG_CACHE_HOME": home},
                           wrapper=("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"))
        expected = ("Instance lock error: Cannot open %s to lock it: Permission denied; a second "
                    "Tolvane started from this folder would not be stopped\n" % app.bin_dir)
        common.wait_until(lambda: app.output() != "", timeout=30,
                          message="nothing was said on standard output")
        assert app.process.poll() is None, "the program ended"
        x11.click(window, pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        # Nor may they write there: START says that ringing will not resume after a restart,
        # and that its bell log is not being written.
        x11.answer_box(app.process.pid, "^Ringing Will Not Resume$", "Return")
        x11.answer_box(app.process.pid, "^Bell Log Not Written$", "Return")
        status = app.quit()
        assert status == 0, "exit status %r" % status
        assert app.output() == expected, "standard output: %r" % app.output()
        assert app.unexpected_errors() == "", "standard error: %r" % app.unexpected_errors()
    finally:
        os.chmod(app.bin_dir, 0o755)
        app.cleanup()


def main(tolvane):
    second_start_ended_by_sigterm(tolvane)
    unlockable_folder(tolvane)
    return two_starts(tolvane)


def two_starts(tolvane):
    app = installation.Installation(tolvane)
    second_audio = os.path.join(app.root, "second.raw")
    try:
        app.make_tone("alert.mp3", seconds=TONE_SECONDS)
        with open(app.settings, "w") as f:
            json.dump(SETTINGS, f, indent=2)

        window = app.start(faketime="@2026-03-02 07:26:50")
        x11.click(window, pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        # START records in the file that the bells ring; from then on it stays as it is.
        common.wait_until(lambda: json.load(open(app.settings)).get("ringing") is True,
                          message="START did not record that the bells ring")
        os.utime(app.settings, (1_700_000_000, 1_700_000_000))
        with open(app.settings, "rb") as f:
            settings_before = f.read()
        mtime_before = os.stat(app.settings).st_mtime_ns
        # The first copy's bell log and record of its run, written at its START.
        common.wait_until(lambda: all(os.path.exists(os.path.join(app.bin_dir, n))
                                      for n in ("bell_log.txt", "bell_last_run.json")),
                          message="the first copy wrote no bell log or record at START")
        files_before = sorted(os.listdir(app.bin_dir))

        env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=second_audio)
        second = subprocess.Popen([app.executable], cwd=app.work_dir, env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            box = x11.find_window("^Already Running$", pid=second.pid)
            assert box in x11.windows_of(second.pid, ".", only_visible=False), \
                "the box belongs to the second process"
            assert second.poll() is None, "the second start waits for its box to be answered"
            x11.focus_and_keys(box, "Return")
            out, err = second.communicate(timeout=30)
        finally:
            if second.poll() is None:
                second.kill()
                second.wait()
        assert second.returncode == 1, "second start exited with %r" % second.returncode
        assert err == b"" and out == b"", "second start wrote %r %r" % (out, err)
        assert not os.path.exists(second_audio), "the second start opened the audio output"
        with open(app.settings, "rb") as f:
            assert f.read() == settings_before, "the settings file was changed"
        assert os.stat(app.settings).st_mtime_ns == mtime_before, "the settings file was touched"
        assert sorted(os.listdir(app.bin_dir)) == files_before, \
            "a file was stored beside the executable: %r" % os.listdir(app.bin_dir)

        # The first copy rings 07:27, ten seconds after it started, once: one tone's length
        # of sound, and silence after it.
        first = []
        common.wait_until(lambda: first.append(sound_capture.first_loud_sample(app.audio_out))
                          or first[-1] is not None, timeout=60, message="the first copy rang no bell")
        tone_samples = TONE_SECONDS * sound_capture.BYTES_PER_SECOND // 2
        settle = first[-1] + tone_samples + sound_capture.BYTES_PER_SECOND  # a second past the tone
        common.wait_until(lambda: len(sound_capture.samples(app.audio_out)) > settle + tone_samples,
                          timeout=60, message="the output stopped growing")
        loud = [i for i, s in enumerate(sound_capture.samples(app.audio_out)) if abs(s) > 1000]
        span = (loud[-1] - loud[0]) / (sound_capture.BYTES_PER_SECOND / 2)
        assert span < TONE_SECONDS + 0.5, "sound over %.1f s: the bell rang more than once" % span
        assert app.process.poll() is None, "the first copy ended"
        x11.close_window(window)
        x11.answer_box(app.process.pid, "^Quit Tolvane$", "alt+y")
        assert app.process.wait(30) == 0, "the first copy exited with %r" % app.process.returncode
        return 0
    finally:
        app.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
