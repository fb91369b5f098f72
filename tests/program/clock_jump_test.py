"""A forward jump of the wall clock while the bells run, as a time server's correction, a resume
from sleep or the spring change of the clocks makes it: the real program, its clock stepped the
way the kernel steps it (clock_step_shim), what it plays logged (play_log_shim) and each second
its clock shows (tick_log_shim). Over one bell's minute that bell rings at once, once; over
several the latest rings and the rest are named in one "Missed Bells" box; landing inside a
bell's minute rings it once; landing more than 5 minutes past the last rings nothing and the box
names them all; while stopped nothing rings and nothing is said, nor at START afterwards; in
London the night the clocks go forward, the missing hour is such a jump. Each case is a row."""
import json
import os
import sys
import time

import common
import installation
import pixels
import shims
import x11
from common import START_GREEN, offset_to

DAY = [("First", "07:27"), ("Second", "07:30"), ("Third", "07:33")]
NIGHT = [("Night", "01:30"), ("Late", "01:58")]

# label, zone, program's start (UTC), START pressed, where the clock is set to (None: it runs
# into the spring change by itself), bells, the bells that ring, the bells the box names.
CASES = [
    ("over one bell's minute", "UTC", "2026-03-02 07:26:20", True, "2026-03-02 07:28:10",
     DAY, ["First"], []),
    ("over several bells' minutes", "UTC", "2026-03-02 07:26:20", True, "2026-03-02 07:34:10",
     DAY, ["Third"], ["07:27 First", "07:30 Second"]),
    ("landing inside a bell's minute", "UTC", "2026-03-02 07:26:20", True, "2026-03-02 07:27:30",
     DAY, ["First"], []),
    ("more than 5 minutes past the last", "UTC", "2026-03-02 07:26:20", True,
     "2026-03-02 07:40:10", DAY, [], ["07:27 First", "07:30 Second", "07:33 Third"]),
    ("while stopped", "UTC", "2026-03-02 07:26:20", False, "2026-03-02 07:34:10", DAY, [], []),
    ("the spring change in London", "Europe/London", "2026-03-29 00:59:40", True, None,
     NIGHT, ["Late"], ["01:30 Night"]),
]


def seconds_of(text):
    h, m, s = (int(part) for part in text.split(":"))
    return (h * 60 + m) * 60 + s


def the_jump(ticks):
    """(index of the first tick after it, from-text, to-text) of the clock's forward jump."""
    for i in range(1, len(ticks)):
        if seconds_of(ticks[i][1]) - seconds_of(ticks[i - 1][1]) > 1:
            return i, ticks[i - 1][1], ticks[i][1]
    return None


def run_case(tolvane, label, zone, start_at, press_start, jump_to, bells, rings, named):
    app = installation.Installation(tolvane)
    clock = os.path.join(app.root, "clock-offset")
    plays_log = os.path.join(app.root, "plays.log")
    ticks_log = os.path.join(app.root, "ticks.log")
    try:
        settings = {"bells": [], "school_name": "Tolvane"}
        for name, at in bells:
            sound = name.lower() + ".mp3"
            app.make_tone(sound, seconds=1)
            settings["bells"].append({"name": name, "time": at, "endTime": "23:59",
                                      "audioFile": sound, "type": "period", "editable": True})
        with open(app.settings, "w") as f:
            json.dump(settings, f, indent=2)
        shims.set_clock_offset(clock, offset_to(start_at))
        window = app.start(preload=[shims.helper("clock_step_shim.so"),
                                    shims.helper("play_log_shim.so"),
                                    shims.helper("tick_log_shim.so")],
                           env_extra={"TZ": zone, "CLOCK_STEP_FILE": clock,
                                      "PLAY_LOG_FILE": plays_log, "TICK_LOG_FILE": ticks_log})
        start_button = pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0]
        if press_start:
            x11.click(window, start_button)
        counted = len(shims.read_tick_log(ticks_log))
        common.wait_until(lambda: len(shims.read_tick_log(ticks_log)) >= counted + 2,
                          message="%s: the clock did not count" % label)
        if jump_to is not None:
            shims.set_clock_offset(clock, offset_to(jump_to))
        common.wait_until(lambda: the_jump(shims.read_tick_log(ticks_log)), timeout=40,
                          message="%s: the clock did not jump" % label)
        time.sleep(4)  # the ticks after the landing, each of which might ring again

        ticks = shims.read_tick_log(ticks_log)
        landing, shown_from, shown_to = the_jump(ticks)
        plays = shims.read_play_log(plays_log)
        expected = [name.lower() + ".mp3" for name in rings]
        assert [path for _, path in plays] == expected, "%s: played %r" % (label, plays)
        for when, _ in plays:
            assert abs(when - ticks[landing][0]) < 0.5, (
                "%s: rang %.3f s after the landing, not at once" % (label, when - ticks[landing][0]))

        if named:
            box = app.find_window("^Missed Bells$", timeout=10)
            assert len(app.visible("^Missed Bells$")) == 1, "%s: more than one box" % label
            text = ("The computer's clock jumped from %s to %s, so these bells did not ring:\n%s"
                    % (shown_from, shown_to, "\n".join(named)))
            assert pixels.box_shows(box, "warning", "Missed Bells", text), (
                "%s: the box does not say %r" % (label, text))
            x11.focus_and_keys(box, "Return")
            common.wait_until(lambda: not app.visible("^Missed Bells$"),
                              message="%s: the box did not close" % label)
        time.sleep(1)
        assert not app.visible("^Missed Bells$"), "%s: a box named no bell or came twice" % label

        if not press_start:
            x11.click(window, start_button)
            time.sleep(3)
            assert shims.read_play_log(plays_log) == [], "%s: START rang a bell" % label
            assert not app.visible("^Missed Bells$"), "%s: START named missed bells" % label

        status = app.quit()
        assert status == 0, "%s: exit status %r" % (label, status)
        assert app.unexpected_errors() == "", "%s: standard error: %r" % (label, app.unexpected_errors())
        print("%s: jumped from %s to %s; rang %r" % (label, shown_from, shown_to, rings))
    finally:
        app.cleanup()


def main(tolvane):
    for case in CASES:
        run_case(tolvane, *case)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
