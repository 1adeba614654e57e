"""What the exchange call tests share: the processes a failed check stops,
and talking to the modem's tty (an AT command and the answer it waits for).
"""
import os
import select
import signal
import sys
import time

running = []  # processes stopped when a check fails


def check(cond, what):
    if not cond:
        print("FAILED:", what)
        for p in running:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                p.wait(timeout=30)
        sys.exit(1)


def log_of(path):
    with open(path, errors="replace") as f:
        return f.read()


def read_until(fd, until, seconds):
    """What the tty gives until `until` has come (or the time is up)."""
    got = b""
    end = time.monotonic() + seconds
    while until not in got and time.monotonic() < end:
        if select.select([fd], [], [], 0.05)[0]:
            got += os.read(fd, 4096)
    return got


def talk(fd, send, until, seconds=10):
    os.write(fd, send)
    got = read_until(fd, until, seconds)
    check(until in got, "%r answers %r, got %r" % (send, until, got))
    return got
