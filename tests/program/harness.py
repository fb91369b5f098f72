"""Drives the real tolvane executable in a real X window for whole-program tests."""
import os
import shutil
import struct
import subprocess
import tempfile
import time

FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
BYTES_PER_SECOND = 44100 * 2 * 2  # the mixer's default output: 44.1 kHz, stereo, 16 bit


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

    def start(self, faketime=None, faketime_file=None, preload=(), env=None, audio="disk"):
        """faketime: a fixed libfaketime setting; faketime_file: a file holding one that the
        test may rewrite while the program runs (the monotonic clock stays real). preload:
        further libraries to preload (after libfaketime); env: further environment; audio:
        SDL's driver, "disk" (written to audio_out) or "dummy" (discarded)."""
        env = dict(os.environ, **(env or {}))
        env["SDL_AUDIODRIVER"] = audio
        env["SDL_DISKAUDIOFILE"] = self.audio_out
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
        self.process = subprocess.Popen([self.executable], cwd=self.work_dir, env=env,
                                        stdout=self.stdout, stderr=self.stderr)
        self.window = self.find_window("^Tolvane$", timeout=30)
        return self.window

    def find_window(self, name_pattern, timeout=30.0):
        """A visible window of this program (found by its process, never by title alone)."""
        return find_window(name_pattern, timeout=timeout, pid=self.process.pid)

    def close(self, timeout=30.0):
        """Closes the main window as its close button does (WM_DELETE_WINDOW) and returns
        the exit status once the program has ended."""
        subprocess.run([helper("close_window"), self.window], check=True)
        status = self.process.wait(timeout)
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
        return "".join(line for line in self.errors().splitlines(True)
                       if not line.startswith(("CRITICAL: You are using the SDL disk",
                                               "CRITICAL:  Writing to file")))

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.root, ignore_errors=True)


def helper(name):
    """A helper program or library that the test build makes beside its tests."""
    directory = os.environ.get("TOLVANE_TEST_HELPERS", "")
    path = os.path.join(directory, name)
    if not directory or not os.path.exists(path):
        raise AssertionError("test helper %s not found (TOLVANE_TEST_HELPERS=%r): build the tests"
                             % (name, directory))
    return path


def read_play_log(path):
    """(wall-clock seconds, path) for each sound the program started, from play_log_shim."""
    if not os.path.exists(path):
        return []
    plays = []
    with open(path) as f:
        for line in f:
            when, _, played = line.rstrip("\n").partition(" ")
            plays.append((float(when), played))
    return plays


def find_window(name_pattern, timeout=30.0, pid=None):
    """The newest visible window whose title matches, of process pid when given."""
    command = ["xdotool", "search", "--onlyvisible"]
    if pid is not None:
        command += ["--pid", str(pid)]
    command += ["--name", name_pattern]
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = subprocess.run(command, capture_output=True, text=True)
        ids = found.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.1)
    raise AssertionError("no window named %r appeared" % name_pattern)


def park_pointer():
    """Moves the pointer to the screen's bottom-right corner, away from every window the
    tests open, so no button is drawn in its hover colour."""
    subprocess.run(["xdotool", "mousemove", "--sync", "1919", "1079"], check=True)


def window_pixels(window):
    """The window's pixels as (width, height, bytes of RGB)."""
    ppm = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], capture_output=True,
                         check=True).stdout
    # Binary PPM: "P6\n<w> <h>\n<max>\n" then RGB bytes.
    parts = ppm.split(maxsplit=3)
    width, height = int(parts[1]), int(parts[2])
    data = ppm[-width * height * 3:]
    return width, height, data


def color_boxes(window, rgb, min_size=10, gap=4):
    """Bounding boxes (x0, y0, x1, y1) of the window's areas painted exactly rgb, top to bottom."""
    width, height, data = window_pixels(window)
    target = bytes(rgb)
    rows = {}
    for y in range(height):
        line = data[y * width * 3:(y + 1) * width * 3]
        xs = [x for x in range(width) if line[x * 3:x * 3 + 3] == target]
        if len(xs) >= min_size:
            rows[y] = (min(xs), max(xs))
    boxes = []
    for y in sorted(rows):
        x0, x1 = rows[y]
        if boxes and y - boxes[-1][3] <= gap and x0 <= boxes[-1][2] and x1 >= boxes[-1][0]:
            b = boxes[-1]
            boxes[-1] = (min(b[0], x0), b[1], max(b[2], x1), y)
        else:
            boxes.append((x0, y, x1, y))
    return [b for b in boxes if b[3] - b[1] >= min_size // 2]


def wait_for_boxes(window, rgb, count=1, min_size=10, timeout=30.0):
    """color_boxes once at least count areas of that colour are drawn, with the pointer
    parked away from them."""
    park_pointer()
    found = []

    def enough():
        found[:] = color_boxes(window, rgb, min_size=min_size)
        return len(found) >= count

    wait_until(enough, timeout=timeout,
               message="fewer than %d areas of colour %r were drawn" % (count, rgb))
    return list(found)


def click(window, box):
    x = (box[0] + box[2]) // 2
    y = (box[1] + box[3]) // 2
    subprocess.run(["xdotool", "mousemove", "--sync", "--window", window, str(x), str(y)],
                   check=True)
    subprocess.run(["xdotool", "click", "1"], check=True)


def keys(window, *names):
    for name in names:
        subprocess.run(["xdotool", "key", "--window", window, name], check=True)


def type_text(window, text):
    subprocess.run(["xdotool", "type", "--window", window, "--delay", "30", text], check=True)


def samples(path, start_byte=0):
    if not os.path.exists(path):
        return ()
    with open(path, "rb") as f:
        f.seek(start_byte - start_byte % 2)
        data = f.read()
    count = len(data) // 2
    return struct.unpack("<%dh" % count, data[:count * 2])


def focus_and_keys(window, *names):
    """Gives the window the keyboard focus and presses keys, as an operator would."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    for name in names:
        subprocess.run(["xdotool", "key", name], check=True)


def focus_and_type(window, text):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def first_loud_sample(path, threshold=1000):
    """Index of the first sample louder than threshold in SDL's disk output, or None."""
    for i, s in enumerate(samples(path)):
        if abs(s) > threshold:
            return i
    return None


def wait_until(condition, timeout=30.0, message="condition not met"):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if condition():
            return
        time.sleep(0.1)
    raise AssertionError(message)
