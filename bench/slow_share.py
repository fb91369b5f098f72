#!/usr/bin/python3
"""A slow folder: a FUSE file system that passes every call through to a backing folder,
and answers each call that changes a file (create, open for writing, write, truncate,
fsync, rename, unlink) only after DELAY seconds, as a network share with a slow or busy
server does. Listing and reading answer at once, on threads of their own.
Run as its own process: slow_share.py BACKING MOUNTPOINT DELAY; it is ready once
MOUNTPOINT is a mount point, and ends when it is unmounted (fusermount -u)."""
import errno
import os
import sys
import time

from fusepy import FUSE, FuseOSError, Operations


class SlowShare(Operations):
    def __init__(self, backing, delay):
        self.backing = backing
        self.delay = delay

    def _path(self, path):
        return os.path.join(self.backing, path.lstrip("/"))

    def _slow(self):
        time.sleep(self.delay)

    def _call(self, fn, *args):
        try:
            return fn(*args)
        except OSError as e:
            raise FuseOSError(e.errno or errno.EIO)

    def getattr(self, path, fh=None):
        st = self._call(os.lstat, self._path(path))
        return {key: getattr(st, key) for key in (
            "st_mode", "st_nlink", "st_size", "st_uid", "st_gid", "st_atime", "st_mtime",
            "st_ctime")}

    def readdir(self, path, fh):
        return [".", ".."] + self._call(os.listdir, self._path(path))

    def statfs(self, path):
        st = self._call(os.statvfs, self._path(path))
        return {key: getattr(st, key) for key in (
            "f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files",
            "f_flag", "f_frsize", "f_namemax")}

    def access(self, path, mode):
        if not os.access(self._path(path), mode):
            raise FuseOSError(errno.EACCES)

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            self._slow()
        return self._call(os.open, self._path(path), flags)

    def create(self, path, mode, fi=None):
        self._slow()
        return self._call(os.open, self._path(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def read(self, path, size, offset, fh):
        return self._call(os.pread, fh, size, offset)

    def write(self, path, data, offset, fh):
        self._slow()
        return self._call(os.pwrite, fh, data, offset)

    def truncate(self, path, length, fh=None):
        self._slow()
        if fh is not None:
            return self._call(os.ftruncate, fh, length)
        return self._call(os.truncate, self._path(path), length)

    def fsync(self, path, datasync, fh):
        self._slow()
        return self._call(os.fdatasync if datasync else os.fsync, fh)

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        return self._call(os.close, fh)

    def rename(self, old, new):
        self._slow()
        return self._call(os.rename, self._path(old), self._path(new))

    def unlink(self, path):
        self._slow()
        return self._call(os.unlink, self._path(path))

    def chmod(self, path, mode):
        return self._call(os.chmod, self._path(path), mode)

    def utimens(self, path, times=None):
        return self._call(os.utime, self._path(path), times)

    def mkdir(self, path, mode):
        return self._call(os.mkdir, self._path(path), mode)

    def rmdir(self, path):
        return self._call(os.rmdir, self._path(path))


def main(backing, mountpoint, delay):
    # Multi-threaded, so that a slow write holds only its own call.
    FUSE(SlowShare(backing, float(delay)), mountpoint, foreground=True, nothreads=False,
         attr_timeout=0, entry_timeout=0)


if __name__ == "__main__":
    main(*sys.argv[1:4])
