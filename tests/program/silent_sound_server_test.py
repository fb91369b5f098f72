"""A sound server that accepts the connection and then never answers (hung, or waiting for a
device): the window is up and its clock runs within a few seconds, START says bells will not
be heard, and a bell says it could not be played while the clock goes on. And a server that
stops answering while the program plays on it, then answers again: the speaker button and a
bell say they cannot play meanwhile, and the next sound after it is back is heard. And a
server that answers the program's question and then hangs as SDL's audio starts: that sound
says it could not play, and once the hung server is restarted the next one is heard."""
import signal
import sys
import time

import common
import pixels
import sound_servers
from common import CLOCK_GREEN


def never_answers(tolvane):
    server = sound_servers.Unanswering()
    console = None
    try:
        begun = time.time()
        console = sound_servers.Console(tolvane, server)
        window = console.window
        clock_box = pixels.wait_for_boxes(window, CLOCK_GREEN, min_size=20)[0]
        pixels.wait_until_redrawn(window, clock_box, 5, "the clock did not run")
        # Generous for a loaded machine, yet far short of a wait on the server.
        assert time.time() - begun < 15, "the window and clock took %.1f s" % (time.time() - begun)

        console.press_start()
        sound_servers.dismiss(console.app, "No Sound")
        console.bell_says_it_cannot_play()
        pixels.wait_until_redrawn(window, clock_box, 5, "the clock stopped after the bell")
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
        clock_box = pixels.wait_for_boxes(window, CLOCK_GREEN, min_size=20)[0]

        server.daemon.send_signal(signal.SIGSTOP)  # hung, its socket still accepting
        console.speaker_says_it_cannot_play()
        console.press_start()
        sound_servers.dismiss(console.app, "No Sound")
        console.bell_says_it_cannot_play()
        pixels.wait_until_redrawn(window, clock_box, 5, "the clock stopped while the server was hung")

        server.daemon.send_signal(signal.SIGCONT)
        console.speaker_heard_on("speaker")
        console.close()
    finally:
        if console is not None:
            console.cleanup()
        server.close()


def hangs_as_sdl_starts(tolvane):
    server = sound_servers.PulseAudio(shared_memory=False)
    relay = sound_servers.Relay(server.socket, server.root + "/relay")
    console = None
    try:
        server.load_sink("speaker")
        server.program_env["PULSE_SERVER"] = "unix:" + relay.path  # the program's way in
        console = sound_servers.Console(tolvane, server)
        server.program_env["PULSE_SERVER"] = "unix:" + server.socket
        console.speaker_heard_on("speaker")
        # Between sounds the program lets go of the output, so the next sound starts it.
        common.wait_until(lambda: not server.pactl("list", "short", "sink-inputs").stdout.strip(),
                          timeout=30, message="the output stayed open after the sound")

        relay.hang_after_next()
        console.speaker_says_it_cannot_play()
        assert relay.held_count() >= 1, "SDL's audio was not started on the hung server"
        window = console.window
        clock_box = pixels.wait_for_boxes(window, CLOCK_GREEN, min_size=20)[0]
        pixels.wait_until_redrawn(window, clock_box, 5,
                                  "the clock stopped while SDL waited on the server")

        relay.release()  # the hung server restarted: its connections close
        console.speaker_heard_on("speaker")
        console.close()
    finally:
        if console is not None:
            console.cleanup()
        relay.close()
        server.close()


def main(tolvane):
    never_answers(tolvane)
    stops_answering(tolvane)
    hangs_as_sdl_starts(tolvane)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
