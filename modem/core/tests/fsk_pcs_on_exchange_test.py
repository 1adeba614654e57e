#!/usr/bin/env python3
"""V.23 and Bell 103 calls between two PCs on the exchange (pcs=2,
pace=fast), the modems as scripts/run starts them: with error control off
and the modulation chosen on both (AT\\N0+MS=103,0 or AT\\N0+MS=23,0), one
dials the other, the other answers, both connect and text crosses both
ways; +++ and ATH end the call.

  fsk_pcs_on_exchange_test.py RUN_ON_EXCHANGE KMODHOST MODULE_DIR TTYCTL HWEXCHANGE MACHINE
"""
import os
import select
import signal
import subprocess
import sys
import tempfile
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from exchange_call import check, log_of, read_until, running, talk  # noqa: E402

run, kmodhost, module_dir, ttyctl, hwexchange, machine = sys.argv[1:7]


def tty_lines(proc, n):
    got = b""
    end = time.monotonic() + 30
    while got.count(b"\n") < n and time.monotonic() < end:
        if select.select([proc.stdout], [], [], 0.1)[0]:
            chunk = os.read(proc.stdout.fileno(), 4096)
            if not chunk:
                break
            got += chunk
    return got.decode().splitlines()


def crosses(src, dst, text, seconds):
    os.write(src, text)
    got = read_until(dst, text, seconds)
    check(text in got, "the text crosses: %r" % got)


# (setting, what the caller's CONNECT says, what the answerer's says)
for setting, caller_connect, answer_connect in ((b"103", b"CONNECT 300", b"CONNECT 300"),
                                                (b"23", b"CONNECT 1200", b"CONNECT")):
    with tempfile.TemporaryDirectory() as folder:
        err = os.path.join(folder, "run.err")
        pcs = subprocess.Popen([run, kmodhost, module_dir, ttyctl, hwexchange, machine, "pcs=2",
                                "pace=fast"], stdout=subprocess.PIPE, stderr=open(err, "w"))
        running.append(pcs)
        lines = tty_lines(pcs, 6)
        check(len(lines) >= 6, "both PCs are named: %r\n%s" % (lines, log_of(err)))
        a = os.open(lines[0][len("ttyCV: "):], os.O_RDWR | os.O_NOCTTY)
        b = os.open(lines[3][len("ttyCV: "):], os.O_RDWR | os.O_NOCTTY)
        tty.setraw(a)
        tty.setraw(b)
        talk(a, b"AT\\N0+MS=" + setting + b",0\r", b"OK\r\n")
        talk(b, b"AT\\N0+MS=" + setting + b",0\r", b"OK\r\n")
        os.write(a, b"ATX4DT11\r")
        talk(b, b"", b"RING\r\n", 30)
        os.write(b, b"ATA\r")
        for fd, who, connect in ((a, "A", caller_connect), (b, "B", answer_connect)):
            got = read_until(fd, connect, 90)
            check(connect in got, "%s %s connects: %r\n%s" % (setting, who, got,
                                                             log_of(err)[-4000:]))
        # The CONNECT lines' ends, then text each way (75 bit/s from the
        # V.23 caller).
        read_until(a, b"\n", 5)
        read_until(b, b"\n", 5)
        crosses(a, b, b"from A to B 0123456789\r\n", 90)
        crosses(b, a, b"from B to A 9876543210\r\n", 90)
        talk(a, b"+++", b"OK\r\n", 30)
        talk(a, b"ATH\r", b"OK\r\n", 30)
        os.close(a)
        os.close(b)
        pcs.send_signal(signal.SIGTERM)
        check(pcs.wait(timeout=60) == 0, "two PCs stop cleanly:\n" + log_of(err))
        pcs.stdout.close()
        running.remove(pcs)
print("ok")
