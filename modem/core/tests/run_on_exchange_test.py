#!/usr/bin/env python3
"""The modem as scripts/run starts it by default: the card driver on the
simulated ICH2 PC with its line on the exchange program.  It names the tty,
the preload and the PC's number; a far end's call rings (RING on the tty)
and is answered with ATA
(off hook, answer, joined, ANSWER at the far end) and ended with ATH
(HANGUP at the far end); a dial goes off hook and hears dial tone; with
pcs=2 both PCs are named, and a pulse dial from one reaches the other (the
exchange takes the pulse digits, RING on the called tty, ATA joins the call)
and ATH on either side ends it; SIGTERM stops everything and leaves nothing
behind.

  run_on_exchange_test.py RUN_ON_EXCHANGE KMODHOST MODULE_DIR TTYCTL HWEXCHANGE HWFAREND MACHINE
"""
import os
import select
import signal
import subprocess
import sys
import tempfile
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "platform", "testing", "merovia"))
import file_events  # noqa: E402

run, kmodhost, module_dir, ttyctl, hwexchange, hwfarend, machine = sys.argv[1:8]


running = []


def check(cond, what):
    if not cond:
        print("FAILED:", what)
        for p in running:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                p.wait(timeout=30)
        sys.exit(1)


def wait_for(path, text, seconds=20, count=1):
    return file_events.wait_for_text(path, text, seconds, count)


class Run:
    def __init__(self, folder, *args):
        self.err = os.path.join(folder, "run.err")
        self.proc = subprocess.Popen(
            [run, kmodhost, module_dir, ttyctl, hwexchange, machine, *args],
            stdout=subprocess.PIPE, stderr=open(self.err, "w"))
        running.append(self.proc)

    def lines(self, n):
        got = b""
        fd = self.proc.stdout.fileno()
        end = time.monotonic() + 30
        while got.count(b"\n") < n and time.monotonic() < end:
            if select.select([fd], [], [], 0.1)[0]:
                chunk = os.read(fd, 4096)
                if not chunk:
                    break
                got += chunk
        return got.decode().splitlines()

    def log(self):
        with open(self.err, errors="replace") as f:
            return f.read()

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        rc = self.proc.wait(timeout=30)
        self.proc.stdout.close()
        return rc


def talk(fd, send, until, seconds=10):
    os.write(fd, send)
    got = b""
    end = time.monotonic() + seconds
    while until not in got and time.monotonic() < end:
        if select.select([fd], [], [], 0.05)[0]:
            got += os.read(fd, 1024)
    check(until in got, "%r answers %r, got %r" % (send, until, got))


with tempfile.TemporaryDirectory() as folder:
    far_socket = os.path.join(folder, "far")
    r = Run(folder, "farend=20:%s:10" % far_socket)
    lines = r.lines(3)
    check(len(lines) == 3 and lines[0].startswith("ttyCV: /") and
          lines[1].startswith("preload: LD_PRELOAD=") and lines[2] == "number: 10",
          "the tty, the preload and the number are named: %r\n%s" % (lines, r.log()))
    path = lines[0][len("ttyCV: "):]
    work = os.path.dirname(os.path.dirname(path))
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    talk(fd, b"AT\r", b"\r\nOK\r\n")

    far_err = os.path.join(folder, "far.err")
    far = subprocess.Popen([hwfarend, far_socket, "call"], stderr=open(far_err, "w"))
    running.append(far)
    check(wait_for(r.err, "10 ringing"), "the far end's call rings the PC:\n" + r.log())
    # The card's ring indications reach the terminal as RING.
    talk(fd, b"", b"RING\r\n", 20)
    os.write(fd, b"ATA\r")
    for text in ("10 off hook", "10 answer", "20-10 joined"):
        check(wait_for(r.err, text), "ATA: %r in the exchange's log:\n%s" % (text, r.log()))
    check(wait_for(far_err, "ANSWER"), "the far end hears the answer")
    os.write(fd, b"ATH\r")
    check(wait_for(far_err, "HANGUP"), "ATH hangs the far end up")
    far.terminate()
    far.wait(timeout=30)
    talk(fd, b"AT\r", b"OK\r\n")

    # The dial goes off hook, hears the exchange's dial tone and dials; the
    # far end at 20 has gone, so the exchange answers with its reorder tone,
    # which is heard as busy.
    talk(fd, b"ATX4DT20\r", b"BUSY\r\n", 30)
    check(wait_for(r.err, "10 dial tone"), "a dial hears dial tone:\n" + r.log())
    check(wait_for(r.err, "10 calls 20"), "the exchange hears the digits:\n" + r.log())
    talk(fd, b"AT\r", b"OK\r\n")
    os.close(fd)
    check(r.stop() == 0, "the modem stops cleanly:\n" + r.log())
    check(not os.path.exists(work), "the working folder is gone")

    r = Run(folder, "pcs=2", "pace=fast")
    lines = r.lines(6)
    check([l.split(":")[0] for l in lines] == ["ttyCV", "preload", "number"] * 2 and
          lines[2] == "number: 10" and lines[5] == "number: 11" and lines[0] != lines[3],
          "both PCs are named: %r\n%s" % (lines, r.log()))
    a = os.open(lines[0][len("ttyCV: "):], os.O_RDWR | os.O_NOCTTY)
    b = os.open(lines[3][len("ttyCV: "):], os.O_RDWR | os.O_NOCTTY)
    tty.setraw(a)
    tty.setraw(b)
    talk(a, b"AT\r", b"OK\r\n")
    talk(b, b"AT\r", b"OK\r\n")
    # The called side hangs up first, then the caller.
    for call, (first, fn, second, sn) in enumerate(((b, "11", a, "10"), (a, "10", b, "11")), 1):
        os.write(a, b"ATX3DP11\r")
        check(wait_for(r.err, "10 calls 11", 30, call),
              "call %d: the exchange takes the pulse digits:\n%s" % (call, r.log()))
        check(r.log().count("10 digit 1 (pulse)") == 2 * call,
              "call %d: one digit per pulse train:\n%s" % (call, r.log()))
        talk(b, b"", b"RING\r\n", 20)
        os.write(b, b"ATA\r")
        for text in ("11 answer", "10-11 joined"):
            check(wait_for(r.err, text, 20, call),
                  "call %d, ATA: %r in the exchange's log:\n%s" % (call, text, r.log()))
        ended = r.log().count(fn + " hang-up") + 1
        os.write(first, b"ATH\r")
        check(wait_for(r.err, fn + " hang-up", 20, ended),
              "call %d: ATH on %s ends the call:\n%s" % (call, fn, r.log()))
        hooks = r.log().count(sn + " on hook") + 1
        os.write(second, b"ATH\r")
        check(wait_for(r.err, sn + " on hook", 20, hooks),
              "call %d: %s hangs up too:\n%s" % (call, sn, r.log()))
        talk(a, b"AT\r", b"OK\r\n")
        talk(b, b"AT\r", b"OK\r\n")
    os.close(a)
    os.close(b)
    check(r.stop() == 0, "two PCs stop cleanly:\n" + r.log())
print("ok")
