"""The test wrapper itself: a command gets no session bus and a 96-dpi screen (another when
asked), and a command that leaves a process it started running fails, with the process named
and ended. The program started on the wrapper's display and ended by SIGTERM leaves nothing
behind (a session bus that SDL had dbus-launch start would be left).

Usage: with_display_test.py WITH_DISPLAY TOLVANE"""
import os
import subprocess
import sys
import tempfile
import time


def run(wrapper, script, *args, timeout=120):
    return subprocess.run([wrapper, "sh", "-c", script, "sh"] + list(args), capture_output=True,
                          text=True, timeout=timeout)


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def main(wrapper, tolvane):
    done = run(wrapper, 'test "$DBUS_SESSION_BUS_ADDRESS" = disabled: && test -n "$DISPLAY"')
    assert done.returncode == 0, "no bus and a display: %r" % (done,)
    assert run(wrapper, "exit 3").returncode == 3, "the command's own status is kept"

    # The screen is a desktop's 100 %, 96 dpi, unless the test asks for another.
    for asked, dpi in ((None, "96x96"), ("144", "144x144")):
        env = dict(os.environ)
        env.pop("TOLVANE_TEST_DPI", None)
        if asked:
            env["TOLVANE_TEST_DPI"] = asked
        done = subprocess.run([wrapper, "xdpyinfo"], capture_output=True, text=True, timeout=120,
                              env=env)
        assert ("resolution:    %s dots per inch" % dpi) in done.stdout, (asked, done.stdout[-500:])

    # A process orphaned by the command (started in a session of its own, as a daemon does).
    with tempfile.TemporaryDirectory() as scratch:
        pid_file = os.path.join(scratch, "pid")
        done = run(wrapper, "setsid sh -c 'echo $$ > %s; exec sleep 300' </dev/null >/dev/null 2>&1 &"
                            " while [ ! -s %s ]; do sleep 0.01; done" % (pid_file, pid_file))
        with open(pid_file) as f:
            left = int(f.read())
        assert done.returncode == 1, "a leftover fails the test: %r" % (done,)
        assert "left 1 process" in done.stderr and "sleep 300" in done.stderr, done.stderr
        deadline = time.time() + 10
        while alive(left) and time.time() < deadline:
            time.sleep(0.05)
        assert not alive(left), "the leftover was not ended"

    # The program itself, with the audio driver that talks to no sound server.
    done = run(wrapper, 'SDL_AUDIODRIVER=dummy "$1" >/dev/null 2>&1 & p=$!;'
                        ' timeout 60 xdotool search --sync --onlyvisible --all --pid $p --name "^Tolvane$"'
                        ' >/dev/null; kill -TERM $p; wait $p', tolvane)
    assert done.returncode == 0, "the program, ended by SIGTERM: %r" % (done,)
    assert "run-reaped" not in done.stderr, done.stderr
    print("no bus; 96 dpi unless asked; leftovers named, ended and failed; the program leaves "
          "nothing behind")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
