#!/usr/bin/env python3
"""V.22 over the exchange, the modem as scripts/run starts it at
pace=fast, against spandsp's V.22bis (hwmodemfarend): with error control
off and V.22 chosen (AT\\N0+MS=22,0) a dial to a far end answering with
ANS, then V.22bis, gives CONNECT 1200, and typed text comes back from the
echoing far end.

  v22_on_exchange_test.py RUN_ON_EXCHANGE KMODHOST MODULE_DIR TTYCTL HWEXCHANGE HWMODEMFAREND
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

with tempfile.TemporaryDirectory() as folder:
    answers = os.path.join(folder, "answers")
    err = os.path.join(folder, "run.err")
    modem, (fd,) = start_pcs([run, kmodhost, module_dir, ttyctl, hwexchange, machine,
                              "farend=20:%s" % answers, "pace=fast"], err)

    # V.22 to a V.22bis answerer: it falls back to 1200 bit/s.
    far_err = os.path.join(folder, "answers.err")
    far = subprocess.Popen([hwmodemfarend, answers, "modem=v22bis", "role=answer", "ans"],
                           stderr=open(far_err, "w"))
    running.append(far)
    check(file_events.wait_for_text(err, "20 far end connected", 30),
          "the far end is on the line:\n" + log_of(err)[-3000:])
    talk(fd, b"AT\\N0+MS=22,0\r", b"OK\r\n")
    os.write(fd, b"ATX4DT20\r")
    got = read_until(fd, b"CONNECT 1200", 90)
    check(b"CONNECT 1200" in got, "a V.22 dial connects: %r\n%s\n%s" %
          (got, log_of(far_err), log_of(err)[-5000:]))
    check(file_events.wait_for_text(far_err, "TRAINED 1200", 30),
          "the far end trains at 1200 bit/s:\n" + log_of(far_err))
    echoes(fd, b"".join(b"%02d over V.22\r\n" % i for i in range(4)), err)
    hang_up(fd, far, far_err)

    os.close(fd)
    modem.send_signal(signal.SIGTERM)
    check(modem.wait(timeout=60) == 0, "the modem stops cleanly:\n" + log_of(err))
    modem.stdout.close()
print("ok")
