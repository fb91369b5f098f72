"""A sound server that accepts the connection and then never answers (hung, or waiting for a
device): the window is up and its clock runs within a few seconds, START says bells will not
be heard, and a bell says it could not be played while the clock goes on. And a server that
stops answering while the program plays on it, then answers again: the speaker button and a
bell say they cannot play meanwhile, and the next sound after it is back is heard."""
import signal
import sys
import time

import harness
import sound_servers

CLOCK_GREEN = (0x00, 0xFF, 0x88)


def clock_pixels(window, box):
    width, _, data = harness.window_pixels(window)
    x0, y0, x1, y1 = box
    return b"".join(data[(y * width + x0) * 3:(y * width + x1 + 1) * 3] for y in range(y0, y1 + 1))


def never_answers(tolvane):
    server = sound_servers.Unanswering()
    console = None
    try:
        begun = time.time()
        console = sound_servers.Console(tolvane, server)
        window = console.window
        clock_box = harness.wait_for_boxes(window, CLOCK_GREEN, min_size=20)[0]
        shown = clock_pixels(window, clock_box)
        harness.wait_until(lambda: clock_pixels(window, clock_box) != shown, timeout=5,
                           message="the clock did not run")
        # Generous for a loaded machine, yet far short of a wait on the server.
        assert time.time() - begun < 15, "the window and clock took %.1f s" % (time.time() - begun)

        console.press_start()
        sound_servers.dismiss(console.app, "No Sound")
        console.bell_says_it_cannot_play()
        shown = clock_pixels(window, clock_box)
        harness.wait_until(lambda: clock_pixels(window, clock_box) != shown, timeout=5,
                           message="the clock stopped after the bell")
        console.speaker_says_it_cannot_play()
        console.close()
    finally:
        if console is not None:
            console.cleanup()
        server.close()


def stops_answering(tolvane):
    server = sound_servers.PulseAudio()
    console = None
    try:
        server.load_sink("speaker")
        console = sound_servers.Console(tolvane, server)
        console.speaker_heard_on("speaker")
        window = console.window
        clock_box = harness.wait_for_boxes(window, CLOCK_GREEN, min_size=20)[0]

        server.daemon.send_signal(signal.SIGSTOP)  # hung, its socket still accepting
        console.speaker_says_it_cannot_play()
        console.press_start()
        sound_servers.dismiss(console.app, "No Sound")
        console.bell_says_it_cannot_play()
        shown = clock_pixels(window, clock_box)
        harness.wait_until(lambda: clock_pixels(window, clock_box) != shown, timeout=5,
                           message="the clock stopped while the server was hung")

        server.daemon.send_signal(signal.SIGCONT)
        console.speaker_heard_on("speaker")
        console.close()
    finally:
        if console is not None:
            console.cleanup()
        server.close()


def main(tolvane):
    never_answers(tolvane)
    stops_answering(tolvane)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
