#!/usr/bin/env python3
"""Bell 103 and V.23 over the exchange against spandsp's FSK modems
(hwmodemfarend), the modem as scripts/run starts it at pace=fast, error
control off:

- AT\\N0+MS=103,0 and ATX4DT20 to a Bell 103 answerer: CONNECT 300, and
  typed text comes back from the echoing far end; a Bell 103 far end's
  call, RING and ATA: CONNECT 300 and the echo.
- AT\\N0+MS=23,0 and ATX4DT21 to a far end sending ANS, then V.23 as the
  answering (forward) side: CONNECT 1200, text out at 75 bit/s and back at
  1200; a V.23 far end's call (it is the backward side), ATA: CONNECT, text
  out at 1200 bit/s and back at 75.

Each call ends with +++ and ATH, and the far end hears the hang-up.

  fsk_on_exchange_test.py RUN_ON_EXCHANGE KMODHOST MODULE_DIR TTYCTL HWEXCHANGE HWMODEMFAREND
                          MACHINE
"""
import os
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "platform", "testing", "merovia"))
import file_events  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from exchange_call import (check, echoes, hang_up, log_of, read_until, running,  # noqa: E402
                           start_pcs, talk)

run, kmodhost, module_dir, ttyctl, hwexchange, hwmodemfarend, machine = sys.argv[1:8]

# (setting, far end's number, its options, who calls, what our CONNECT says)
CALLS = (
    (b"103", "20", ["modem=bell103", "role=answer"], "we", b"CONNECT 300"),
    (b"103", "21", ["modem=bell103", "role=originate", "call"], "far", b"CONNECT 300"),
    (b"23", "22", ["modem=v23", "role=answer", "ans"], "we", b"CONNECT 1200"),
    (b"23", "23", ["modem=v23", "role=originate", "call"], "far", b"CONNECT"),
)

with tempfile.TemporaryDirectory() as folder:
    err = os.path.join(folder, "run.err")
    sockets = {number: os.path.join(folder, "far" + number) for _, number, _, _, _ in CALLS}
    modem, (fd,) = start_pcs([run, kmodhost, module_dir, ttyctl, hwexchange, machine] +
                             ["farend=%s:%s:10" % (n, s) for n, s in sorted(sockets.items())] +
                             ["pace=fast"], err)
    for setting, number, options, caller, connect in CALLS:
        what = "%s, %s calling" % (" ".join(options), caller)
        talk(fd, b"AT\\N0+MS=" + setting + b",0\r", b"\r\nOK\r\n")
        far_err = os.path.join(folder, "far%s.err" % number)
        far = subprocess.Popen([hwmodemfarend, sockets[number]] + options,
                               stderr=open(far_err, "w"))
        running.append(far)
        check(file_events.wait_for_text(err, number + " far end connected", 30),
              "the far end is on the line:\n" + log_of(err)[-3000:])
        if caller == "we":
            os.write(fd, b"ATX4DT" + number.encode() + b"\r")
        else:
            talk(fd, b"", b"RING\r\n", 30)
            os.write(fd, b"ATA\r")
        got = read_until(fd, connect, 90)
        check(connect in got, "%s: %r\n%s\n%s" % (what, got, log_of(far_err),
                                                  log_of(err)[-5000:]))
        read_until(fd, b"\n", 5)
        check(file_events.wait_for_text(far_err, "CARRIER UP", 30),
              "%s: the far end hears our carrier:\n%s" % (what, log_of(far_err)))
        # Long enough that sending it takes more than the escape's guard
        # time: the echo's end comes later than that after the last key.
        echoes(fd, b"".join(b"%02d over %s, the quick brown fox\r\n" % (i, setting)
                            for i in range(3)), err, 90)
        hang_up(fd, far, far_err)
        running.remove(far)

    os.close(fd)
    modem.send_signal(signal.SIGTERM)
    check(modem.wait(timeout=60) == 0, "the modem stops cleanly:\n" + log_of(err))
    modem.stdout.close()
print("ok")
