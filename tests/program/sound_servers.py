"""Sound servers of the test's own for whole-program tests, each in a private runtime folder:
PulseAudio bare (a private socket and nothing loaded) or with Debian's default.pa; PipeWire
with WirePlumber and pipewire-pulse's stock configuration on a private session bus; and a
process that listens on a server's socket and never answers. Every one is ended by close(),
its whole process group, even when the test fails."""
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

import common
import installation
import pixels
import x11
from common import SMALL_BUTTON, START_GREEN


def require(tool, package):
    if not shutil.which(tool):
        raise AssertionError("%s (package %s) is needed for this test (scripts/install-deps --test)"
                             % (tool, package))


def peak(path):
    """The loudest sample of a raw s16le recording, 0 when there is none yet."""
    if not os.path.exists(path):
        return 0
    with open(path, "rb") as f:
        data = f.read()
    count = len(data) // 2
    return max((abs(s) for s in struct.unpack("<%dh" % count, data[:count * 2])), default=0)


def end(process, timeout=10):
    """Ends a process started in a session of its own, and whatever it started there."""
    if process is None or process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
        os.killpg(process.pid, signal.SIGCONT)  # a stopped process takes its SIGTERM once continued
    except ProcessLookupError:
        return
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


class Server:
    """What every server here shares: its folder, its environment and its processes."""

    name = "sound server"

    def __init__(self):
        require("pactl", "pulseaudio-utils")
        require("parec", "pulseaudio-utils")
        self.root = tempfile.mkdtemp(prefix="tolvane-sound-")
        self.home = os.path.join(self.root, "home")
        self.runtime = os.path.join(self.root, "run")
        for d in (self.home, self.runtime):
            os.makedirs(d, mode=0o700)
        # The program gets these too: it finds the server as any client would.
        self.program_env = {"HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
                            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                            "XDG_STATE_HOME": os.path.join(self.home, "state"),
                            "PULSE_SERVER": None, "PULSE_RUNTIME_PATH": None}
        self.processes = []
        self.recorders = []
        # A session bus of its own for the servers, the recorder and the program: without
        # one, a client on the display autolaunches a bus that outlives the test.
        require("dbus-daemon", "dbus")
        bus = os.path.join(self.root, "bus")
        self.spawn(["dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus],
                   "dbus.log")
        common.wait_until(lambda: os.path.exists(bus), message="no session bus")
        self.program_env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + bus

    @property
    def env(self):
        env = dict(os.environ)
        for key, value in self.program_env.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def spawn(self, argv, log_name):
        log = open(os.path.join(self.root, log_name), "a")
        process = subprocess.Popen(argv, env=self.env, stdout=log, stderr=log,
                                   start_new_session=True)
        log.close()
        self.processes.append(process)
        return process

    def log_text(self):
        texts = []
        for name in sorted(os.listdir(self.root)):
            if name.endswith(".log"):
                with open(os.path.join(self.root, name), errors="replace") as f:
                    texts.append("%s:\n%s" % (name, f.read()[-3000:]))
        return "\n".join(texts)

    def pactl(self, *words):
        return subprocess.run(["pactl"] + list(words), env=self.env, capture_output=True,
                              text=True, timeout=30)

    def wait_until_up(self):
        common.wait_until(lambda: self.pactl("info").returncode == 0, timeout=30,
                          message="the %s did not start: %s" % (self.name, self.log_text()))

    def load_sink(self, name):
        reply = self.pactl("load-module", "module-null-sink", "sink_name=" + name)
        assert reply.returncode == 0, reply.stderr
        common.wait_until(lambda: self.default_sink() == name,
                          message="%s did not become the default sink" % name)
        return reply.stdout.strip()

    def unload(self, module):
        reply = self.pactl("unload-module", module)
        assert reply.returncode == 0, reply.stderr

    def default_sink(self):
        return self.pactl("get-default-sink").stdout.strip()

    def sinks(self):
        return [line.split("\t")[1] for line in
                self.pactl("list", "short", "sinks").stdout.splitlines() if "\t" in line]

    def record(self, sink):
        """Starts recording the sink's monitor; returns the file it fills."""
        path = os.path.join(self.root, "%s-%d.raw" % (sink, len(self.recorders)))
        with open(path, "wb") as out:
            self.recorders.append(subprocess.Popen(
                ["parec", "-d", sink + ".monitor", "--raw", "--format=s16le", "--rate=44100",
                 "--channels=2"], env=self.env, stdout=out, start_new_session=True))
        return path

    def stop(self):
        for process in reversed(self.recorders + self.processes):
            end(process)
        self.recorders, self.processes = [], []

    def close(self):
        self.stop()
        shutil.rmtree(self.root, ignore_errors=True)


class PulseAudio(Server):
    """PulseAudio 16. Bare: -n with only a private socket, so no sink at all and no fallback
    (a configuration without module-always-sink). Stock: Debian's default.pa, less the
    modules that look for this machine's own devices."""

    def __init__(self, stock=False, shared_memory=True):
        super().__init__()
        require("pulseaudio", "pulseaudio")
        self.stock = stock
        self.shared_memory = shared_memory
        self.name = "PulseAudio (%s)" % ("Debian's default.pa" if stock else "no configuration")
        self.program_env["PULSE_STATE_PATH"] = os.path.join(self.home, "pulse-state")
        if stock:
            detection = re.compile(
                r"^load-module module-(udev-detect|detect|bluetooth-discover|jackdbus-detect)\b")
            with open("/etc/pulse/default.pa") as f:
                lines = ["#" + l if detection.match(l) else l for l in f.read().splitlines(True)]
            self.config = os.path.join(self.root, "default.pa")
            with open(self.config, "w") as f:
                f.writelines(lines)
        else:
            self.socket = os.path.join(self.root, "native")
            self.program_env["PULSE_SERVER"] = "unix:" + self.socket
        self.start()

    def start(self):
        """Starts the daemon; again after stop(), as a restart."""
        argv = ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                "--log-target=stderr"]
        if not self.shared_memory:
            argv += ["--disable-shm=yes"]  # plain bytes on the socket, which a relay can pass
        if self.stock:
            argv += ["-F", self.config]
        else:
            argv += ["--disallow-exit", "-L",
                     "module-native-protocol-unix socket=%s auth-anonymous=1" % self.socket]
        self.daemon = self.spawn(argv, "pulseaudio.log")
        self.wait_until_up()

    def stop_daemon(self):
        """Ends the daemon alone, as a crash or a restart would; recordings end with it."""
        for process in self.recorders + [self.daemon]:
            end(process)
        self.processes.remove(self.daemon)
        self.recorders = []


class PipeWire(Server):
    """PipeWire 0.3 with WirePlumber (its device monitors off, so this machine's own devices
    stay out) and pipewire-pulse as configured by Debian, whose module-always-sink keeps a
    dummy output; with fallback=False that module is unloaded before the test begins."""

    def __init__(self, fallback=True):
        super().__init__()
        for tool, package in (("pipewire", "pipewire"),
                              ("pipewire-pulse", "pipewire-pulse"),
                              ("wireplumber", "wireplumber")):
            require(tool, package)
        self.name = "PipeWire" + ("" if fallback else " without its dummy output")
        config = os.path.join(self.home, ".config", "wireplumber")
        for folder, text in (("main.lua.d", "alsa_monitor.enabled = false\n"
                                            "v4l2_monitor.enabled = false\n"
                                            "libcamera_monitor.enabled = false\n"),
                             ("bluetooth.lua.d", "bluez_monitor.enabled = false\n")):
            os.makedirs(os.path.join(config, folder))
            with open(os.path.join(config, folder, "51-no-devices.lua"), "w") as f:
                f.write(text)
        self.spawn(["pipewire"], "pipewire.log")
        common.wait_until(lambda: os.path.exists(os.path.join(self.runtime, "pipewire-0")),
                          message="pipewire did not start: " + self.log_text())
        self.spawn(["wireplumber"], "wireplumber.log")
        # pipewire-pulse makes its socket folder after looking for it, and fails when a
        # client asking for the server made the folder in between: made here first.
        os.makedirs(os.path.join(self.runtime, "pulse"), mode=0o700, exist_ok=True)
        self.spawn(["pipewire-pulse"], "pipewire-pulse.log")
        self.wait_until_up()
        common.wait_until(lambda: self.default_sink() == "auto_null",
                          message="pipewire-pulse kept no dummy output: " + self.log_text())
        if not fallback:
            self.unload("module-always-sink")
            common.wait_until(lambda: self.sinks() == [], message="the dummy output stayed")


class Unanswering(Server):
    """A process that listens on a sound server's socket and never reads or writes: a
    connection is accepted (by the kernel) and then nothing is said."""

    name = "silent listener"

    def __init__(self):
        super().__init__()
        self.socket = os.path.join(self.runtime, "native")
        self.program_env["PULSE_SERVER"] = "unix:" + self.socket
        code = ("import socket, sys, time\n"
                "s = socket.socket(socket.AF_UNIX)\n"
                "s.bind(sys.argv[1])\n"
                "s.listen(64)\n"
                "while True: time.sleep(60)\n")
        self.spawn([sys.executable, "-c", code, self.socket], "listener.log")
        common.wait_until(lambda: self._accepts(), message="the listener did not start")

    def _accepts(self):
        probe = socket.socket(socket.AF_UNIX)
        try:
            probe.connect(self.socket)
            return True
        except OSError:
            return False
        finally:
            probe.close()


# A day of three bells a minute apart, each playing alert.mp3.
RUNNING_GREEN = (0x00, 0xFF, 0x88)  # the status line while the bells run, or a bell was heard
WARNING_ORANGE = (0xFF, 0xA5, 0x00)  # running, with no sound output
DANGER_RED = (0xFF, 0x6B, 0x6B)  # stopped, or a bell not heard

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


def offset_to(when):
    """A libfaketime setting that puts the wall clock at `when` (UTC, the program's zone here)."""
    import calendar
    target = calendar.timegm(time.strptime(when, "%Y-%m-%d %H:%M:%S"))
    return "%+ds\n" % int(round(target - time.time()))


def set_clock(path, when):
    with open(path + ".new", "w") as f:
        f.write(offset_to(when))
    os.replace(path + ".new", path)


def visible(app, title):
    return app.visible("^%s$" % title)


def dismiss(app, title, timeout=30):
    """Waits for the program's box of that title and answers it with Return."""
    box = app.find_window("^%s$" % title, timeout=timeout)
    x11.focus_and_keys(box, "Return")
    common.wait_until(lambda: not visible(app, title), message="the %s box did not close" % title)


def assert_alive(app, when):
    status = app.process.poll()
    assert status is None, "the program ended (status %r) %s" % (status, when)


class Console:
    """The program's window in these tests: started with SDL choosing its own audio back end
    and the clock read from a file the test rewrites."""

    def __init__(self, tolvane, server, start_at="2026-03-02 07:20:00", sdl_driver=None):
        self.server = server
        self.running = False
        self.app = installation.Installation(tolvane)
        self.clock = os.path.join(self.app.root, "faketime")
        self.app.make_tone("alert.mp3", seconds=2)
        with open(self.app.settings, "w") as f:
            f.write(SETTINGS)
        set_clock(self.clock, start_at)
        env = dict(server.program_env, TZ="UTC")
        try:
            self.window = self.app.start(faketime_file=self.clock, env_extra=env, audio=sdl_driver)
            assert_alive(self.app, "at start")
        except BaseException:
            self.app.cleanup()  # a program that never showed its window is ended too
            raise

    def press_start(self):
        x11.click(self.window, pixels.wait_for_boxes(self.window, START_GREEN, min_size=40)[0])
        self.running = True

    def press_speaker(self):
        """The first row's speaker button."""
        buttons = pixels.wait_for_boxes(self.window, SMALL_BUTTON, count=4, min_size=20)
        x11.click(self.window, buttons[1])

    def speaker_heard_on(self, sink):
        """Presses the speaker button while the sink's monitor is recorded: the test is heard."""
        take = self.server.record(sink)
        common.wait_until(
            lambda: self.server.pactl("list", "short", "source-outputs").stdout.strip(),
            message="the recorder did not connect")
        self.press_speaker()
        common.wait_until(lambda: peak(take) > 1000 or visible(self.app, "Error"), timeout=30,
                          message="the test sound was not heard on %s" % sink)
        assert not visible(self.app, "Error"), "an error box instead of the sound on %s" % sink
        x11.close_window(self.app.find_window("^Playing Audio$"))
        end(self.server.recorders.pop())

    def speaker_says_it_cannot_play(self):
        self.press_speaker()
        dismiss(self.app, "Error")
        assert not visible(self.app, "Playing Audio"), "the test said it was playing"
        assert_alive(self.app, "after the speaker button")

    def bell_says_it_cannot_play(self, minute="07:26"):
        set_clock(self.clock, "2026-03-02 %s:58" % minute)
        dismiss(self.app, "Error")
        assert_alive(self.app, "after the bell")

    def close(self):
        """Closes the window as its close button does, answering Yes to "Quit Tolvane" when
        the bells run: a clean exit, nothing on stderr."""
        x11.close_window(self.window)
        if self.running:
            x11.answer_box(self.app.process.pid, "^Quit Tolvane$", "alt+y")
        status = self.app.process.wait(30)
        assert status == 0, "exit status %r" % status
        assert self.app.errors() == "", "standard error: %r" % self.app.errors()

    def cleanup(self):
        self.app.cleanup()


def speaker_unplugged_and_back(tolvane, server, sdl_driver=None):
    """The scenario shared by the servers: started with no speaker (no sink, or only the
    dummy output), START warns that bells will not be heard; the speaker button says it
    cannot play; a speaker plugged in is heard without a restart; unplugged while running,
    the speaker button and the next bell say they cannot play; plugged in again, heard.
    sdl_driver: SDL_AUDIODRIVER, or None for SDL's own choice."""
    console = None
    try:
        console = Console(tolvane, server, sdl_driver=sdl_driver)
        console.press_start()
        dismiss(console.app, "No Sound")
        # The status card says so for as long as it lasts, and not after.
        pixels.wait_for_status(console.window, "System Running: no sound output", WARNING_ORANGE,
                               what="no speaker: ")
        console.speaker_says_it_cannot_play()

        speaker = server.load_sink("speaker")
        console.speaker_heard_on("speaker")
        pixels.wait_for_status(console.window, "System Running", RUNNING_GREEN,
                               what="a speaker plugged in: ")

        server.unload(speaker)
        common.wait_until(lambda: "speaker" not in server.sinks(), message="the sink stayed")
        console.speaker_says_it_cannot_play()
        console.bell_says_it_cannot_play()
        pixels.wait_for_status(console.window, "\U0001F507 First: not heard\nNo sound output",
                               DANGER_RED, what="a bell with no speaker: ")

        server.load_sink("speaker_again")
        console.speaker_heard_on("speaker_again")
        pixels.wait_for_status(console.window, "\U0001F507 First: not heard", DANGER_RED,
                               what="the speaker back, the bell still lost: ")
        console.close()
    except AssertionError as e:
        raise AssertionError("%s, SDL_AUDIODRIVER=%s: %s" % (server.name, sdl_driver, e))
    finally:
        if console is not None:
            console.cleanup()
        server.close()


class Relay:
    """A socket in front of a server's: each connection is passed through to the server, until
    hang_after_next(): the next connection is still passed through (the program's question
    to the server), those after it are accepted and never read (as a server that hangs
    just then). release() closes those, as a restart of the hung server would."""

    def __init__(self, server_socket, path):
        import selectors
        import threading
        self.server_socket = server_socket
        self.path = path
        self.listener = socket.socket(socket.AF_UNIX)
        self.listener.bind(path)
        self.listener.listen(64)
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.listener, selectors.EVENT_READ, None)
        self.lock = threading.Lock()
        self.pass_through = None  # None: every connection; n: n more, then hang
        self.held = []
        self.hung = 0  # connections held since hang_after_next
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def hang_after_next(self):
        with self.lock:
            self.pass_through = 1
            self.hung = 0

    def release(self):
        with self.lock:
            self.pass_through = None
            held, self.held = self.held, []
        for c in held:
            c.close()

    def held_count(self):
        with self.lock:
            return self.hung

    def _run(self):
        import selectors
        while self.running:
            for key, _ in self.selector.select(timeout=0.2):
                if key.data is None:
                    client, _ = self.listener.accept()
                    with self.lock:
                        hang = self.pass_through == 0
                        if self.pass_through:
                            self.pass_through -= 1
                        if hang:
                            self.held.append(client)
                            self.hung += 1
                    if hang:
                        continue
                    upstream = socket.socket(socket.AF_UNIX)
                    try:
                        upstream.connect(self.server_socket)
                    except OSError:
                        client.close()
                        continue
                    self.selector.register(client, selectors.EVENT_READ, upstream)
                    self.selector.register(upstream, selectors.EVENT_READ, client)
                    continue
                source, target = key.fileobj, key.data
                try:
                    data = source.recv(65536)
                    if data:
                        target.sendall(data)
                        continue
                except OSError:
                    pass
                for s in (source, target):
                    try:
                        self.selector.unregister(s)
                    except (KeyError, ValueError):
                        pass
                    s.close()

    def close(self):
        self.running = False
        self.thread.join(5)
        self.release()
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()
        self.selector.close()
