"""What the program played, as SDL's disk driver wrote it: the mixer's raw output."""
import os
import struct

BYTES_PER_SECOND = 44100 * 2 * 2  # the mixer's default output: 44.1 kHz, stereo, 16 bit


def samples(path, start_byte=0):
    if not os.path.exists(path):
        return ()
    with open(path, "rb") as f:
        f.seek(start_byte - start_byte % 2)
        data = f.read()
    count = len(data) // 2
    return struct.unpack("<%dh" % count, data[:count * 2])


def first_loud_sample(path, threshold=1000):
    """Index of the first sample louder than threshold in SDL's disk output, or None."""
    for i, s in enumerate(samples(path)):
        if abs(s) > threshold:
            return i
    return None
