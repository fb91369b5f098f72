"""Sound that comes back: Tolvane plays into a PulseAudio server of the test's own with a
null sink; between two bells the server restarts with a new sink, and the second bell
is heard on the new sink's monitor. With the server gone for good, the third bell says it
could not be played."""
import calendar
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

import harness

START_GREEN = (0x00, 0xD9, 0x8E)
SETTINGS = """{
  "bells": [
    {"name": "First", "time": "07:27", "endTime": "07:28", "audioFile": "alert.mp3",
     "type": "alert", "editable": true},
    {"name": "Second", "time": "07:28", "endTime": "07:29", "audioFile": "alert.mp3",
     "type": "period", "editable": true},
    {"name": "Third", "time": "07:29", "endTime": "07:30", "audioFile": "alert.mp3",
     "type": "period", "editable": true}
  ],
  "school_name": "Tolvane"
}"""


def require(condition, piece):
    if not condition:
        raise AssertionError("%s is needed for this test (scripts/install-deps --test)" % piece)


def offset_to(when):
    """A libfaketime setting that puts the wall clock at `when` (UTC, the program's zone here)."""
    target = calendar.timegm(time.strptime(when, "%Y-%m-%d %H:%M:%S"))
    return "%+ds\n" % int(round(target - time.time()))


class SoundServer:
    """A PulseAudio daemon on a private socket, with nothing loaded but what the test asks."""

    def __init__(self):
        for tool, package in (("pulseaudio", "pulseaudio"), ("pactl", "pulseaudio-utils"),
                              ("parec", "pulseaudio-utils")):
            require(shutil.which(tool), "%s (package %s)" % (tool, package))
        self.root = tempfile.mkdtemp(prefix="tolvane-pulse-")
        self.socket = os.path.join(self.root, "native")
        self.server = "unix:" + self.socket
        home = os.path.join(self.root, "home")
        runtime = os.path.join(self.root, "run")
        for d in (home, runtime):
            os.makedirs(d, mode=0o700)
        self.env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime,
                        XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        PULSE_RUNTIME_PATH=runtime, PULSE_STATE_PATH=os.path.join(home, "state"),
                        PULSE_SERVER=self.server)
        self.daemon = None
        self.start()

    def start(self):
        """Starts the daemon on the private socket; again after stop(), as a restart."""
        self.log = open(os.path.join(self.root, "pulseaudio.log"), "a")
        # -n: no default configuration, so no real sound card, no fallback sink and no idle exit.
        self.daemon = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
             "--use-pid-file=no", "--log-target=stderr",
             "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % self.socket],
            env=self.env, stdout=self.log, stderr=self.log)
        harness.wait_until(lambda: self.pactl("info").returncode == 0,
                           message="the sound server did not start: " + self.log_text())

    def stop(self):
        if self.daemon is not None and self.daemon.poll() is None:
            self.daemon.terminate()
            self.daemon.wait(10)
        if not self.log.closed:
            self.log.close()

    def log_text(self):
        with open(os.path.join(self.root, "pulseaudio.log")) as f:
            return f.read()

    def pactl(self, *words):
        return subprocess.run(["pactl", "-s", self.server] + list(words), env=self.env,
                              capture_output=True, text=True)

    def load_sink(self, name):
        reply = self.pactl("load-module", "module-null-sink", "sink_name=" + name)
        assert reply.returncode == 0, reply.stderr
        return reply.stdout.strip()

    def streams(self):
        return [line for line in self.pactl("list", "short", "sink-inputs").stdout.splitlines() if line]

    def record(self, sink, path):
        out = open(path, "wb")
        process = subprocess.Popen(["parec", "-s", self.server, "-d", sink + ".monitor", "--raw",
                                    "--format=s16le", "--rate=44100", "--channels=2"],
                                   env=self.env, stdout=out)
        out.close()
        return process

    def close(self):
        self.stop()
        shutil.rmtree(self.root, ignore_errors=True)


def peak(path):
    with open(path, "rb") as f:
        data = f.read()
    count = len(data) // 2
    return max((abs(s) for s in struct.unpack("<%dh" % count, data[:count * 2])), default=0)


def stop(process):
    process.terminate()
    process.wait(10)


def main(tolvane):
    sound = SoundServer()
    app = harness.Installation(tolvane)
    clock_file = os.path.join(app.root, "faketime")
    recorders = []
    try:
        app.make_tone("alert.mp3", seconds=1)
        with open(app.settings, "w") as f:
            f.write(SETTINGS)
        sound.load_sink("bells")
        with open(clock_file, "w") as f:
            f.write(offset_to("2026-03-02 07:26:56"))
        window = app.start(faketime_file=clock_file,
                           env_extra={"TZ": "UTC", "SDL_AUDIODRIVER": "pulseaudio",
                                "PULSE_SERVER": sound.server})
        harness.wait_until(lambda: len(sound.streams()) == 1,
                           message="Tolvane opened no stream on the sound server")
        first_take = os.path.join(app.root, "first.raw")
        recorders.append(sound.record("bells", first_take))
        harness.click(window, harness.wait_for_boxes(window, START_GREEN, min_size=40)[0])
        harness.wait_until(lambda: peak(first_take) > 1000, timeout=60,
                           message="the first bell was not heard on the first sink")
        stop(recorders.pop())

        # The sound server restarts, taking the program's stream and connection with it,
        # and comes back with a new sink. (Unloading the only sink instead leaves a server
        # with no sink at all, which Debian's configuration never has, thanks to
        # module-always-sink; SDL 2.26's device watcher crashes on such a server.)
        sound.stop()
        sound.start()
        sound.load_sink("bells_again")
        second_take = os.path.join(app.root, "second.raw")
        recorders.append(sound.record("bells_again", second_take))
        with open(clock_file, "w") as f:
            f.write(offset_to("2026-03-02 07:27:58"))
        harness.wait_until(lambda: peak(second_take) > 1000, timeout=60,
                           message="the second bell was not heard on the new sink")
        errors = subprocess.run(["xdotool", "search", "--all", "--pid", str(app.process.pid),
                                 "--name", "^Error$"], capture_output=True, text=True).stdout
        assert errors.strip() == "", "an error box was shown"
        stop(recorders.pop())

        # No server at all: reopening fails, and the operator is told.
        sound.close()
        with open(clock_file, "w") as f:
            f.write(offset_to("2026-03-02 07:28:58"))
        box = app.find_window("^Error$", timeout=60)
        harness.focus_and_keys(box, "Return")
        harness.wait_until(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--all", "--pid", str(app.process.pid), "--name",
             "^Error$"], capture_output=True).stdout.strip() == b"",
            message="the error box did not close")
        assert app.process.poll() is None, "the program ended"
        harness.close_window(window)
        assert app.process.wait(30) == 0, "exit status %r" % app.process.returncode
        assert app.errors() == "", "standard error: %r" % app.errors()
        return 0
    finally:
        for r in recorders:
            stop(r)
        app.cleanup()
        sound.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
