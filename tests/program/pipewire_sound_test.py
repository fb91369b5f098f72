"""PipeWire with no sink at all (its dummy output removed, no device): a stream would play
into nothing and report success, and SDL's PipeWire back end would wait for a device.
Tolvane says at START, at the speaker button and at a bell that it cannot play, and plays on
a null sink once one is added: with SDL's own choice of back end (its PulseAudio one, through
pipewire-pulse) and with its PipeWire back end named."""
import sys

import sound_servers


def main(tolvane):
    for driver in (None, "pipewire"):
        sound_servers.speaker_unplugged_and_back(tolvane, sound_servers.PipeWire(fallback=False),
                                                 sdl_driver=driver)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
