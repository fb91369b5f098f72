"""Drives the real tolvane executable in a real X window for whole-program tests."""
import contextlib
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
        close_window(self.window)
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end when its window was closed")
        self.process = None
        return status

    def quit(self, timeout=30.0):
        """Closes the main window while the bells run: answers the "Quit Tolvane" question
        Yes (alt+y; Return is No) and returns the exit status once the program has ended."""
        close_window(self.window)
        answer_box(self.process.pid, "^Quit Tolvane$", "alt+y")
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end when Quit Tolvane was answered Yes")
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
    """A library that the test build makes beside its tests."""
    directory = os.environ.get("TOLVANE_TEST_HELPERS", "")
    path = os.path.join(directory, name)
    if not directory or not os.path.exists(path):
        raise AssertionError("test helper %s not found (TOLVANE_TEST_HELPERS=%r): build the tests"
                             % (name, directory))
    return path


def set_clock_offset(path, seconds):
    """Sets clock_step_shim's offset (seconds added to the real wall clock), rewriting the
    file in one step so the program never reads half of it."""
    with open(path + ".new", "w") as f:
        f.write("%.6f\n" % seconds)
    os.replace(path + ".new", path)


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


def read_tick_log(path):
    """(wall-clock seconds, text) for each second the clock label showed, from tick_log_shim."""
    if not os.path.exists(path):
        return []
    ticks = []
    with open(path) as f:
        for line in f:
            when, _, shown = line.rstrip("\n").partition(" ")
            ticks.append((float(when), shown))
    return ticks


REFERENCE_BOX = r"""
wm withdraw .
set f [open [lindex $argv 0]]
fconfigure $f -encoding utf-8
set text [read $f]
close $f
after 300 {
    update
    puts "[wm frame .__tk__messagebox] [winfo height .__tk__messagebox.top]"
    flush stdout
    gets stdin
    exit
}
tk_messageBox -icon [lindex $argv 1] -type ok -title [lindex $argv 2] -message $text
"""


def message_box_pixels(icon, title, text):
    """What Tk draws for a message box of this icon, title and text on the current display
    above its button row (where the focus may or may not be drawn): (width, height, the
    rows' RGB bytes). Debian's wish shows such a box for the picture."""
    scratch = tempfile.mkdtemp(prefix="tolvane-box-")
    try:
        script = os.path.join(scratch, "box.tcl")
        message = os.path.join(scratch, "message.txt")
        with open(script, "w") as f:
            f.write(REFERENCE_BOX)
        with open(message, "w", encoding="utf-8") as f:
            f.write(text)
        wish = subprocess.Popen(["wish8.6", script, message, icon, title], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        try:
            words = wish.stdout.readline().split()
            assert len(words) == 2, "wish did not show the reference box"
            return box_top(words[0], int(words[1]))
        finally:
            wish.stdin.close()
            wish.wait(10)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def box_top(window, rows):
    """A box's width, height and the RGB bytes of its first rows."""
    width, height, data = window_pixels(window)
    return width, height, data[:width * min(rows, height) * 3]


def box_shows(box, icon, title, text):
    """Whether the program's box (a window id) is drawn as Tk draws a box of this icon,
    title and text: the same size, and the same pixels above the button."""
    want = message_box_pixels(icon, title, text)
    rows = len(want[2]) // (want[0] * 3)
    seen = []
    try:
        wait_until(lambda: seen.append(box_top(box, rows)) or seen[-1] == want, timeout=5)
    except AssertionError:
        if os.environ.get("TOLVANE_BOX_DUMP"):
            for name, (w, h, data) in (("want", want), ("seen", seen[-1])):
                with open(os.path.join(os.environ["TOLVANE_BOX_DUMP"], name + ".ppm"), "wb") as f:
                    f.write(b"P6\n%d %d\n255\n" % (w, len(data) // (w * 3)) + data)
        return False
    return True


def windows_of(pid, name_pattern, only_visible=True):
    """The ids of process pid's windows whose title matches, now (by the window's
    _NET_WM_PID; xdotool matches any one condition unless told all)."""
    command = ["xdotool", "search"] + (["--onlyvisible"] if only_visible else [])
    command += ["--all", "--pid", str(pid), "--name", name_pattern]
    return subprocess.run(command, capture_output=True, text=True).stdout.split()


def find_window(name_pattern, timeout=30.0, pid=None):
    """The newest visible window whose title matches, of process pid when given (by the
    window's _NET_WM_PID)."""
    command = ["xdotool", "search", "--onlyvisible"]
    if pid is not None:
        # xdotool matches any one condition unless told all.
        command += ["--all", "--pid", str(pid)]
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
    # "mousemove --sync" waits for the pointer to move, which it never does when it is
    # already there (a second park in one test): xdotool then gives up after 15 s.
    width, height = screen_size()
    corner_x, corner_y = str(width - 1), str(height - 1)
    where = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True,
                           text=True, check=True).stdout.split()
    if "X=" + corner_x in where and "Y=" + corner_y in where:
        return
    subprocess.run(["xdotool", "mousemove", "--sync", corner_x, corner_y], check=True)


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


def answer_box(pid, title_pattern, key, timeout=30.0):
    """Waits for process pid's box of that title, presses a key in it (Return, Escape, alt+n)
    and waits for the box to go."""
    box = find_window(title_pattern, timeout=timeout, pid=pid)
    focus_and_keys(box, key)
    wait_until(lambda: box not in windows_of(pid, title_pattern), timeout=timeout,
               message="the box %r stayed open after %s" % (title_pattern, key))


def close_window(window):
    """Asks a window to close as a window manager's close button does: a WM_DELETE_WINDOW
    message from the WM_PROTOCOLS protocol (there is no window manager under Xvfb)."""
    import ctypes

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    assert display, "cannot open the display"
    try:
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(window)
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        assert x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event)), "XSendEvent failed"
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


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
            lines = f.read().splitlines(keepends=True)
        return "".join(l for l in lines if not l.startswith(
            ("CRITICAL: You are using the SDL disk i/o audio driver!", "CRITICAL:  Writing to file")))

    def close(self, timeout=30):
        """Closes the main window as its close button does; returns the exit status."""
        close_window(self.window)
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("the program did not end when its window was closed")

    def quit(self, timeout=30):
        """Closes the main window while the bells run, answering "Quit Tolvane" with Yes;
        returns the exit status."""
        close_window(self.window)
        answer_box(self.process.pid, "^Quit Tolvane$", "alt+y")
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("the program did not end when Quit Tolvane was answered Yes")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def window_icon(window):
    """The window's _NET_WM_ICON as a list of (width, height, ARGB pixels), read with xprop."""
    text = subprocess.run(["xprop", "-id", window, "-notype", "-f", "_NET_WM_ICON", "32c",
                           "_NET_WM_ICON"], capture_output=True, text=True, check=True).stdout
    if "=" not in text:
        return []
    values = [int(v) for v in text.split("=", 1)[1].replace(",", " ").split()]
    icons = []
    while len(values) >= 2:
        width, height = values[0], values[1]
        icons.append((width, height, values[2:2 + width * height]))
        values = values[2 + width * height:]
    return icons


def png_argb(path):
    """A PNG's pixels as ARGB cardinals, as _NET_WM_ICON holds them (decoded by ImageMagick)."""
    rgba = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True,
                          check=True).stdout
    return [(rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]
            for i in range(0, len(rgba), 4)]


def desktop_entry(path):
    """The [Desktop Entry] group's keys, with the key file's string escapes undone."""
    entry = {}
    group = None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                entry[key.strip()] = _unescape_string(value)
    return entry


def _unescape_string(value):
    out, i = [], 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(
                value[i + 1], "\\" + value[i + 1]))
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


def exec_argv(exec_value):
    """The command line an Exec value (string escapes already undone) stands for: words split
    at spaces, double-quoted words unquoted, %% a percent sign. Field codes are refused."""
    words, word, quoted, in_word, i = [], [], False, False, 0
    while i < len(exec_value):
        c = exec_value[i]
        if quoted:
            if c == "\\" and i + 1 < len(exec_value) and exec_value[i + 1] in '"`$\\':
                word.append(exec_value[i + 1])
                i += 1
            elif c == '"':
                quoted = False
            else:
                word.append(c)
        elif c == '"':
            quoted, in_word = True, True
        elif c == " ":
            if in_word:
                words.append("".join(word))
            word, in_word = [], False
        else:
            word.append(c)
            in_word = True
        i += 1
    assert not quoted, "unclosed quote in Exec"
    if in_word:
        words.append("".join(word))
    argv = []
    for w in words:
        assert "%" not in w.replace("%%", ""), "field code in Exec: %r" % w
        argv.append(w.replace("%%", "%"))
    return argv


def screen_size():
    """The current display's (width, height) in pixels."""
    out = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True,
                         check=True).stdout.split()
    return int(out[0]), int(out[1])


def root_property(name):
    """A property of the root window as xprop prints it ("0, 0, 1280, 720", "window id #
    0x20020b"), or None when the root has none."""
    out = subprocess.run(["xprop", "-root", "-notype", name], capture_output=True,
                         text=True).stdout.strip()
    if not out.startswith(name) or "not found" in out or "no such atom" in out:
        return None
    rest = out[len(name):].lstrip()
    return rest[1:].strip() if rest[:1] in ("=", ":") else rest


def on_top(window):
    """Whether the window manager stacks this window above every other window it manages
    (_NET_CLIENT_LIST_STACKING, bottom to top); True on a display without a manager."""
    stacking = root_property("_NET_CLIENT_LIST_STACKING")
    if stacking is None:
        return True
    ids = [int(word.strip(","), 16) for word in stacking.split() if word.startswith("0x")]
    return bool(ids) and ids[-1] == int(window)


def work_area():
    """(x, y, width, height) of the window manager's _NET_WORKAREA for the first desktop,
    or the whole screen when no window manager sets it."""
    value = root_property("_NET_WORKAREA")
    if value:
        numbers = [int(v) for v in value.replace(",", " ").split()]
        if len(numbers) >= 4:
            return tuple(numbers[:4])
    width, height = screen_size()
    return (0, 0, width, height)


def frame_geometry(window):
    """(x, y, width, height) of a window on the screen, its manager's frame included when
    it has one (the outermost window that holds it); without a manager, the window itself."""
    return client_geometry(ancestors(window)[-1])


def client_geometry(window):
    """(x, y, width, height) of the window's own area on the screen, without any frame."""
    out = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True,
                         check=True).stdout
    return _xwininfo_box(out)


def _xwininfo_box(out):
    fields = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        fields[key] = value.strip()
    return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
            int(fields["Width"]), int(fields["Height"]))


def focused_window():
    """The window that has the keyboard focus (xdotool getwindowfocus), as a number."""
    try:
        out = subprocess.run(["xdotool", "getwindowfocus", "-f"], capture_output=True, text=True,
                             timeout=10)
        return int(out.stdout.strip())
    except (ValueError, subprocess.TimeoutExpired):
        return None


def ancestors(window):
    """The window and the windows that hold it, up to (not including) the root."""
    chain = [int(window)]
    for _ in range(32):  # X trees of real programs are far shallower
        try:
            out = subprocess.run(["xwininfo", "-children", "-id", str(chain[-1])],
                                 capture_output=True, text=True, timeout=10).stdout
        except subprocess.TimeoutExpired:
            break
        parent = root = None
        for line in out.splitlines():
            words = line.split()
            if line.strip().startswith("Root window id:"):
                root = int(words[3], 16)
            elif line.strip().startswith("Parent window id:"):
                parent = int(words[3], 16)
        if parent is None or parent == root or parent == 0:
            break
        chain.append(parent)
    return chain


def window_holds_focus(window):
    """Whether the keyboard focus is on window or on one of the windows inside it (a Tk
    top-level gives the focus to its widgets' windows)."""
    focus = focused_window()
    return focus is not None and focus > 1 and int(window) in ancestors(focus)


@contextlib.contextmanager
def private_display(width, height):
    """A fresh Xvfb of the given size for the code inside the block: DISPLAY names it there
    and is put back afterwards; the server is ended on leaving."""
    scratch = tempfile.mkdtemp(prefix="tolvane-xvfb-")
    read_end, write_end = os.pipe()
    with open(os.path.join(scratch, "xvfb.log"), "w") as log:
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=log)
    os.close(write_end)
    previous = os.environ.get("DISPLAY")
    try:
        number = b""
        with os.fdopen(read_end, "rb") as announced:
            while not number.endswith(b"\n"):
                chunk = announced.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip().isdigit():
            with open(os.path.join(scratch, "xvfb.log")) as log:
                raise AssertionError("Xvfb did not start: " + log.read())
        os.environ["DISPLAY"] = ":" + number.decode().strip()
        yield os.environ["DISPLAY"]
    finally:
        if previous is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = previous
        _end(server)
        shutil.rmtree(scratch, ignore_errors=True)


OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <margins><top>{top}</top><bottom>{bottom}</bottom><left>{left}</left><right>{right}</right></margins>
  <desktops><number>1</number></desktops>
  <theme><name>Clearlooks</name></theme>
  <keyboard/>
  <mouse>
    <context name="Client">{focus_on_press}</context>
    <context name="Titlebar">{focus_on_press}</context>
  </mouse>
  <menu><file>{menu}</file></menu>
</openbox_config>
"""
# A press anywhere on a window focuses and raises it, as in Debian's stock configuration.
OPENBOX_FOCUS_ON_PRESS = ('<mousebind button="Left" action="Press">'
                          '<action name="Focus"/><action name="Raise"/></mousebind>')
OPENBOX_MENU = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_menu xmlns="http://openbox.org/3.4/menu">
  <menu id="root-menu" label="Openbox"/>
</openbox_menu>
"""


@contextlib.contextmanager
def window_manager(margins=(0, 0, 0, 0)):
    """Debian's openbox managing the current display for the code inside the block, with a
    private configuration (no user files, no key bindings, one desktop, click to focus). margins (top,
    bottom, left, right) are kept free of windows, as panels would, and so shrink the work
    area (_NET_WORKAREA). Returns once openbox manages windows; ended on leaving."""
    scratch = tempfile.mkdtemp(prefix="tolvane-openbox-")
    config = os.path.join(scratch, "rc.xml")
    top, bottom, left, right = margins
    menu = os.path.join(scratch, "menu.xml")
    with open(menu, "w") as f:
        f.write(OPENBOX_MENU)
    with open(config, "w") as f:
        f.write(OPENBOX_CONFIG.format(top=top, bottom=bottom, left=left, right=right,
                                      menu=menu, focus_on_press=OPENBOX_FOCUS_ON_PRESS))
    env = dict(os.environ)
    # Its own configuration folders: nothing of the user's is read, nothing written there.
    for name in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"):
        env[name] = os.path.join(scratch, name.lower())
        os.makedirs(env[name])
    env.pop("SESSION_MANAGER", None)
    log = open(os.path.join(scratch, "openbox.log"), "w")
    manager = subprocess.Popen(["openbox", "--sm-disable", "--config-file", config], env=env,
                               stdout=log, stderr=subprocess.STDOUT)
    try:
        def managing():
            if manager.poll() is not None:
                with open(os.path.join(scratch, "openbox.log")) as f:
                    raise AssertionError("openbox ended at start: " + f.read())
            check = root_property("_NET_SUPPORTING_WM_CHECK")
            return bool(check and "window id" in check and root_property("_NET_WORKAREA"))
        wait_until(managing, timeout=30, message="openbox did not start managing windows")
        if any(margins):
            expected = (left, top)
            wait_until(lambda: work_area()[:2] == expected, timeout=30,
                       message="openbox did not take its margins from its configuration")
        manager.log_path = os.path.join(scratch, "openbox.log")
        yield manager
    finally:
        _end(manager)
        log.close()
        # openbox leaves its root properties behind; later code on this display must not
        # take them for a running manager's.
        for name in ("_NET_WORKAREA", "_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW"):
            subprocess.run(["xprop", "-root", "-remove", name], capture_output=True)
        shutil.rmtree(scratch, ignore_errors=True)


def _end(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
