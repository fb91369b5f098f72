"""The program under test: a copy of the executable installed in a folder of its own and started
from another (Installation), or started as a desktop starts it (Launched); its clock set by
libfaketime, its sound captured by SDL's disk driver, its output kept; closed as people close it."""
import os
import shutil
import subprocess
import tempfile

from common import PASSWORD, SMALL_BUTTON
from pixels import wait_for_boxes
from x11 import (answer_box, click, close_window, find_window, focus_and_keys, focus_and_type,
                 windows_of)

# The two lines SDL's disk driver itself writes to standard error when it opens.
DISK_DRIVER_LINES = ("CRITICAL: You are using the SDL disk i/o audio driver!",
                     "CRITICAL:  Writing to file [")
FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


class Installation:
    """A copy of the executable in its own directory, started from another working directory."""

    def __init__(self, executable):
        self.root = tempfile.mkdtemp(prefix="tolvane-program-")
        self.bin_dir = os.path.join(self.root, "bin")
        self.work_dir = os.path.join(self.root, "work")
        os.makedirs(self.bin_dir)
        os.makedirs(self.work_dir)
        self.executable = os.path.join(self.bin_dir, "tolvane")
        shutil.copy2(executable, self.executable)
        self.settings = os.path.join(self.bin_dir, "bell_settings.json")
        self.audio_out = os.path.join(self.root, "audio.raw")
        self.process = None

    def make_tone(self, name, seconds=3):
        wav = os.path.join(self.root, "tone.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth",
                        str(seconds), "sine", "440", "vol", "0.5"], check=True)
        subprocess.run(["lame", "--quiet", wav, os.path.join(self.work_dir, name)], check=True)

    def set_password(self, passwd, password):
        """Sets the settings password with tolvane-passwd, copied beside the executable as
        installed, through a pipe."""
        setter = os.path.join(self.bin_dir, "tolvane-passwd")
        shutil.copy2(passwd, setter)
        subprocess.run([setter], input=password + "\n", text=True, check=True,
                       capture_output=True)

    def start(self, faketime=None, faketime_file=None, env_extra=None, wrapper=(), preload=(),
              audio="disk"):
        """faketime: a fixed libfaketime setting; faketime_file: a file holding one that the
        test may rewrite while the program runs (the monotonic clock stays real).
        env_extra: variables set on top (None: unset); wrapper: a command that execs the program
        (e.g. prlimit), so that it keeps the program's process id. preload: further
        libraries to preload (after libfaketime); audio: SDL's driver, "disk" (written to
        audio_out), "dummy" (discarded) or None (SDL's own choice)."""
        env = dict(os.environ)
        env["SDL_AUDIODRIVER"] = audio
        env["SDL_DISKAUDIOFILE"] = self.audio_out
        env.update(env_extra or {})
        for key in [k for k, v in env.items() if v is None]:
            del env[key]  # a variable the test wants unset
        libraries = list(preload)
        if faketime or faketime_file:
            libraries.insert(0, FAKETIME_LIB)
        if libraries:
            env["LD_PRELOAD"] = ":".join(libraries)
        if faketime:
            env["FAKETIME"] = faketime
        if faketime_file:
            # Read again at every call, so a rewrite is seen at once; a fixed setting is
            # parsed once (reading it at every call costs each clock reading dearly).
            env["FAKETIME_NO_CACHE"] = "1"
            env["FAKETIME_TIMESTAMP_FILE"] = faketime_file
            env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1"
        self.stdout = open(os.path.join(self.root, "stdout.txt"), "w")
        self.stderr_path = os.path.join(self.root, "stderr.txt")
        self.stderr = open(self.stderr_path, "w")
        self.process = subprocess.Popen(list(wrapper) + [self.executable], cwd=self.work_dir, env=env,
                                        stdout=self.stdout, stderr=self.stderr)
        self.window = self.find_window("^Tolvane$", timeout=30)
        return self.window

    def find_window(self, name_pattern, timeout=30.0):
        """A visible window of this program (found by its process, never by title alone)."""
        return find_window(name_pattern, timeout=timeout, pid=self.process.pid)

    def visible(self, name_pattern):
        """The ids of this program's visible windows whose title matches, now."""
        return windows_of(self.process.pid, name_pattern)

    def close(self, timeout=30.0):
        """Closes the main window as its close button does (WM_DELETE_WINDOW) and returns
        the exit status once the program has ended."""
        status = closed(self.process, self.window, timeout)
        self.process = None
        return status

    def quit(self, timeout=30.0):
        """Closes the main window while the bells run: answers the "Quit Tolvane" question
        Yes (alt+y; Return is No) and returns the exit status once the program has ended."""
        status = quitted(self.process, self.window, timeout)
        self.process = None
        return status

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
        self.process = None

    def output(self):
        with open(os.path.join(self.root, "stdout.txt")) as f:
            return f.read()

    def errors(self):
        with open(self.stderr_path) as f:
            return f.read()

    def unexpected_errors(self):
        """Standard error less the notice SDL's disk driver always prints about itself."""
        return without_disk_driver_notice(self.errors())

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.root, ignore_errors=True)


class Launched:
    """The program started as a desktop starts it: a given command line in a given working
    directory, its clock set by libfaketime and its sound captured by SDL's disk driver."""

    def __init__(self, argv, cwd, faketime, scratch):
        env = dict(os.environ)
        env["SDL_AUDIODRIVER"] = "disk"
        self.audio_out = os.path.join(scratch, "audio.raw")
        env["SDL_DISKAUDIOFILE"] = self.audio_out
        env["LD_PRELOAD"] = FAKETIME_LIB
        env["FAKETIME_NO_CACHE"] = "1"
        env["FAKETIME"] = faketime
        self.stdout_path = os.path.join(scratch, "stdout.txt")
        self.stderr_path = os.path.join(scratch, "stderr.txt")
        with open(self.stdout_path, "w") as out, open(self.stderr_path, "w") as err:
            self.process = subprocess.Popen(argv, cwd=cwd, env=env, stdout=out, stderr=err)
        self.window = find_window("^Tolvane$", timeout=30, pid=self.process.pid)

    def errors(self):
        """Standard error, less the two lines SDL's disk driver always writes."""
        with open(self.stderr_path) as f:
            return without_disk_driver_notice(f.read())

    def close(self, timeout=30):
        """Closes the main window as its close button does; returns the exit status."""
        return closed(self.process, self.window, timeout)

    def quit(self, timeout=30):
        """Closes the main window while the bells run, answering "Quit Tolvane" with Yes;
        returns the exit status."""
        return quitted(self.process, self.window, timeout)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def without_disk_driver_notice(text):
    """Standard error less the lines SDL's disk driver always writes about itself."""
    return "".join(line for line in text.splitlines(True) if not line.startswith(DISK_DRIVER_LINES))


def closed(process, window, timeout):
    """Closes the main window as its close button does (WM_DELETE_WINDOW); the exit status
    once the program has ended."""
    close_window(window)
    return _exit_status(process, timeout, "its window was closed")


def quitted(process, window, timeout):
    """Closes the main window while the bells run and answers the "Quit Tolvane" question
    Yes (alt+y; Return is No); the exit status once the program has ended."""
    close_window(window)
    answer_box(process.pid, "^Quit Tolvane$", "alt+y")
    return _exit_status(process, timeout, "Quit Tolvane was answered Yes")


def _exit_status(process, timeout, what):
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        raise AssertionError("the program did not end when " + what)


def open_settings(app, window, keys=("Return",), timeout=30.0, password=PASSWORD):
    """Opens the settings window as the operator does: the settings button (the topmost
    small button), the settings password typed into the password dialog, then keys there
    (Return presses Enter). Returns the settings window."""
    click(window, wait_for_boxes(window, SMALL_BUTTON, min_size=20)[0])
    gate = app.find_window("^Authentication$")
    focus_and_type(gate, password)
    focus_and_keys(gate, *keys)
    return app.find_window("^Settings$", timeout=timeout)
