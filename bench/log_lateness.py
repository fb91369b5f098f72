#!/usr/bin/python3
"""The clock tick's lateness with and without a bell-log write each second, on a folder
that answers at once and on a slow one (bench/slow_share.py: every call that changes a
file answers after DELAY seconds, as a busy network share does).

The writer alone: build/bench/tolvane-log-bench runs the program's event loop and tick
with the bell log's writer thread, and prints for each folder the tick alone, the tick with
a log line appended each second through the writer, and the same append done on the
loop's thread (what the writer keeps from the clock).

With --program, the real program as well: build/tolvane installed in each folder, its
bells ringing (a bell a minute) for SECONDS seconds, each second its clock label showed
logged by tick_log_shim; printed: the ticks' lateness after their second and the seconds
never shown. The program writes its bell log (a line each START and bell) and the record of
its run (once a minute) into the folder; where it wrote no log, the script says so.

Usage (through bench/log-lateness): log_lateness.py BUILD_DIR [--seconds N] [--delay S] [--program]"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "program"))

import shims  # noqa: E402

# The tick is armed for this long after each whole second (schedule::kTickAfterSecondMs).
TICK_AFTER_SECOND_MS = 5


class SlowShare:
    """bench/slow_share.py mounted over a backing folder of its own; unmounted in close()."""

    def __init__(self, root, delay):
        self.backing = os.path.join(root, "backing")
        self.path = os.path.join(root, "share")
        os.makedirs(self.backing)
        os.makedirs(self.path)
        self.log = open(os.path.join(root, "share.log"), "w")
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "slow_share.py"), self.backing, self.path, str(delay)],
            stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + 20
        while not os.path.ismount(self.path):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise SystemExit("the slow share did not mount (packages fuse3, python3-fusepy): "
                                 + open(self.log.name).read())
            time.sleep(0.05)

    def close(self):
        subprocess.run(["fusermount", "-u", self.path], capture_output=True)
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            subprocess.run(["fusermount", "-uz", self.path], capture_output=True)
            self.process.kill()
            self.process.wait()
        self.log.close()


def writer_alone(build, folder, seconds):
    bench = os.path.join(build, "bench", "tolvane-log-bench")
    subprocess.run([bench, folder, str(seconds)], check=True)


def settings(first_minute, count):
    bells = []
    for i in range(count):
        t = time.localtime(first_minute + 60 * i)
        end = time.localtime(first_minute + 60 * (i + 1))
        bells.append({"name": "Bell %d" % (i + 1), "time": time.strftime("%H:%M", t),
                      "endTime": time.strftime("%H:%M", end), "audioFile": "alert.mp3",
                      "type": "period", "editable": True})
    return json.dumps({"bells": bells, "school_name": "Tolvane", "ringing": True}, indent=2)


def program(build, folder, backing, seconds):
    """Runs the program installed in folder (written through backing, the folder's own
    files, so that the copy is not slowed) with its bells ringing; returns its figures."""
    shutil.copy2(os.path.join(build, "tolvane"), os.path.join(backing, "tolvane"))
    first = (int(time.time()) // 60 + 1) * 60
    with open(os.path.join(backing, "bell_settings.json"), "w") as f:
        f.write(settings(first, seconds // 60 + 2))
    ticks = os.path.join(tempfile.mkdtemp(prefix="tolvane-ticks-"), "ticks.log")
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", TICK_LOG_FILE=ticks,
               LD_PRELOAD=shims.helper("tick_log_shim.so"))
    process = subprocess.Popen([os.path.join(folder, "tolvane")], cwd=os.path.join(SOURCE, "media"),
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds + 3)
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    lines = shims.read_tick_log(ticks)[3:]  # past the start
    late, shown = [], []
    for when, text in lines:
        # The wall-clock second the label shows, on the day it was shown.
        day = time.strftime("%Y-%m-%d", time.localtime(when))
        second = time.mktime(time.strptime(day + " " + text, "%Y-%m-%d %H:%M:%S"))
        late.append((when - second) * 1000.0 - TICK_AFTER_SECOND_MS)
        shown.append(int(second))
    not_shown = sum(b - a - 1 for a, b in zip(shown, shown[1:]) if b > a + 1)
    logged = os.path.exists(os.path.join(backing, "bell_log.txt"))
    return late, not_shown, logged


def summary(label, late, not_shown):
    if not late:
        return "%-12s no ticks seen" % label
    ordered = sorted(late)
    p99 = ordered[min(len(ordered) - 1, int(0.99 * (len(ordered) - 1) + 0.5))]
    return ("%-12s ticks %4d  seconds not shown %3d  late ms: median %7.1f  p99 %7.1f  worst %7.1f"
            % (label, len(late), not_shown, statistics.median(late), p99, ordered[-1]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--delay", type=float, default=2.0)
    parser.add_argument("--program", action="store_true")
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix="tolvane-log-bench-")
    os.chmod(root, 0o755)
    fast = os.path.join(root, "fast")
    os.makedirs(fast)
    share = SlowShare(root, args.delay)
    try:
        print("== a folder that answers at once")
        sys.stdout.flush()
        writer_alone(args.build, fast, args.seconds)
        print("== a slow folder: each change answers after %.1f s" % args.delay)
        sys.stdout.flush()
        writer_alone(args.build, share.path, args.seconds)
        if args.program:
            print("== the program, its bells ringing, %d s" % args.seconds)
            for label, folder, backing in (("fast folder", os.path.join(root, "prog-fast"), None),
                                           ("slow folder", share.path, share.backing)):
                if backing is None:
                    os.makedirs(folder)
                    backing = folder
                else:
                    for name in os.listdir(backing):
                        path = os.path.join(backing, name)
                        shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
                late, not_shown, logged = program(args.build, folder, backing, args.seconds)
                print(summary(label, late, not_shown))
                if not logged:
                    print("             the program wrote no bell log, so this is the tick alone")
    finally:
        share.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
