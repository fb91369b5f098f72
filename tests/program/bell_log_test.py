"""Every bell accounted for across a restart, as a school meets it, through the real program:
killed by a power cut at 07:25:30 and back at 07:31:10, it rings the 07:30 bell at once, names
the 07:27 one in one "Missed Bells" box and logs both; after STOP, a later start and START name
nothing; killed the evening before, the next morning's start names nothing; quit or killed
within a bell's minute after it rang, the next start does not ring it again, whether START is
resumed or pressed; a log whose last line a power cut cut short, and one of 3 MiB, are written
on within the bound;
"📜 Bell Log" in the settings window opens the log's window under openbox, which Escape closes.
Usage: bell_log_test.py path/to/tolvane path/to/tolvane-passwd"""
import os
import re
import signal
import sys
import time

import common
import installation
import pixels
import shims
import window_manager
import x11
from bell_logs import events, kill, log_lines, plays_of, press_start, record, write_settings
from common import FAILURES, PASSWORD, SMALL_BUTTON, STOP_RED, check


def down_and_back(tolvane):
    """SIGKILL at 07:25:30, as a power cut; the PC back at 07:31:10, and Tolvane with it."""
    app = installation.Installation(tolvane)
    plays = os.path.join(app.root, "plays.log")
    try:
        app.make_tone("alert.mp3", seconds=1)
        app.make_tone("worship.mp3", seconds=1)
        write_settings(app, [("Alert Bell Start", "07:27", "alert.mp3"),
                             ("Worship Start", "07:30", "worship.mp3")])
        launched = time.time()
        window = app.start(faketime="@2026-03-02 07:25:22")
        press_start(window)
        common.wait_until(lambda: (record(app) or {}).get("bells_running") is True, timeout=10,
                          message="START did not write the record")
        time.sleep(max(0.0, launched + 8.5 - time.time()))  # the program's clock past 07:25:30
        assert kill(app) == -signal.SIGKILL
        seen = record(app)["last_running"]
        assert seen.startswith("2026-03-02 07:25:"), "the record says %r" % seen

        window = app.start(faketime="@2026-03-02 07:31:10",
                           preload=[shims.helper("play_log_shim.so")],
                           env_extra={"PLAY_LOG_FILE": plays})
        box = app.find_window("^Missed Bells$", timeout=20)
        text = ("Tolvane was not running from 07:25 to 07:31, so these bells did not ring:\n"
                "07:27 Alert Bell Start")
        check(pixels.box_shows(box, "warning", "Missed Bells", text),
              "down and back: the box does not say %r" % text)
        common.wait_until(lambda: plays_of(plays), timeout=20, message="07:30 did not ring")
        check(plays_of(plays) == ["worship.mp3"], "down and back: played %r" % plays_of(plays))
        x11.focus_and_keys(box, "Return")
        common.wait_until(lambda: not app.visible("^Missed Bells$"), message="the box stayed")
        common.wait_until(lambda: len(log_lines(app)) >= 4, timeout=10,
                          message="the start's lines were not logged: %r" % log_lines(app))
        lines = log_lines(app)
        check(len(lines) == 4, "down and back: the log holds %r" % lines)
        # Each line in its minute: how long the program takes to start is the machine's.
        want = [("07:25", "Started\t\tSTART pressed"),
                ("07:31", "Started\t\tresumed after a restart"),
                ("07:31", "Missed\tAlert Bell Start\tdue at 07:27: Tolvane was not running"),
                ("07:31", re.compile(r"Played\tWorship Start\tworship\.mp3 \((\d+) seconds late\)$"))]
        for line, (minute, event) in zip(lines, want):
            matched = event.match(line[9:]) if hasattr(event, "match") else line[9:] == event
            check(line.startswith(minute) and matched, "down and back: logged %r" % line)
        late = want[3][1].match(lines[3][9:])
        check(late is not None and 70 <= int(late.group(1)) < 100,
              "down and back: the 07:30 bell not rung at once: %r" % lines[3])
        status = app.quit()
        assert status == 0, "exit status %r, stderr %r" % (status, app.unexpected_errors())
        check(events(app)[-1] == "Stopped\t\tTolvane quit", "the quit logged as %r" % events(app)[-1])
        check(record(app)["bells_running"] is False, "the quit left the record %r" % record(app))
        check(app.unexpected_errors() == "", "down and back: stderr %r" % app.unexpected_errors())
        print("down from 07:25 to 07:31: 07:30 rang at once, 07:27 named, both logged")
    finally:
        app.cleanup()


def killed_the_evening_before(tolvane):
    """Killed at 18:00 while ringing, the PC back the next morning: before the first bell,
    nothing is named and it rings in its minute; after it (07:28:30), it rings at once and
    nothing is named. Only the new day's bells count."""
    app = installation.Installation(tolvane)
    plays = os.path.join(app.root, "plays.log")
    record_path = os.path.join(app.bin_dir, "bell_last_run.json")
    try:
        app.make_tone("alert.mp3", seconds=1)
        write_settings(app, [("Alert Bell Start", "07:27", "alert.mp3"),
                             ("Home Time", "15:30", "alert.mp3")])
        window = app.start(faketime="@2026-03-01 17:59:55", audio="dummy")
        press_start(window)
        common.wait_until(lambda: (record(app) or {}).get("bells_running") is True, timeout=10,
                          message="the evening's START was not recorded")
        assert kill(app) == -signal.SIGKILL
        with open(record_path) as f:
            evening = f.read()
        with_log = dict(preload=[shims.helper("play_log_shim.so")], env_extra={"PLAY_LOG_FILE": plays})
        for label, start_at, rings_within in (("before the first bell", "07:26:50", 20),
                                              ("after the first bell", "07:28:30", 5)):
            with open(record_path, "w") as f:
                f.write(evening)
            if os.path.exists(plays):
                os.remove(plays)
            app.start(faketime="@2026-03-02 " + start_at, **with_log)
            common.wait_until(lambda: plays_of(plays), timeout=rings_within + 10,
                              message="%s: the first bell did not ring" % label)
            time.sleep(2)
            check(plays_of(plays) == ["alert.mp3"], "%s: played %r" % (label, plays_of(plays)))
            check(not app.visible("^Missed Bells$"), "%s: a Missed Bells box came" % label)
            check(not [e for e in events(app) if e.startswith("Missed")],
                  "%s: the log names a missed bell: %r" % (label, events(app)))
            assert kill(app) == -signal.SIGKILL
            print("killed the evening before, back %s: nothing named, the bell rang once" % label)
    finally:
        app.cleanup()


def stopped_then_started_later(tolvane):
    """STOP at 07:25:30, the program ended (a log-out), started again at 07:31:10 and START
    pressed: nobody asked for the bells meanwhile, so none is named or rung late."""
    app = installation.Installation(tolvane)
    try:
        app.make_tone("alert.mp3", seconds=1)
        app.make_tone("worship.mp3", seconds=1)
        write_settings(app, [("Alert Bell Start", "07:27", "alert.mp3"),
                             ("Worship Start", "07:30", "worship.mp3")])
        window = app.start(faketime="@2026-03-02 07:25:25")
        press_start(window)
        x11.click(window, max(pixels.wait_for_boxes(window, STOP_RED, min_size=40), key=lambda b: b[1]))
        common.wait_until(lambda: (record(app) or {}).get("bells_running") is False, timeout=10,
                          message="STOP was not recorded")
        app.process.send_signal(signal.SIGTERM)
        assert app.process.wait(30) == 0
        app.process = None
        os.remove(app.audio_out)
        window = app.start(faketime="@2026-03-02 07:31:10")
        press_start(window)
        common.wait_until(lambda: events(app)[-1:] == ["Started\t\tSTART pressed"], timeout=10,
                          message="the second START was not logged: %r" % events(app))
        time.sleep(3)
        check(not app.visible("^Missed Bells$"), "after STOP: a Missed Bells box came")
        check(not [e for e in events(app) if e.startswith(("Missed", "Played"))],
              "after STOP: the log has %r" % events(app))
        assert app.quit() == 0
        print("STOP, a later start and START: nothing named, nothing rung late")
    finally:
        app.cleanup()


def restart_in_the_bells_minute(tolvane, ending):
    """The bell rings at 07:28:00; Tolvane is quit (then START is pressed after the next start)
    or killed (and its START resumed) at 07:28:05 and started again at 07:28:20: the bell is
    not heard again."""
    app = installation.Installation(tolvane)
    plays = os.path.join(app.root, "plays.log")
    try:
        app.make_tone("alert.mp3", seconds=1)
        write_settings(app, [("Alert Bell Start", "07:28", "alert.mp3")])
        with_log = dict(preload=[shims.helper("play_log_shim.so")], env_extra={"PLAY_LOG_FILE": plays})
        window = app.start(faketime="@2026-03-02 07:27:55", **with_log)
        press_start(window)
        common.wait_until(lambda: plays_of(plays) == ["alert.mp3"], timeout=30,
                          message="%s: the bell did not ring" % ending)
        common.wait_until(lambda: (record(app) or {}).get("last_ring") == "2026-03-02 07:28",
                          timeout=10, message="%s: the ring was not recorded" % ending)
        if ending == "quit":
            assert app.quit() == 0
        else:
            assert kill(app) == -signal.SIGKILL
        os.remove(plays)
        window = app.start(faketime="@2026-03-02 07:28:20", **with_log)
        if ending == "quit":
            press_start(window)
        common.wait_until(lambda: sum(e.startswith("Started") for e in events(app)) == 2, timeout=10,
                          message="%s: the second start was not logged" % ending)
        time.sleep(5)  # ticks of the bell's minute, each of which might ring it again
        check(plays_of(plays) == [], "%s: the bell rang again: %r" % (ending, plays_of(plays)))
        played = [e for e in events(app) if e.startswith("Played")]
        check(played == ["Played\tAlert Bell Start\talert.mp3"],
              "%s: the log has %r" % (ending, played))
        check(app.unexpected_errors() == "", "%s: stderr %r" % (ending, app.unexpected_errors()))
        print("%s within the bell's minute: not rung again after the restart" % ending)
    finally:
        app.cleanup()


def a_torn_line_and_a_long_log(tolvane):
    """A log whose last line a power cut cut short: the next event starts on a line of its
    own. A log of 3 MiB: its newest lines move to bell_log.1.txt, the two files 1 MiB each at
    most, and the log starts afresh."""
    mib = 1 << 20
    line = "2026-03-01 %02d:%02d:%02d+0000\tPlayed\tPeriod %d\tperiod.mp3\n"
    for case in ("torn", "long"):
        app = installation.Installation(tolvane)
        log = os.path.join(app.bin_dir, "bell_log.txt")
        older = os.path.join(app.bin_dir, "bell_log.1.txt")
        try:
            write_settings(app, [("Alert Bell Start", "07:27", "alert.mp3")])
            if case == "torn":
                old = line % (7, 27, 0, 1) + "2026-03-01 07:30:00+0000\tPla"
            else:
                parts, size, i = [], 0, 0
                while size < 3 * mib:
                    parts.append(line % (i // 3600 % 24, i // 60 % 60, i % 60, i))
                    size += len(parts[-1])
                    i += 1
                old = "".join(parts)
            with open(log, "w", encoding="utf-8") as f:
                f.write(old)
            window = app.start(faketime="@2026-03-02 07:20:00", audio="dummy")
            press_start(window)
            started = "2026-03-02 07:20:0\d\+0000\tStarted\t\tSTART pressed\n$"
            common.wait_until(lambda: re.search(started, open(log, encoding="utf-8").read()),
                              timeout=10, message="%s: START was not logged" % case)
            with open(log, encoding="utf-8") as f:
                text = f.read()
            if case == "torn":
                check(text.startswith(old + "\n") and re.fullmatch(started, text[len(old) + 1:]),
                      "torn: the log holds %r" % text[-200:])
            else:
                check(re.fullmatch(started, text), "long: the log holds %r" % text[:200])
                with open(older, encoding="utf-8") as f:
                    kept = f.read()
                check(0 < len(kept.encode()) <= mib and old.endswith(kept) and
                      kept.startswith("2026-03-01 "),
                      "long: bell_log.1.txt holds %d bytes, not the newest whole lines"
                      % len(kept.encode()))
            status = app.quit()
            assert status == 0, "exit status %r, stderr %r" % (status, app.unexpected_errors())
            print("a %s log: START's line on a line of its own, within the bound" % case)
        finally:
            app.cleanup()


def bell_log_window(tolvane, passwd):
    """Under openbox: "📜 Bell Log" in the settings window opens the log's window, on top,
    showing today's events; Escape closes it."""
    app = installation.Installation(tolvane)
    try:
        app.set_password(passwd, PASSWORD)
        app.make_tone("alert.mp3", seconds=1)
        write_settings(app, [("Alert Bell Start", "07:27", "alert.mp3")])
        window = app.start(faketime="@2026-03-02 07:26:57")
        press_start(window)
        common.wait_until(lambda: any(e.startswith("Played") for e in events(app)), timeout=30,
                          message="the bell was not logged")
        settings = installation.open_settings(app, window)
        # The bar's "📜 Bell Log" is the bottom-most button of its colour.
        buttons = pixels.wait_for_boxes(settings, SMALL_BUTTON, min_size=20)
        x11.click(settings, max(buttons, key=lambda b: b[1]))
        log_window = app.find_window("^Bell Log$", timeout=20)
        common.wait_until(lambda: x11.on_top(log_window), timeout=10,
                          message="the Bell Log window opened behind another window")
        # Drawn, not blank: its header panel.
        pixels.wait_for_boxes(log_window, (0x2D, 0x2D, 0x44), min_size=40)
        x11.focus_and_keys(log_window, "Escape")
        common.wait_until(lambda: not app.visible("^Bell Log$"), message="Escape left it open")
        check(app.visible("^Settings$") != [], "the settings window went with it")
        status = app.quit()
        assert status == 0, "exit status %r, stderr %r" % (status, app.unexpected_errors())
        check(app.unexpected_errors() == "", "Bell Log window: stderr %r" % app.unexpected_errors())
        print("the Bell Log window opened on top under openbox, and Escape closed it")
    finally:
        app.cleanup()


def main(tolvane, passwd):
    down_and_back(tolvane)
    stopped_then_started_later(tolvane)
    killed_the_evening_before(tolvane)
    for ending in ("quit", "killed"):
        restart_in_the_bells_minute(tolvane, ending)
    a_torn_line_and_a_long_log(tolvane)
    with window_manager.window_manager():
        bell_log_window(tolvane, passwd)
    if FAILURES:
        print("%d failures" % len(FAILURES), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
