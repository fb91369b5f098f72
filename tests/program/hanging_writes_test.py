"""No write of the settings file holds the clock. The real program runs from a folder on a
share whose writes hang (FUSE: creating, writing, syncing and renaming wait while the test
says so; reads answer), its ticks logged by tick_log_shim. START, and then Update Name in
the settings window, are pressed while the writes hang: the clock label shows every second
all the while; after 5 s each says the folder is not answering ("Ringing Will Not Resume",
"Save Error"); once the share answers, "Written After All" says how each write ended, the
file holds both, and no "Missed Bells" box comes. The close button then ends the program
with status 0 and a quiet stderr."""
import json
import os
import subprocess
import sys
import time

import common
import installation
import pixels
import shims
import x11
from common import INFO_BLUE, PASSWORD, START_GREEN

HERE = os.path.dirname(os.path.abspath(__file__))


class HangingShare:
    def __init__(self, root, backing):
        if subprocess.run(["which", "fusermount"], capture_output=True).returncode != 0:
            raise AssertionError("fusermount is needed (packages fuse3, python3-fusepy)")
        self.mountpoint = os.path.join(root, "share")
        os.makedirs(self.mountpoint)
        self.hold = os.path.join(root, "hold-writes")
        self.log = open(os.path.join(root, "share.log"), "w")
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "hanging_share.py"),
                                         backing, self.mountpoint, self.hold],
                                        stdout=self.log, stderr=self.log)
        common.wait_until(lambda: self.process.poll() is not None or
                          os.path.exists(os.path.join(self.mountpoint, "tolvane")),
                          timeout=20, message="the share was not mounted")
        assert self.process.poll() is None, "the share did not start"

    def hang(self):
        open(self.hold, "w").close()

    def answer(self):
        os.remove(self.hold)

    def close(self):
        if os.path.exists(self.hold):
            os.remove(self.hold)
        subprocess.run(["fusermount", "-uz", self.mountpoint], capture_output=True)
        subprocess.run(["umount", "-l", self.mountpoint], capture_output=True)
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


def answer(app, title, timeout=20):
    """Answers the box of that title once it comes; the bell log's own box, written to the
    same folder on the same thread and so held with it, is answered on the way."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if app.visible("^%s$" % title):
            x11.answer_box(app.process.pid, "^%s$" % title, "Return")
            return
        if app.visible("^Bell Log Not Written$"):
            x11.answer_box(app.process.pid, "^Bell Log Not Written$", "Return")
        time.sleep(0.1)
    raise AssertionError("no %s box within %d s" % (title, timeout))


def expect_ticking(tick_log, seconds, what):
    """Each second of the next `seconds` the clock label shows a new second."""
    for _ in range(int(seconds)):
        before = len(shims.read_tick_log(tick_log))
        time.sleep(1.0)
        after = len(shims.read_tick_log(tick_log))
        assert after > before, "%s: the clock showed no new second for a second" % what


def main(tolvane, passwd):
    app = installation.Installation(tolvane)
    share = None
    tick_log = os.path.join(app.root, "ticks.log")
    try:
        app.set_password(passwd, PASSWORD)
        with open(app.settings, "w") as f:
            json.dump({"bells": [], "school_name": "Hill School"}, f, indent=2)
        share = HangingShare(app.root, app.bin_dir)
        app.executable = os.path.join(share.mountpoint, "tolvane")
        settings = os.path.join(app.bin_dir, "bell_settings.json")  # as the disk holds it
        window = app.start(audio="dummy", preload=[shims.helper("tick_log_shim.so")],
                           env_extra={"TICK_LOG_FILE": tick_log})
        time.sleep(1)

        share.hang()
        x11.click(window, pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        expect_ticking(tick_log, 4, "START")
        answer(app, "Ringing Will Not Resume", timeout=10)
        expect_ticking(tick_log, 2, "after START's box")
        share.answer()
        answer(app, "Written After All")

        # While the writes hang, nothing else in that folder answers either (the settings
        # password's file among them): the settings window is opened first.
        settings_window = installation.open_settings(app, window)
        share.hang()
        x11.click(settings_window,
                  pixels.wait_for_boxes(settings_window, INFO_BLUE, min_size=20)[0])  # Update Name
        expect_ticking(tick_log, 4, "Update Name")
        answer(app, "Save Error", timeout=10)
        share.answer()
        answer(app, "Written After All")
        expect_ticking(tick_log, 3, "after the share answered")
        assert not app.visible("^Missed Bells$"), "a Missed Bells box for a hold of our own"
        with open(settings) as f:
            assert json.load(f).get("ringing") is True, "the record was not written"
        status = app.quit()
        assert status == 0, "exit status %r" % status
        assert app.unexpected_errors() == "", "stderr %r" % app.unexpected_errors()
        print("the clock counted every second while START and a save waited for the share")
    finally:
        app.stop()
        if share is not None:
            share.close()
        app.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
