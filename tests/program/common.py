"""What the whole-program tests share: the colours that find the program's buttons on the screen,
the settings password they set, the day their clocks are set to, waiting for a condition, and
failures gathered so that one run reports them all."""
import calendar
import subprocess
import sys
import time

# The colours the program paints its buttons and fields in (console/tolvane.hpp's palette).
START_GREEN = (0x00, 0xD9, 0x8E)  # START; in the settings window, each row's Save and Add New Bell
STOP_RED = (0xFF, 0x6B, 0x6B)  # STOP; in the settings window, each row's Delete and Close
SMALL_BUTTON = (0x5D, 0x5D, 0x7C)  # the settings button (the topmost), then each row's speaker
CLOCK_GREEN = (0x00, 0xFF, 0x88)  # the clock's digits
RESET_ORANGE = (0xFF, 0xA5, 0x00)  # RESET; the password dialog's "no password" lines
INFO_BLUE = (0x34, 0x98, 0xDB)  # in the settings window, Update Name, then Save All Changes
ROW_ENTRY = (0x4D, 0x4D, 0x6C)  # the settings window's row entries: name, start, end, left to right
ENTRY_ON_PANEL = (0x3D, 0x3D, 0x5C)  # the settings window's school name entry is the topmost

PASSWORD = "Bells & Whistles"  # the settings password the tests set with tolvane-passwd
DAY = "2026-03-02"  # the day the tests' clocks are set to (a Monday)


def epoch(clock_time, seconds=0.0):
    """The wall clock (UTC) at "HH:MM" or "HH:MM:SS" on DAY, plus seconds."""
    form = "%H:%M:%S" if clock_time.count(":") == 2 else "%H:%M"
    return calendar.timegm(time.strptime(DAY + " " + clock_time, "%Y-%m-%d " + form)) + seconds


def offset_to(when):
    """Seconds to add to the real clock to read `when` ("YYYY-MM-DD HH:MM:SS", UTC)."""
    return calendar.timegm(time.strptime(when, "%Y-%m-%d %H:%M:%S")) - time.time()


def wait_until(condition, timeout=30.0, message="condition not met"):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if condition():
            return
        time.sleep(0.1)
    raise AssertionError(message)


def end_process(process):
    """Ends a process the test started: SIGTERM, then SIGKILL after 10 s."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


FAILURES = []


def check(condition, message):
    """Notes a failure and goes on, so that one run shows every case that fails."""
    if not condition:
        FAILURES.append(message)
        print("FAIL: " + message, file=sys.stderr)
    return condition


def require(condition, piece):
    """Stops the test when a package it needs is missing, saying which."""
    if not condition:
        raise AssertionError("%s is needed for this test (scripts/install-deps --test)" % piece)
