#!/usr/bin/env python3
"""Two PCs in a call on the loop-back test pump (ATS32=254) over the
exchange (pcs=2, pace=fast).  The test pump hands back what each modem
sends and puts silence on the line, so a caller's call progress never hears
an answer tone: a plain dial ends in NO ANSWER after S7 seconds.  The call
is therefore made as a Hayes modem starts a connection the far end does not
announce: the caller dials with a ';' (it stays off hook in command state),
the called PC answers on the first ring and connects, the exchange joins
the lines, and then ATD with no number starts the caller's side at once.
Both report CONNECT, each gets its own text back, and +++ and ATH end the
call on both.  A second such call is left connected: both terminals close
and the run is stopped at once, while the modems are still going on hook;
the PCs stop cleanly all the same.

  test_pump_pcs_on_exchange_test.py RUN_ON_EXCHANGE KMODHOST MODULE_DIR TTYCTL HWEXCHANGE MACHINE
"""
import os
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from exchange_call import check, log_of, read_until, running, start_pcs, talk  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "platform", "testing", "merovia"))
import file_events  # noqa: E402

run, kmodhost, module_dir, ttyctl, hwexchange, machine = sys.argv[1:7]

with tempfile.TemporaryDirectory() as folder:
    err = os.path.join(folder, "run.err")
    pcs, (a, b) = start_pcs([run, kmodhost, module_dir, ttyctl, hwexchange, machine, "pcs=2",
                             "pace=fast"], err, 2)
    # No guard time (S12=0): the escape is taken as soon as it comes (the
    # guard times are tested on the virtual clock).
    talk(b, b"ATS12=0S32=254S0=1\r", b"OK\r\n")
    talk(a, b"ATS12=0S32=254\r", b"OK\r\n")

    # A plain dial: the called PC connects, the caller hears only silence.
    talk(a, b"ATS7=5D11\r", b"NO ANSWER\r\n", 60)
    got = read_until(b, b"CONNECT", 30)
    check(b"CONNECT" in got, "the called PC connects: %r\n%s" % (got, log_of(err)[-4000:]))
    talk(b, b"+++", b"OK\r\n", 30)
    talk(b, b"ATH\r", b"OK\r\n", 30)
    # Both lines back on hook at the exchange before the next call.
    check(file_events.wait_for_text(err, "10 on hook", 30) and
          file_events.wait_for_text(err, "11 on hook", 30),
          "both hang up:\n" + log_of(err)[-4000:])

    # The dial that stays in command state, then the caller's side.  A
    # start on the test pump leaves S32 at 56, so each call sets it again.
    talk(b, b"ATS32=254\r", b"OK\r\n")
    talk(a, b"ATS32=254S7=60D11;\r", b"OK\r\n", 30)
    got = read_until(b, b"CONNECT\r\n", 30)
    check(b"RING" in got and b"CONNECT" in got,
          "the called PC rings and connects: %r\n%s" % (got, log_of(err)[-4000:]))
    # The lines are joined before the caller starts (the second call's
    # join: the first call was joined too).
    check(file_events.wait_for_text(err, "10-11 joined", 30, count=2),
          "the exchange joins the lines:\n" + log_of(err)[-4000:])
    talk(a, b"ATD\r", b"CONNECT\r\n", 30)

    for fd, text in ((a, b"from the caller 0123456789\r"), (b, b"from the called 9876543210\r")):
        talk(fd, text, text, 30)
    for fd in (a, b):
        talk(fd, b"+++", b"OK\r\n", 30)
        talk(fd, b"ATH\r", b"OK\r\n", 30)
    check(file_events.wait_for_text(err, "10 on hook", 30, count=2) and
          file_events.wait_for_text(err, "11 on hook", 30, count=2),
          "both hang up:\n" + log_of(err)[-4000:])

    # Connected again; the terminals close and the run stops at once.
    talk(b, b"ATS32=254\r", b"OK\r\n")
    talk(a, b"ATS32=254D11;\r", b"OK\r\n", 30)
    got = read_until(b, b"CONNECT\r\n", 30)
    check(b"CONNECT" in got, "the called PC connects again: %r" % got)
    talk(a, b"ATD\r", b"CONNECT\r\n", 30)
    os.close(a)
    os.close(b)
    pcs.send_signal(signal.SIGTERM)
    try:
        status = pcs.wait(timeout=60)
    except subprocess.TimeoutExpired:
        status = None
    check(status == 0, "PCs stopped in a call stop cleanly (%r):\n%s" % (status, log_of(err)[-4000:]))
    pcs.stdout.close()
    running.remove(pcs)
print("ok")
