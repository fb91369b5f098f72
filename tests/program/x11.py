"""The X display the program's windows are on: finding them (by the program's process, never by
title alone), their place, stacking and focus, a close button's message, a pointer's click and a
keyboard's keys (xdotool), a display of a test's own (Xvfb), and a window's icon."""
import contextlib
import os
import shutil
import subprocess
import tempfile
import time

from common import end_process, wait_until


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


def focus_and_keys(window, *names):
    """Gives the window the keyboard focus and presses keys, as an operator would."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    for name in names:
        subprocess.run(["xdotool", "key", name], check=True)


def focus_and_type(window, text):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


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
def private_display(width, height, dpi=96, resources=None):
    """A fresh Xvfb of the given size and dots per inch (96, a desktop's 100 %, unless told)
    for the code inside the block: DISPLAY names it there and is put back afterwards; the
    server is ended on leaving. resources: X resources merged into the display's
    RESOURCE_MANAGER with xrdb, as a desktop sets them ("Xft.dpi: 192")."""
    scratch = tempfile.mkdtemp(prefix="tolvane-xvfb-")
    read_end, write_end = os.pipe()
    with open(os.path.join(scratch, "xvfb.log"), "w") as log:
        # -noreset: the server would otherwise reset when xrdb, its only client, leaves,
        # and the resources with it.
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-dpi", str(dpi), "-nolisten", "tcp", "-noreset"],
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
        if resources:
            subprocess.run(["xrdb", "-merge", "-nocpp"], input=resources, text=True, check=True)
        yield os.environ["DISPLAY"]
    finally:
        if previous is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = previous
        end_process(server)
        shutil.rmtree(scratch, ignore_errors=True)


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
