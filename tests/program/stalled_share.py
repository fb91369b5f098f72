"""A file system whose one file, bell.mp3, can be listed and opened but never read: each
read waits for ever, as one does on a network share whose server stopped answering.
Run as its own process: stalled_share.py MOUNTPOINT [NAME] (the file's name, bell.mp3 unless
given); it prints "ready" once mounted. With SOURCE DELAY MARKER after NAME, the share is
slow rather than stalled: the file holds SOURCE's bytes, the first read creates the file
MARKER and waits DELAY seconds, and every read then answers."""
import errno
import os
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations

NAME = "/bell.mp3"
SIZE = 200000


class StalledShare(Operations):
    def __init__(self, source=None, delay=0.0, marker=None):
        self.now = time.time()
        self.never = threading.Event()
        self.data = None
        if source:
            with open(source, "rb") as f:
                self.data = f.read()
        self.delay = delay
        self.marker = marker
        self.lock = threading.Lock()
        self.first = True

    def getattr(self, path, fh=None):
        if path == "/":
            mode = stat.S_IFDIR | 0o755
            size, links = 0, 2
        elif path == NAME:
            mode = stat.S_IFREG | 0o644
            size, links = (SIZE if self.data is None else len(self.data)), 1
        else:
            raise FuseOSError(errno.ENOENT)
        return {"st_mode": mode, "st_nlink": links, "st_size": size, "st_uid": os.getuid(),
                "st_gid": os.getgid(), "st_atime": self.now, "st_mtime": self.now,
                "st_ctime": self.now}

    def readdir(self, path, fh):
        return [".", "..", NAME[1:]]

    def open(self, path, flags):
        if path != NAME:
            raise FuseOSError(errno.ENOENT)
        return 0

    def read(self, path, size, offset, fh):
        if self.data is None:
            self.never.wait()  # the server never answers
            return b""
        with self.lock:
            first, self.first = self.first, False
        if first:
            with open(self.marker, "w"):
                pass
            time.sleep(self.delay)  # slow, once
        return self.data[offset:offset + size]


def main(mountpoint, name=None, source=None, delay="0", marker=None):
    global NAME
    if name:
        NAME = "/" + name
    # Multi-threaded, so listing and opening are answered while reads hang.
    FUSE(StalledShare(source, float(delay), marker), mountpoint, foreground=True,
         nothreads=False, ro=True, attr_timeout=0, entry_timeout=0)


if __name__ == "__main__":
    main(*sys.argv[1:6])
