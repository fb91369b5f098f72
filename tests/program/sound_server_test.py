"""Sound that comes back, on a PulseAudio server of the test's own that keeps no fallback sink.
The server restarts between two bells with a new sink, and the second bell is heard on the
new sink's monitor; with the server gone for good, the third bell says it could not be
played. And the speaker unplugged: started with no sink at all, START warns, a sink loaded
is heard; unloaded while running, the speaker button and the bell say they cannot play (SDL
2.26 dies if its audio is started on a server with no sink); a sink loaded again is heard."""
import sys

import harness
import sound_servers
from sound_servers import peak, set_clock


def restarted(tolvane):
    sound = sound_servers.PulseAudio()
    app = harness.Installation(tolvane)
    clock_file = app.root + "/faketime"
    try:
        app.make_tone("alert.mp3", seconds=1)
        with open(app.settings, "w") as f:
            f.write(sound_servers.SETTINGS)
        sound.load_sink("bells")
        set_clock(clock_file, "2026-03-02 07:26:56")
        window = app.start(faketime_file=clock_file,
                           env_extra=dict(sound.program_env, TZ="UTC", SDL_AUDIODRIVER="pulseaudio"))
        harness.wait_until(lambda: sound.pactl("list", "short", "sink-inputs").stdout.strip(),
                           message="Tolvane opened no stream on the sound server")
        first_take = sound.record("bells")
        harness.click(window, harness.wait_for_boxes(window, sound_servers.START_GREEN,
                                                     min_size=40)[0])
        harness.wait_until(lambda: peak(first_take) > 1000, timeout=60,
                           message="the first bell was not heard on the first sink")

        # The sound server restarts, taking the program's stream and connection with it,
        # and comes back with a new sink.
        sound.stop_daemon()
        sound.start()
        sound.load_sink("bells_again")
        second_take = sound.record("bells_again")
        set_clock(clock_file, "2026-03-02 07:27:58")
        harness.wait_until(lambda: peak(second_take) > 1000, timeout=60,
                           message="the second bell was not heard on the new sink")
        assert not sound_servers.visible(app, "Error"), "an error box was shown"

        # No server at all: reopening fails, and the operator is told.
        sound.stop_daemon()
        set_clock(clock_file, "2026-03-02 07:28:58")
        sound_servers.dismiss(app, "Error", timeout=60)
        sound_servers.assert_alive(app, "once the server had gone")
        harness.close_window(window)
        assert app.process.wait(30) == 0, "exit status %r" % app.process.returncode
        assert app.errors() == "", "standard error: %r" % app.errors()
    finally:
        app.cleanup()
        sound.close()


def main(tolvane):
    restarted(tolvane)
    sound_servers.speaker_unplugged_and_back(tolvane, sound_servers.PulseAudio())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
