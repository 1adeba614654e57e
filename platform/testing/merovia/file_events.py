"""Waits of the Python tests on the file system's own events (inotify), for
servers and programs that say what they did in files: a test wakes when a
file in the folder changes, never on a timer of its own.

    with FolderWatch(folder) as watch:
        watch.wait_until(lambda: os.path.exists(marker), seconds)
"""

import ctypes
import os
import select
import time

_IN_MODIFY = 0x002
_IN_ATTRIB = 0x004
_IN_CLOSE_WRITE = 0x008
_IN_MOVED_TO = 0x080
_IN_CREATE = 0x100
_IN_DELETE = 0x200
_IN_NONBLOCK = 0o4000
_IN_CLOEXEC = 0o2000000
_CHANGES = _IN_MODIFY | _IN_ATTRIB | _IN_CLOSE_WRITE | _IN_MOVED_TO | _IN_CREATE | _IN_DELETE

_libc = ctypes.CDLL(None, use_errno=True)


class FolderWatch:
    """The changes of the files in one folder (not below it)."""

    def __init__(self, folder):
        self.fd = _libc.inotify_init1(_IN_NONBLOCK | _IN_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if _libc.inotify_add_watch(self.fd, os.fsencode(folder), _CHANGES) < 0:
            error = ctypes.get_errno()
            os.close(self.fd)
            raise OSError(error, "inotify_add_watch " + folder)

    def close(self):
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def wait_until(self, done, seconds, streams=()):
        """Tests done() at once and after every change in the folder, or
        when one of the streams (pipes of programs) has output or ends,
        until it holds or seconds pass; answers whether it held."""
        end = time.monotonic() + seconds
        streams = list(streams)
        while not done():
            left = end - time.monotonic()
            if left <= 0:
                return done()
            readable, _, _ = select.select([self.fd] + streams, [], [], left)
            for fd in readable:
                try:
                    data = os.read(fd, 4096)
                except BlockingIOError:
                    continue
                if not data and fd != self.fd:
                    streams.remove(fd)  # the program ended: test once more
        return True


def wait_for_text(path, text, seconds, count=1):
    """Waits until the file holds text count times; answers whether it did."""

    def there():
        try:
            with open(path, errors="replace") as f:
                return f.read().count(text) >= count
        except FileNotFoundError:
            return False

    with FolderWatch(os.path.dirname(os.path.abspath(path))) as watch:
        return watch.wait_until(there, seconds)
