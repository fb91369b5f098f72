"""PipeWire with no sink at all (its dummy output removed, no device): a stream would play
into nothing and report success, and SDL's PipeWire back end would wait for a device.
Tolvane says at START, at the speaker button and at a bell that it cannot play, and plays on
a null sink once one is added."""
import sys

import sound_servers


def main(tolvane):
    sound_servers.speaker_unplugged_and_back(tolvane, sound_servers.PipeWire(fallback=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
