#!/usr/bin/env python3
"""A share that stops answering, for the tests: a FUSE file system that mirrors a folder, reading
and writing, and on command holds its calls as a network share whose server has gone away does.

    stallfs.py FOLDER MOUNT_POINT CONTROL_FOLDER

It runs in the foreground until it is unmounted or killed. Commands are files in CONTROL_FOLDER:
  stall   holds the calls while it exists: every call when it says "all", only reads when it says
          "reads", only reads of a byte at or past an offset when it says "reads from OFFSET", only
          those of them that read again what was read before when it says "rereads from
          OFFSET", only the calls that change something (create, write, rename, ...) when it
          says "writes", only the listings of folders when it says "listings", only the looks at
          what an entry is (its attributes) when it says "stats"; a held
          call goes on once the file is removed, or after a minute at most, so a test that fails
          cannot hang for good;
  log     the file system appends the name of every call it gets, one a line;
  held    and the name of every call it holds, once the call is held.
Entries and attributes are not cached and reads bypass the page cache, so every look at the
mount reaches this program.
"""
import os
import sys
import threading
import time

from fusepy import FUSE, Operations  # Debian names the module fusepy

MOST_HELD_SECONDS = 60
WRITES = {"create", "write", "truncate", "flush", "fsync", "rename", "unlink", "chmod", "utimens"}


class StallFs(Operations):
    def __init__(self, folder, control):
        self.folder = folder
        self.control = control
        self.log_lock = threading.Lock()
        self.read_before = set()  # (path, offset) of every read so far

    def _call(self, name, offset=0, reread=False, size=0):
        with self.log_lock, open(os.path.join(self.control, "log"), "a") as log:
            log.write(name + "\n")
        deadline = time.monotonic() + MOST_HELD_SECONDS
        told = False
        while time.monotonic() < deadline:
            try:
                with open(os.path.join(self.control, "stall")) as stall:
                    what = stall.read().split()
            except FileNotFoundError:
                return
            held = what == ["all"] or (what == ["writes"] and name in WRITES) or (
                what == ["listings"] and name == "readdir") or (
                what == ["stats"] and name == "getattr") or (
                name == "read" and (what == ["reads"] or (
                    what[:2] == ["reads", "from"] and offset + size > int(what[2])) or (
                    what[:2] == ["rereads", "from"] and reread and offset >= int(what[2]))))
            if not held:
                return
            if not told:
                told = True
                with self.log_lock, open(os.path.join(self.control, "held"), "a") as log:
                    log.write(name + "\n")
            time.sleep(0.02)

    def _path(self, path):
        return os.path.join(self.folder, path.lstrip("/"))

    def getattr(self, path, fh=None):
        self._call("getattr")
        info = os.lstat(self._path(path))
        return {key: getattr(info, key) for key in (
            "st_atime", "st_ctime", "st_gid", "st_mode", "st_mtime", "st_nlink", "st_size",
            "st_uid")}

    def readdir(self, path, fh):
        self._call("readdir")
        return [".", ".."] + os.listdir(self._path(path))

    def open(self, path, flags):
        self._call("open")
        return os.open(self._path(path), flags)

    def create(self, path, mode, fi=None):
        self._call("create")
        return os.open(self._path(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)

    def write(self, path, data, offset, fh):
        self._call("write")
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        self._call("truncate")
        os.truncate(self._path(path), length)

    def flush(self, path, fh):
        self._call("flush")
        return 0

    def fsync(self, path, datasync, fh):
        self._call("fsync")
        os.fsync(fh)
        return 0

    def rename(self, old, new):
        self._call("rename")
        os.rename(self._path(old), self._path(new))

    def unlink(self, path):
        self._call("unlink")
        os.unlink(self._path(path))

    def chmod(self, path, mode):
        self._call("chmod")
        os.chmod(self._path(path), mode)

    def utimens(self, path, times=None):
        self._call("utimens")
        os.utime(self._path(path), times)

    def read(self, path, size, offset, fh):
        with self.log_lock:
            reread = (path, offset) in self.read_before
            self.read_before.add((path, offset))
        self._call("read", offset, reread, size)
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0

    def statfs(self, path):
        self._call("statfs")
        info = os.statvfs(self._path(path))
        return {key: getattr(info, key) for key in (
            "f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files",
            "f_flag", "f_frsize", "f_namemax")}


def main():
    folder, mount_point, control = sys.argv[1:4]
    FUSE(StallFs(os.path.realpath(folder), os.path.realpath(control)), mount_point,
         foreground=True, nothreads=False, fsname="stallfs", attr_timeout=0,
         entry_timeout=0, negative_timeout=0, direct_io=True)


if __name__ == "__main__":
    main()
