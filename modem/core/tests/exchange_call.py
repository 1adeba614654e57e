"""What the exchange call tests share: the processes a failed check stops,
starting the PCs and opening their ttys, talking to a modem's tty (an AT
command and the answer it waits for), an echo and a hang-up.
"""
import os
import select
import signal
import subprocess
import sys
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "platform", "testing", "merovia"))
import file_events  # noqa: E402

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


def tty_lines(proc, n):
    """The first `n` lines the run prints (its ttys' names among them)."""
    got = b""
    end = time.monotonic() + 30
    while got.count(b"\n") < n and time.monotonic() < end:
        if select.select([proc.stdout], [], [], 0.1)[0]:
            chunk = os.read(proc.stdout.fileno(), 4096)
            if not chunk:
                break
            got += chunk
    return got.decode().splitlines()


def start_pcs(argv, err, pcs=1):
    """Starts the run (`argv`, its standard error to `err`) and opens each
    PC's tty raw: the run and the ttys' descriptors."""
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=open(err, "w"))
    running.append(proc)
    lines = tty_lines(proc, 3 * pcs)
    names = [line for line in lines if line.startswith("ttyCV: /")]
    check(len(names) >= pcs, "the ttys are named: %r\n%s" % (lines, log_of(err)))
    fds = []
    for name in names[:pcs]:
        fd = os.open(name[len("ttyCV: "):], os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        fds.append(fd)
    return proc, fds


def echoes(fd, text, err, seconds=60):
    """Types `text` and waits for the far end's echo of it."""
    os.write(fd, text)
    back = b""
    end = time.monotonic() + seconds
    while len(back.lstrip(b"\r\n")) < len(text) and time.monotonic() < end:
        if select.select([fd], [], [], 0.1)[0]:
            back += os.read(fd, 4096)
    # The CONNECT line's end may come before the echo.
    check(back.lstrip(b"\r\n") == text, "the echo matches: %r\n%s" % (back, log_of(err)[-3000:]))


def hang_up(fd, far, far_err):
    """+++ and ATH end the call, the far end hears it; the far end stops."""
    talk(fd, b"+++", b"OK\r\n", 30)
    talk(fd, b"ATH\r", b"OK\r\n", 30)
    check(file_events.wait_for_text(far_err, "HANGUP", 30),
          "ATH hangs the far end up:\n" + log_of(far_err))
    far.terminate()
    far.wait(timeout=30)


def stop_pcs(pcs, fds, err):
    """+++ and ATH end each PC's call; then the ttys close and the run
    stops cleanly on SIGTERM."""
    for fd in fds:
        talk(fd, b"+++", b"OK\r\n", 30)
        talk(fd, b"ATH\r", b"OK\r\n", 30)
    for fd in fds:
        os.close(fd)
    pcs.send_signal(signal.SIGTERM)
    check(pcs.wait(timeout=60) == 0, "the PCs stop cleanly:\n" + log_of(err))
    pcs.stdout.close()
    running.remove(pcs)
