"""Bells the real program cannot sound are told, one box at a time, as the operator meets
them. A bell's file deleted after START gives the "Error" box at its minute, while the
clock counts and the next bell rings on time with that box still open. Six bells failing
in a row with nobody at the desk leave one box, and once it is closed one more (taller: it
counts the other five and repeats the last), then none. A bell failing while "Reset
System", "Confirm Delete" or "Unsaved Changes" waits for its answer opens nothing over the
question, which stays until it is answered and does what the answer says; the bell's box
comes after it. The clock is stepped to each minute with clock_step_shim; play_log_shim
logs each sound's start on the program's clock."""
import json
import os
import sys
import time

import common
import installation
import pixels
import shims
import x11
from common import CLOCK_GREEN, PASSWORD, RESET_ORANGE, ROW_ENTRY, START_GREEN, epoch

DANGER = (0xFF, 0x6B, 0x6B)  # the rows' Delete buttons, then ✗ Close at the bottom
ON_TIME = 0.050  # seconds


class Run:
    """The program with its clock set through clock_step_shim and its sounds logged."""

    def __init__(self, tolvane, passwd, bells, tones):
        self.app = installation.Installation(tolvane)
        self.app.set_password(passwd, PASSWORD)
        for name in tones:
            self.app.make_tone(name, seconds=1)
        with open(self.app.settings, "w") as f:
            f.write(json.dumps({"bells": bells, "school_name": "Hill School"}, indent=2))
        self.offset_file = os.path.join(self.app.root, "clock-offset")
        self.play_log = os.path.join(self.app.root, "plays.log")
        self.set_clock("07:20:00")
        self.window = self.app.start(audio="dummy",
                                     preload=[shims.helper("clock_step_shim.so"),
                                              shims.helper("play_log_shim.so")],
                                     env_extra={"TZ": "UTC", "CLOCK_STEP_FILE": self.offset_file,
                                                "PLAY_LOG_FILE": self.play_log})
        self.clock_box = pixels.wait_for_boxes(self.window, CLOCK_GREEN, min_size=20)[0]

    def set_clock(self, hh_mm_ss):
        self.offset = epoch(hh_mm_ss) - time.time()
        shims.set_clock_offset(self.offset_file, self.offset)

    def run_until(self, hh_mm_ss, check=lambda: None, watch_clock=True):
        """Waits until the program's clock passes hh_mm_ss, with check() holding and, with
        watch_clock (the main window's clock not hidden by another window), its clock label
        counting all the while (a held loop stops it)."""
        until = epoch(hh_mm_ss)
        shown, changed = self.clock_pixels(), time.monotonic()
        while time.time() + self.offset < until:
            check()
            assert self.app.process.poll() is None, "the program ended"
            now = self.clock_pixels()
            if now != shown:
                shown, changed = now, time.monotonic()
            assert not watch_clock or time.monotonic() - changed < 3.0, "the clock stood still"
            time.sleep(0.2)
        check()

    def clock_pixels(self):
        return pixels.area_pixels(self.window, self.clock_box)

    def start_ringing(self):
        x11.click(self.window, pixels.wait_for_boxes(self.window, START_GREEN, min_size=40)[0])

    def errors(self):
        return self.app.visible("^Error$")

    def plays(self):
        return shims.read_play_log(self.play_log)

    def open_settings(self):
        return installation.open_settings(self.app, self.window)

    def answer(self, title, key="Return"):
        box = self.app.find_window("^%s$" % title, timeout=15)
        x11.focus_and_keys(box, key)
        common.wait_until(lambda: not self.app.visible("^%s$" % title), timeout=15,
                          message="the %s box stayed open" % title)

    def end(self, ringing=True):
        # While the bells run, the close button asks "Quit Tolvane" first.
        status = self.app.quit() if ringing else self.app.close()
        assert status == 0, "exit status %r" % status
        assert self.app.unexpected_errors() == "", "stderr: %r" % self.app.unexpected_errors()

    def cleanup(self):
        self.app.cleanup()


def bell(name, start, audio):
    return {"name": name, "time": start, "endTime": start, "audioFile": audio, "type": "period",
            "editable": True}


def file_deleted_before_its_bell(tolvane, passwd):
    run = Run(tolvane, passwd, [bell("Assembly", "07:27", "assembly.mp3"),
                                bell("Next", "07:28", "next.mp3")],
              ["assembly.mp3", "next.mp3"])
    try:
        run.start_ringing()
        os.remove(os.path.join(run.app.work_dir, "assembly.mp3"))  # a USB stick taken out
        run.set_clock("07:26:58")
        common.wait_until(lambda: run.errors(), timeout=15,
                          message="no box for the bell whose file is gone")
        assert run.plays() == [], "played %r" % run.plays()
        # The box stays open; the clock counts and the next bell rings on time.
        run.set_clock("07:27:58")
        run.run_until("07:28:02")
        plays = run.plays()
        assert [p for _, p in plays] == ["next.mp3"], "played %r" % plays
        late = plays[0][0] - epoch("07:28:00")
        assert 0 <= late < ON_TIME, "the next bell rang %.3f s after its minute" % late
        assert len(run.errors()) == 1, "%d error boxes" % len(run.errors())
        run.answer("Error")
        run.end()
        print("file deleted: its box shown; the next bell %.1f ms after its minute" % (late * 1000))
    finally:
        run.cleanup()


def six_failing_bells_nobody_answering(tolvane, passwd):
    minutes = ["07:27", "07:28", "07:29", "07:30", "07:31", "07:32"]
    bells = [bell("Bell %d" % (i + 1), m, "gone%d.mp3" % (i + 1)) for i, m in enumerate(minutes)]
    bells.append(bell("Last", "07:33", "last.mp3"))
    run = Run(tolvane, passwd, bells, ["last.mp3"])
    try:
        # Three of them are there and are no files (folders); the others are missing.
        for name in ("gone1.mp3", "gone3.mp3", "gone5.mp3"):
            os.mkdir(os.path.join(run.app.work_dir, name))
        run.start_ringing()

        def at_most_one():
            assert len(run.errors()) <= 1, "%d error boxes open at once" % len(run.errors())

        for minute in minutes + ["07:33"]:
            run.set_clock(time.strftime("%H:%M:%S", time.gmtime(epoch(minute + ":00") - 2)))
            run.run_until(minute + ":02", at_most_one)
            if minute == minutes[0]:
                common.wait_until(lambda: run.errors(), timeout=10, message="no box at the first bell")
        assert [p for _, p in run.plays()] == ["last.mp3"], "played %r" % run.plays()
        first = run.errors()
        assert len(first) == 1, "%d error boxes" % len(first)
        first_height = x11.client_geometry(first[0])[3]

        x11.focus_and_keys(first[0], "Return")
        common.wait_until(lambda: run.errors() and run.errors() != first, timeout=15,
                          message="no box counting the other bells")
        count = run.errors()
        assert len(count) == 1, "%d error boxes after the first" % len(count)
        count_height = x11.client_geometry(count[0])[3]
        assert count_height > first_height, (
            "the second box (%d px) is not the count of the others: the first was %d px"
            % (count_height, first_height))
        x11.focus_and_keys(count[0], "Return")
        deadline = time.time() + 3
        while time.time() < deadline:
            assert not run.errors(), "a third box opened"
            time.sleep(0.2)
        run.end()
        print("six failing bells: one box, then one box counting the rest")
    finally:
        run.cleanup()


def reset_system(run):
    x11.click(run.window, pixels.wait_for_boxes(run.window, RESET_ORANGE, min_size=40)[0])
    # With a settings password set, RESET asks for it first.
    gate = run.app.find_window("^Authentication$")
    x11.focus_and_type(gate, PASSWORD)
    x11.focus_and_keys(gate, "Return")
    return "Reset System"


def confirm_delete(run):
    settings = run.open_settings()
    x11.click(settings, pixels.wait_for_boxes(settings, DANGER, count=2, min_size=15)[0])
    return "Confirm Delete"


def unsaved_changes(run):
    settings = run.open_settings()
    row = pixels.wait_for_boxes(settings, ROW_ENTRY, min_size=15)[0]
    x11.click(settings, (row[0] + 5, row[1], row[0] + 35, row[3]))
    x11.focus_and_keys(settings, "End", *["BackSpace"] * len("Bell 1"))
    x11.focus_and_type(settings, "Morning Bell")
    x11.click(settings, pixels.wait_for_boxes(settings, DANGER, count=2, min_size=15)[-1])
    return "Unsaved Changes"


def saved(run):
    with open(run.app.settings) as f:
        return json.load(f)


def bell_failing_while_a_question_waits(tolvane, passwd):
    for ask in (reset_system, confirm_delete, unsaved_changes):
        run = Run(tolvane, passwd, [bell("Bell 1", "07:27", "gone.mp3"),
                                    bell("Bell 2", "09:00", "other.mp3")], [])
        try:
            os.mkdir(os.path.join(run.app.work_dir, "gone.mp3"))  # there, and no file
            run.set_clock("07:26:30")
            run.start_ringing()
            title = ask(run)
            question = run.app.find_window("^%s$" % title, timeout=15)

            def question_alone():
                assert run.app.visible("^%s$" % title), "%s: the question was closed" % title
                assert not run.errors(), "%s: a bell's box opened over the question" % title

            run.set_clock("07:26:58")
            # The settings window may hide the main window's clock.
            run.run_until("07:27:03", question_alone, watch_clock=title == "Reset System")
            x11.focus_and_keys(question, "alt+y")  # yes; Return is No in "Reset System"
            common.wait_until(lambda: not run.app.visible("^%s$" % title), timeout=15,
                               message="%s: the question did not close" % title)
            if title == "Reset System":
                # Yes went through: the reset's own box, then the bell's.
                run.app.find_window("^Reset Complete$", timeout=15)
                assert not run.errors(), "the bell's box opened over the reset's"
                assert len(saved(run)["bells"]) == 17, "the defaults were not put back"
                run.answer("Reset Complete")
            common.wait_until(lambda: run.errors(), timeout=15,
                              message="%s: no box for the bell once it was answered" % title)
            run.answer("Error")
            if title == "Confirm Delete":
                # Yes went through: Bell 1 is gone from the rows that Save All Changes takes.
                settings = run.app.find_window("^Settings$")
                blue = pixels.wait_for_boxes(settings, (0x34, 0x98, 0xDB), count=2, min_size=20)
                x11.click(settings, blue[-1])
                common.wait_until(lambda: not run.app.visible("^Settings$"), timeout=15,
                                  message="Save All Changes did not close the window")
                names = [b["name"] for b in saved(run)["bells"]]
                assert names == ["Bell 2"], "after the delete: %r" % names
            if title == "Unsaved Changes":
                # Yes went through: saved, and the window closed.
                assert not run.app.visible("^Settings$"), "the settings window stayed"
                names = [b["name"] for b in saved(run)["bells"]]
                assert names == ["Morning Bell", "Bell 2"], "saved %r" % names
            run.end(ringing=title != "Reset System")  # a reset stops the bells
            print("%s: kept its answer; the bell's box came after it" % title)
        finally:
            run.cleanup()


def main(tolvane, passwd):
    file_deleted_before_its_bell(tolvane, passwd)
    six_failing_bells_nobody_answering(tolvane, passwd)
    bell_failing_while_a_question_waits(tolvane, passwd)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
