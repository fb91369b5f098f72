"""The libraries the test build makes beside its tests, preloaded into the program: the clock
stepped as the kernel steps it (clock_step_shim), and the logs of when each sound began
(play_log_shim) and each second the clock label showed (tick_log_shim)."""
import atexit
import os
import shutil
import tempfile


def helper(name):
    """A library that the test build makes beside its tests, as a copy in a folder of this
    test's own that every user may read and whose path has no space: LD_PRELOAD splits its
    list at spaces, and the user nobody cannot enter a build folder inside a private one
    (root's home, a mktemp -d clone)."""
    directory = os.environ.get("TOLVANE_TEST_HELPERS", "")
    path = os.path.join(directory, name)
    if not directory or not os.path.exists(path):
        raise AssertionError("test helper %s not found (TOLVANE_TEST_HELPERS=%r): build the tests"
                             % (name, directory))
    copy = os.path.join(_readable_folder(), name)
    if not os.path.exists(copy):
        shutil.copy2(path, copy + ".new")
        os.chmod(copy + ".new", 0o755)
        os.replace(copy + ".new", copy)
    return copy


_folder = None


def _readable_folder():
    global _folder
    if _folder is None:
        base = tempfile.gettempdir()
        if " " in base:
            base = "/tmp"
        _folder = tempfile.mkdtemp(prefix="tolvane-shims-", dir=base)
        os.chmod(_folder, 0o755)
        atexit.register(shutil.rmtree, _folder, True)
    return _folder


def set_clock_offset(path, seconds):
    """Sets clock_step_shim's offset (seconds added to the real wall clock), rewriting the
    file in one step so the program never reads half of it."""
    with open(path + ".new", "w") as f:
        f.write("%.6f\n" % seconds)
    os.replace(path + ".new", path)


def read_play_log(path):
    """(wall-clock seconds, path) for each sound the program started, from play_log_shim."""
    return _timed_lines(path)


def read_tick_log(path):
    """(wall-clock seconds, text) for each second the clock label showed, from tick_log_shim."""
    return _timed_lines(path)


def _timed_lines(path):
    """(seconds, the rest) for each line "<seconds> <rest>" of a shim's log; none while the
    log has no file yet."""
    if not os.path.exists(path):
        return []
    lines = []
    with open(path) as f:
        for line in f:
            when, _, rest = line.rstrip("\n").partition(" ")
            lines.append((float(when), rest))
    return lines
