"""The real program under Xvfb: START pressed in its window just before a bell's minute,
and the bell's sound written by SDL's disk driver once that minute has begun."""
import sys
import time

import harness

START_GREEN = (0x00, 0xD9, 0x8E)


def main(tolvane):
    app = harness.Installation(tolvane)
    try:
        app.make_tone("alert.mp3")  # found against the working directory, not the executable's
        started = time.time()
        window = app.start(faketime="@2026-03-02 07:26:52")
        time.sleep(1.0)
        boxes = harness.color_boxes(window, START_GREEN, min_size=40)
        assert boxes, "START button not found in the window"
        harness.click(window, boxes[0])
        # The window's clock reaches 07:27:00 about eight seconds after the start.
        time.sleep(max(0.0, 8.0 - (time.time() - started)) + 4.0)
        samples = harness.samples(app.audio_out)
        loud = [i for i, s in enumerate(samples) if abs(s) > 1000]
        assert loud, "no sound was written"
        first_sound = loud[0] * 2 / harness.BYTES_PER_SECOND
        # Audio opened at about 07:26:52; the bell's minute begins eight seconds later.
        assert first_sound >= 6.5, "sound began %.2f s after start, before 07:27" % first_sound
        assert app.process.poll() is None, "the program ended"
        app.stop()
        print("sound began %.2f s after the audio output opened" % first_sound)
        return 0
    finally:
        app.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
