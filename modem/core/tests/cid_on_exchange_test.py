#!/usr/bin/env python3
"""Caller ID over the exchange, the modem as scripts/run starts it at
pace=fast: a far end (20) calls the PC (10); with AT#CID=1 the tty shows
RING, the DATE, TIME and "NMBR = 20" lines, then RING again, on the US
plan (Bell 202) and on the 425 plan (V.23); AT#CID=2 gives one line of
hexadecimal digits instead (the message type 80 first), AT#CID=0 none, on
both plans.

  cid_on_exchange_test.py RUN_ON_EXCHANGE KMODHOST MODULE_DIR TTYCTL HWEXCHANGE HWMODEMFAREND
                          MACHINE
"""
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from exchange_call import check, log_of, read_until, running, talk  # noqa: E402

run, kmodhost, module_dir, ttyctl, hwexchange, hwmodemfarend, machine = sys.argv[1:8]


def between_rings(plan, cid):
    """The tty's lines from the first RING to the second."""
    with tempfile.TemporaryDirectory() as folder:
        far_socket = os.path.join(folder, "far")
        err = os.path.join(folder, "run.err")
        modem = subprocess.Popen([run, kmodhost, module_dir, ttyctl, hwexchange, machine,
                                  "farend=20:%s:10" % far_socket, "pace=fast", "plan=" + plan],
                                 stdout=subprocess.PIPE, stderr=open(err, "w"))
        running.append(modem)
        lines = b""
        end = time.monotonic() + 30
        while lines.count(b"\n") < 3 and time.monotonic() < end:
            if select.select([modem.stdout], [], [], 0.1)[0]:
                chunk = os.read(modem.stdout.fileno(), 4096)
                if not chunk:
                    break
                lines += chunk
        lines = lines.decode().splitlines()
        check(len(lines) >= 1 and lines[0].startswith("ttyCV: /"),
              "the tty is named: %r\n%s" % (lines, log_of(err)))
        fd = os.open(lines[0][len("ttyCV: "):], os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        talk(fd, b"AT#CID=%d\r" % cid, b"\r\nOK\r\n")
        far_err = os.path.join(folder, "far.err")
        far = subprocess.Popen([hwmodemfarend, far_socket, "call", "modem=v21",
                                "role=originate"], stderr=open(far_err, "w"))
        running.append(far)
        talk(fd, b"", b"RING\r\n", 30)
        got = read_until(fd, b"RING\r\n", 60)
        check(got.endswith(b"RING\r\n"), "%s, #CID=%d: a second RING: %r\n%s" %
              (plan, cid, got, log_of(err)[-3000:]))
        os.close(fd)
        far.terminate()
        far.wait(timeout=30)
        running.remove(far)
        modem.send_signal(signal.SIGTERM)
        check(modem.wait(timeout=60) == 0, "the modem stops cleanly:\n" + log_of(err))
        modem.stdout.close()
        running.remove(modem)
        return [l for l in got.decode(errors="replace").split("\r\n")[:-2] if l]


for plan in ("us", "425"):
    lines = between_rings(plan, 1)
    check(len(lines) == 3 and re.fullmatch(r"DATE = \d{4}", lines[0]) and
          re.fullmatch(r"TIME = \d{4}", lines[1]) and lines[2] == "NMBR = 20",
          "%s: the caller-ID lines: %r" % (plan, lines))
    lines = between_rings(plan, 2)
    check(len(lines) == 1 and re.fullmatch(r"80[0-9a-f]+", lines[0]),
          "%s, #CID=2: one hexadecimal line: %r" % (plan, lines))
    check(between_rings(plan, 0) == [], "%s, #CID=0: nothing between the rings" % plan)
print("ok")
