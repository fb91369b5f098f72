#!/usr/bin/python3
"""How late the real program's bells begin over a long run of one process on a real
PulseAudio server (Debian's default.pa, a null sink as the speaker): between bells, tests
from a row's speaker button, the speaker unplugged (a bell then says it cannot play) and
plugged back, unplugged and plugged back with no bell between, and the server restarted
once. The wall clock runs at its real pace and is set forward before each bell to LEAD
seconds before its minute (clock_step_shim), with a random pause of up to MAX_PAUSE seconds
before that, so that bells meet the output in every state it passes through between sounds.
play_log_shim logs when each sound begins (Mix_PlayMusic) and when the program opened its
file, both on the program's own clock.

Prints the median and the worst case of "begun" (the sound's start after its minute) over
the bells the output could play, the worst five with what came before each, and the same
figures for "opened" (when the program decided to ring). Run on purpose: bench/late-bells."""
import argparse
import calendar
import json
import os
import random
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "program"))

import common  # noqa: E402
import installation  # noqa: E402
import pixels  # noqa: E402
import shims  # noqa: E402
import x11  # noqa: E402
import sound_servers  # noqa: E402

LEAD = 2.5        # seconds before a bell's minute that the clock is set to
MAX_PAUSE = 4.0   # the longest random pause before that
FIRST_BELL = calendar.timegm(time.strptime("2026-03-02 07:00", "%Y-%m-%d %H:%M"))


def minute_of(index):
    return FIRST_BELL + 60 * index


def hh_mm(index):
    return time.strftime("%H:%M", time.gmtime(minute_of(index)))


def settings(count):
    bells = [{"name": "Bell %d" % (i + 1), "time": hh_mm(i), "endTime": hh_mm(i + 1),
              "audioFile": "alert.mp3", "type": "period", "editable": True}
             for i in range(count)]
    return json.dumps({"bells": bells, "school_name": "Tolvane"}, indent=2)


def read_starts(path):
    """(begun, opened, path) for each sound the program started."""
    if not os.path.exists(path):
        return []
    starts = []
    with open(path) as f:
        for line in f:
            begun, opened, played = line.rstrip("\n").split(" ", 2)
            starts.append((float(begun), float(opened), played))
    return starts


class Run:
    def __init__(self, tolvane, bells, seed):
        self.bells = bells
        self.random = random.Random(seed)
        self.server = sound_servers.PulseAudio(stock=True)
        self.speaker = self.server.load_sink("speaker")
        self.app = installation.Installation(tolvane)
        self.clock = os.path.join(self.app.root, "clock-offset")
        self.starts = os.path.join(self.app.root, "starts.log")
        self.app.make_tone("alert.mp3", seconds=1)
        with open(self.app.settings, "w") as f:
            f.write(settings(bells))
        shims.set_clock_offset(self.clock, minute_of(0) - 30 - time.time())
        env = dict(self.server.program_env, TZ="UTC", CLOCK_STEP_FILE=self.clock,
                   PLAY_START_LOG_FILE=self.starts)
        self.window = self.app.start(audio=None, env_extra=env,
                                     preload=[shims.helper("clock_step_shim.so"),
                                              shims.helper("play_log_shim.so")])
        self.speaker_button = pixels.wait_for_boxes(
            self.window, sound_servers.SMALL_BUTTON, count=3, min_size=20)[1]
        x11.click(self.window, pixels.wait_for_boxes(
            self.window, sound_servers.START_GREEN, min_size=40)[0])
        self.results = []  # (index, begun after the minute, opened after it, what came before)

    def unplug(self):
        self.server.unload(self.speaker)
        common.wait_until(lambda: "speaker" not in self.server.sinks(), message="the sink stayed")

    def plug_in(self):
        self.speaker = self.server.load_sink("speaker")

    def restart_server(self):
        self.server.stop_daemon()
        self.server.start()
        self.plug_in()

    def dismiss_errors(self):
        for box in self.app.visible("^Error$"):
            x11.focus_and_keys(box, "Return")
        common.wait_until(lambda: not self.app.visible("^Error$"), message="a box stayed open")

    def test_sound(self):
        """The speaker button of the first row: waits until its sound has begun, or its
        box says it could not."""
        count = len(read_starts(self.starts))
        x11.click(self.window, self.speaker_button)
        common.wait_until(lambda: len(read_starts(self.starts)) > count
                          or self.app.visible("^Error$"), timeout=20,
                          message="the test neither played nor said why")
        self.dismiss_errors()

    def ring(self, index, before):
        count = len(read_starts(self.starts))
        shims.set_clock_offset(self.clock, minute_of(index) - LEAD - time.time())
        common.wait_until(lambda: len(read_starts(self.starts)) > count
                          or self.app.visible("^Error$"), timeout=30,
                          message="bell %d neither rang nor said why" % (index + 1))
        if self.app.visible("^Error$"):
            self.dismiss_errors()
            return False
        begun, opened, _ = read_starts(self.starts)[-1]
        self.results.append((index, begun - minute_of(index), opened - minute_of(index), before))
        return True

    def run(self):
        unplugged_at = self.bells // 3
        replugged_at = unplugged_at + 5
        restart_at = self.bells // 2
        for index in range(self.bells):
            before = []
            time.sleep(self.random.uniform(0, MAX_PAUSE))
            if index == unplugged_at:
                self.unplug()
                assert not self.ring(index, ["unplugged"]), "a bell played on the dummy output"
                self.plug_in()
                continue
            if index == replugged_at:
                self.unplug()
                self.plug_in()
                before.append("unplugged and plugged back")
            if index == restart_at:
                self.restart_server()
                before.append("server restarted")
            if index % 5 == 2 or index % 7 == 3:
                self.test_sound()
                before.append("test")
                time.sleep(self.random.uniform(0, MAX_PAUSE / 2))
            self.ring(index, before or ["nothing"])
            sys.stderr.write("\rbell %d of %d" % (index + 1, self.bells))
        sys.stderr.write("\n")
        status = self.app.quit()  # the bells run: the close button asks first
        assert status == 0, "exit status %r" % status

    def report(self):
        begun = [r[1] for r in self.results]
        opened = [r[2] for r in self.results]
        print("%d bells played of %d (one rang on the dummy output's minute and said so)"
              % (len(self.results), self.bells))
        print("begun after the minute:  median %7.1f ms  worst %7.1f ms"
              % (statistics.median(begun) * 1000, max(begun) * 1000))
        print("opened after the minute: median %7.1f ms  worst %7.1f ms"
              % (statistics.median(opened) * 1000, max(opened) * 1000))
        print("the latest five:")
        for index, b, o, before in sorted(self.results, key=lambda r: -r[1])[:5]:
            print("  bell %3d  begun %7.1f ms  opened %7.1f ms  after: %s"
                  % (index + 1, b * 1000, o * 1000, ", ".join(before)))

    def close(self):
        self.app.cleanup()
        self.server.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tolvane")
    parser.add_argument("--bells", type=int, default=100)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    run = Run(args.tolvane, args.bells, args.seed)
    try:
        run.run()
        run.report()
    finally:
        run.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
