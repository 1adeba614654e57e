#!/usr/bin/env python3
"""Dialling over the exchange, the modem as scripts/run starts it at
pace=fast: a dial to the PC's own number gives BUSY; a dial to a far end
that never answers gives NO ANSWER after the carrier wait (S7); with error
control off and V.21 chosen (AT\\N0+MS=21,0), a dial to a far end with
spandsp's V.21 modem (hwmodemfarend, answering, echoing) gives CONNECT 300
and typed text comes back; with two PCs (pcs=2) and V.21 on both, one dials
the other (tone), the other answers, both give CONNECT 300 and text crosses
both ways.

  dial_on_exchange_test.py RUN_ON_EXCHANGE KMODHOST MODULE_DIR TTYCTL HWEXCHANGE HWMODEMFAREND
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
    never = os.path.join(folder, "never")
    answers = os.path.join(folder, "answers")
    err = os.path.join(folder, "run.err")
    modem, (fd,) = start_pcs([run, kmodhost, module_dir, ttyctl, hwexchange, machine,
                              "farend=20:%s" % answers, "farend=30:%s" % never, "pace=fast"], err)
    talk(fd, b"AT\r", b"OK\r\n")

    # The PC's own number (10) is busy.
    talk(fd, b"ATX4DT10\r", b"BUSY\r\n", 60)
    check(file_events.wait_for_text(err, "10 calls 10", 5), "the exchange heard 10:\n" +
          log_of(err)[-3000:])
    check(file_events.wait_for_text(err, "10 on hook", 30), "BUSY hangs up:\n" + log_of(err)[-3000:])
    talk(fd, b"AT\r", b"OK\r\n")

    # A far end that rings for ever: NO ANSWER after S7.
    never_err = os.path.join(folder, "never.err")
    far = subprocess.Popen([hwmodemfarend, never, "modem=v21", "role=answer",
                            "answer=1000000"], stderr=open(never_err, "w"))
    running.append(far)
    check(file_events.wait_for_text(err, "30 far end connected", 30),
          "the far end is on the line:\n" + log_of(err)[-3000:])
    talk(fd, b"ATS7=8\r", b"OK\r\n")
    os.write(fd, b"ATX4DT30\r")
    got = read_until(fd, b"_ANSWER\r\n", 90)
    check(b"NO ANSWER\r\n" in got, "a dial to 30 gives NO ANSWER: %r\n%s" % (got, log_of(err)[-4000:]))
    check("RING" in log_of(never_err), "the far end rang:\n" + log_of(never_err))
    check(file_events.wait_for_text(err, "10 on hook", 30, count=2),
          "NO ANSWER hangs up:\n" + log_of(err)[-3000:])
    far.terminate()
    far.wait(timeout=30)

    # V.21 to a far end that answers: CONNECT 300 and the text comes back.
    far_err = os.path.join(folder, "far.err")
    far = subprocess.Popen([hwmodemfarend, answers, "modem=v21", "role=answer"],
                           stderr=open(far_err, "w"))
    running.append(far)
    check(file_events.wait_for_text(err, "20 far end connected", 30),
          "the far end is on the line:\n" + log_of(err)[-3000:])
    talk(fd, b"ATS7=50\\N0+MS=21,0\r", b"OK\r\n")
    os.write(fd, b"ATX4DT20\r")
    got = read_until(fd, b"CONNECT 300", 90)
    check(b"CONNECT 300" in got, "a V.21 dial connects: %r\n%s" % (got, log_of(err)[-5000:]))
    echoes(fd, b"".join(b"%02d the quick brown fox jumps over the lazy dog\r\n" % i
                        for i in range(4)), err)
    hang_up(fd, far, far_err)
    os.close(fd)
    modem.send_signal(signal.SIGTERM)
    check(modem.wait(timeout=60) == 0, "the modem stops cleanly:\n" + log_of(err))
    modem.stdout.close()


def crosses(src, dst, text):
    os.write(src, text)
    got = read_until(dst, text, 60)
    check(text in got, "the text crosses: %r" % got)


with tempfile.TemporaryDirectory() as folder:
    err = os.path.join(folder, "run.err")
    pcs, (a, b) = start_pcs([run, kmodhost, module_dir, ttyctl, hwexchange, machine, "pcs=2",
                             "pace=fast"], err, pcs=2)
    talk(a, b"AT\\N0+MS=21,0\r", b"OK\r\n")
    talk(b, b"AT\\N0+MS=21,0\r", b"OK\r\n")
    os.write(a, b"ATX4DT11\r")
    talk(b, b"", b"RING\r\n", 30)
    os.write(b, b"ATA\r")
    for fd, who in ((a, "A"), (b, "B")):
        got = read_until(fd, b"CONNECT 300", 90)
        check(b"CONNECT 300" in got, "%s connects: %r\n%s" % (who, got, log_of(err)[-4000:]))
    crosses(a, b, b"from A to B 0123456789\r\n")
    crosses(b, a, b"from B to A 9876543210\r\n")
    os.close(a)
    os.close(b)
    pcs.send_signal(signal.SIGTERM)
    check(pcs.wait(timeout=60) == 0, "two PCs stop cleanly:\n" + log_of(err))
    pcs.stdout.close()
print("ok")
