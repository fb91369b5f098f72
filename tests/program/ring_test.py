"""The real program under Xvfb: START pressed in its window just before a bell's minute,
and the bell's sound written by SDL's disk driver once that minute has begun."""
import sys

import common
import installation
import pixels
import sound_capture
import x11
from common import START_GREEN


def main(tolvane):
    app = installation.Installation(tolvane)
    try:
        app.make_tone("alert.mp3")  # found against the working directory, not the executable's
        window = app.start(faketime="@2026-03-02 07:26:52")
        start = pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0]
        x11.click(window, start)
        # The window's clock reaches 07:27:00 about eight seconds after the start.
        first = []
        common.wait_until(lambda: first.append(sound_capture.first_loud_sample(app.audio_out))
                          or first[-1] is not None, timeout=60, message="no sound was written")
        first_sound = first[-1] * 2 / sound_capture.BYTES_PER_SECOND
        # Audio opened at about 07:26:52 and SDL's disk driver never writes ahead of the
        # real clock, so sound mixed in the bell's minute lies at least eight seconds in,
        # less what the driver may fall behind on a busy machine.
        assert first_sound >= 6.5, "sound began %.2f s after start, before 07:27" % first_sound
        assert app.process.poll() is None, "the program ended"
        print("sound began %.2f s after the audio output opened" % first_sound)
        return 0
    finally:
        app.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
