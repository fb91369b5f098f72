"""What the real program starts ends with it. With no session bus to be found (the address
unset, empty, or asking for one to be autolaunched), the sound library's start would have
libdbus run dbus-launch, which leaves a dbus-daemon behind; both kept the audio thread's mask,
every signal blocked, and so ignored SIGTERM. Killed with SIGKILL while running, the program
leaves no process it started, and none of them had SIGTERM blocked."""
import os
import shutil
import signal
import sys
import tempfile
import time
import uuid

import common
import installation

SIGTERM_BIT = 1 << (signal.SIGTERM - 1)


def marked(token):
    """Process ids whose environment holds the token: the program and whatever it started,
    however far they were reparented."""
    pids = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                if token.encode() in f.read().split(b"\0"):
                    pids.append(int(name))
        except OSError:
            pass
    return pids


def describe(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "(gone)"


def blocked(pid):
    """The process's blocked signals (SigBlk), or 0 once it has gone."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("SigBlk:"):
                    return int(line.split()[1], 16)
    except OSError:
        pass
    return 0


def case(tolvane, label, address):
    app = installation.Installation(tolvane)
    home = tempfile.mkdtemp(prefix="tolvane-home-")  # dbus-launch keeps its address files there
    token = "TOLVANE_BUS_TEST=" + uuid.uuid4().hex
    key, value = token.split("=", 1)
    left = []
    try:
        app.start(env_extra={"DBUS_SESSION_BUS_ADDRESS": address, "XDG_RUNTIME_DIR": None,
                             "HOME": home, key: value})
        # The sound output is open (SDL's disk driver made its file): the bus was asked for.
        common.wait_until(lambda: os.path.exists(app.audio_out), message="no audio output")
        time.sleep(2)
        started = [pid for pid in marked(token) if pid != app.process.pid]
        deaf = ["%d %s" % (pid, describe(pid)) for pid in marked(token) if blocked(pid) & SIGTERM_BIT]
        app.process.kill()
        app.process.wait()
        app.process = None
        time.sleep(1)
        left = marked(token)
        assert not deaf, "%s: started with SIGTERM blocked: %s" % (label, deaf)
        assert not left, "%s: left running after SIGKILL: %s" % (
            label, ["%d %s" % (pid, describe(pid)) for pid in left])
        assert not started, "%s: started %s" % (label, [describe(pid) for pid in started])
        print("%s: nothing started, nothing left" % label)
    finally:
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        app.cleanup()
        shutil.rmtree(home, ignore_errors=True)


def main(tolvane):
    for label, address in (("no address", None), ("an empty address", ""),
                           ("autolaunch asked for", "autolaunch:")):
        case(tolvane, label, address)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
