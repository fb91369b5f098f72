"""A file system that passes every call through to a folder of the disk, until the file HOLD
exists: from then on, until it is removed, creating a file, writing, syncing and renaming
wait, as on a network share whose server stopped answering writes (reads still answer).
Run as its own process: hanging_share.py BACKING MOUNTPOINT HOLD."""
import errno
import os
import sys
import time

from fusepy import FUSE, FuseOSError, Operations


class HangingShare(Operations):
    def __init__(self, backing, hold):
        self.backing = os.path.realpath(backing)
        self.hold = hold

    def _path(self, path):
        return os.path.join(self.backing, path.lstrip("/"))

    def _wait(self):
        while os.path.exists(self.hold):
            time.sleep(0.05)

    def _call(self, fn, *args):
        try:
            return fn(*args)
        except OSError as e:
            raise FuseOSError(e.errno or errno.EIO)

    def access(self, path, mode):
        if not os.access(self._path(path), mode):
            raise FuseOSError(errno.EACCES)

    def getattr(self, path, fh=None):
        st = self._call(os.lstat, self._path(path))
        return {key: getattr(st, key) for key in ("st_atime", "st_ctime", "st_gid", "st_mode",
                                                   "st_mtime", "st_nlink", "st_size", "st_uid")}

    def readdir(self, path, fh):
        return [".", ".."] + self._call(os.listdir, self._path(path))

    def readlink(self, path):
        return self._call(os.readlink, self._path(path))

    def statfs(self, path):
        st = self._call(os.statvfs, self._path(path))
        return {key: getattr(st, key) for key in ("f_bavail", "f_bfree", "f_blocks", "f_bsize",
                                                   "f_favail", "f_ffree", "f_files", "f_flag",
                                                   "f_frsize", "f_namemax")}

    def chmod(self, path, mode):
        return self._call(os.chmod, self._path(path), mode)

    def chown(self, path, uid, gid):
        return self._call(os.chown, self._path(path), uid, gid)

    def utimens(self, path, times=None):
        return self._call(os.utime, self._path(path), times)

    def mkdir(self, path, mode):
        return self._call(os.mkdir, self._path(path), mode)

    def rmdir(self, path):
        return self._call(os.rmdir, self._path(path))

    def unlink(self, path):
        return self._call(os.unlink, self._path(path))

    def link(self, target, source):
        return self._call(os.link, self._path(source), self._path(target))

    def symlink(self, target, source):
        return self._call(os.symlink, source, self._path(target))

    def rename(self, old, new):
        self._wait()
        return self._call(os.rename, self._path(old), self._path(new))

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            self._wait()
        return self._call(os.open, self._path(path), flags)

    def create(self, path, mode, fi=None):
        self._wait()
        return self._call(os.open, self._path(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def read(self, path, size, offset, fh):
        return self._call(os.pread, fh, size, offset)

    def write(self, path, data, offset, fh):
        self._wait()
        return self._call(os.pwrite, fh, data, offset)

    def truncate(self, path, length, fh=None):
        self._wait()
        with open(self._path(path), "r+b") as f:
            f.truncate(length)

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        return self._call(os.close, fh)

    def fsync(self, path, datasync, fh):
        self._wait()
        return self._call(os.fsync, fh)

    def fsyncdir(self, path, datasync, fh):
        self._wait()
        return 0


def main(backing, mountpoint, hold):
    FUSE(HangingShare(backing, hold), mountpoint, foreground=True, nothreads=False,
         attr_timeout=0, entry_timeout=0)


if __name__ == "__main__":
    main(*sys.argv[1:4])
