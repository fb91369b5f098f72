"""Sound that comes back, on a PulseAudio server of the test's own that keeps no fallback sink.
The server restarts between two bells with a new sink, and the second bell is heard on the
new sink's monitor; with the server gone for good, the third bell says it could not be
played. And the speaker unplugged: started with no sink at all, START warns, a sink loaded
is heard; unloaded while running, the speaker button and the bell say they cannot play (SDL
2.26 dies if its audio is started on a server with no sink); a sink loaded again is heard.
And the speaker unplugged beside a microphone: SDL 2.26's device watcher, left running on a
server with no sink, dies when the microphone changes; between sounds it is not running."""
import sys

import common
import installation
import pixels
import x11
import sound_servers
from sound_servers import peak, set_clock


def restarted(tolvane):
    sound = sound_servers.PulseAudio()
    app = installation.Installation(tolvane)
    clock_file = app.root + "/faketime"
    try:
        app.make_tone("alert.mp3", seconds=1)
        with open(app.settings, "w") as f:
            f.write(sound_servers.SETTINGS)
        sound.load_sink("bells")
        set_clock(clock_file, "2026-03-02 07:26:56")
        window = app.start(faketime_file=clock_file,
                           env_extra=dict(sound.program_env, TZ="UTC",
                                          SDL_AUDIODRIVER="pulseaudio"))
        first_take = sound.record("bells")
        x11.click(window, pixels.wait_for_boxes(window, sound_servers.START_GREEN,
                                                min_size=40)[0])
        common.wait_until(lambda: peak(first_take) > 1000, timeout=60,
                          message="the first bell was not heard on the first sink")

        # The sound server restarts, taking the program's stream and connection with it,
        # and comes back with a new sink.
        sound.stop_daemon()
        sound.start()
        sound.load_sink("bells_again")
        second_take = sound.record("bells_again")
        set_clock(clock_file, "2026-03-02 07:27:58")
        common.wait_until(lambda: peak(second_take) > 1000, timeout=60,
                          message="the second bell was not heard on the new sink")
        assert not sound_servers.visible(app, "Error"), "an error box was shown"

        # No server at all: reopening fails, and the operator is told.
        sound.stop_daemon()
        set_clock(clock_file, "2026-03-02 07:28:58")
        sound_servers.dismiss(app, "Error", timeout=60)
        sound_servers.assert_alive(app, "once the server had gone")
        x11.close_window(window)
        x11.answer_box(app.process.pid, "^Quit Tolvane$", "alt+y")
        assert app.process.wait(30) == 0, "exit status %r" % app.process.returncode
        assert app.errors() == "", "standard error: %r" % app.errors()
    finally:
        app.cleanup()
        sound.close()


def beside_a_microphone(tolvane):
    sound = sound_servers.PulseAudio()
    console = None
    try:
        speaker = sound.load_sink("speaker")
        reply = sound.pactl("load-module", "module-null-source", "source_name=mic")
        assert reply.returncode == 0, reply.stderr
        console = sound_servers.Console(tolvane, sound)
        console.speaker_heard_on("speaker")
        # The sound over, the program lets go of the output; one that it keeps open meets
        # the microphone's changes below all the same.
        try:
            common.wait_until(
                lambda: not sound.pactl("list", "short", "sink-inputs").stdout.strip(), timeout=15)
        except AssertionError:
            pass
        sound.unload(speaker)
        common.wait_until(lambda: sound.sinks() == [], message="the sink stayed")
        for volume in ("50%", "80%", "100%"):
            assert sound.pactl("set-source-volume", "mic", volume).returncode == 0
        sound_servers.assert_alive(console.app, "when the microphone changed")
        console.speaker_says_it_cannot_play()
        sound.load_sink("speaker_again")
        console.speaker_heard_on("speaker_again")
        console.close()
    finally:
        if console is not None:
            console.cleanup()
        sound.close()


def main(tolvane):
    restarted(tolvane)
    beside_a_microphone(tolvane)
    sound_servers.speaker_unplugged_and_back(tolvane, sound_servers.PulseAudio())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
