"""A speaker unplugged on the stock configurations of Debian's sound servers: PulseAudio with
Debian's default.pa and PipeWire with pipewire-pulse's own configuration both then fall back
to the dummy output, where nothing is heard. Tolvane says so at START, at the speaker button
and at a bell, and plays on a speaker that is plugged in again, without a restart."""
import sys

import sound_servers


def main(tolvane):
    for make in (lambda: sound_servers.PulseAudio(stock=True), sound_servers.PipeWire):
        sound_servers.speaker_unplugged_and_back(tolvane, make())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
