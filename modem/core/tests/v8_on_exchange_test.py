#!/usr/bin/env python3
"""Answer tones and V.8 over the exchange, the modem as scripts/run starts
it at pace=fast, against spandsp's modems (hwmodemfarend): with error
control off and V.21 chosen (AT\\N0+MS=21,0), a dial to a far end that
answers with ANS, then V.21, gives CONNECT 300; a far end calling with
V.8 and a CM of V.21 only is answered (ATA, the default settings) by our
V.8 answerer, and both ends connect with V.21 at 300 bit/s.  Typed text
comes back from the echoing far end each time.

  v8_on_exchange_test.py RUN_ON_EXCHANGE KMODHOST MODULE_DIR TTYCTL HWEXCHANGE HWMODEMFAREND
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
    calls = os.path.join(folder, "calls")
    err = os.path.join(folder, "run.err")
    modem, (fd,) = start_pcs([run, kmodhost, module_dir, ttyctl, hwexchange, machine,
                              "farend=20:%s" % answers, "farend=21:%s:10" % calls, "pace=fast"], err)

    # ANS, then V.21: the answer tone is not taken for the modem.
    far_err = os.path.join(folder, "answers.err")
    far = subprocess.Popen([hwmodemfarend, answers, "modem=v21", "role=answer", "ans"],
                           stderr=open(far_err, "w"))
    running.append(far)
    check(file_events.wait_for_text(err, "20 far end connected", 30),
          "the far end is on the line:\n" + log_of(err)[-3000:])
    talk(fd, b"AT\\N0+MS=21,0\r", b"OK\r\n")
    os.write(fd, b"ATX4DT20\r")
    got = read_until(fd, b"CONNECT 300", 90)
    check(b"CONNECT 300" in got, "a dial to ANS and V.21 connects: %r\n%s\n%s" %
          (got, log_of(far_err), log_of(err)[-5000:]))
    check(file_events.wait_for_text(far_err, "CARRIER UP", 30),
          "the far end hears our carrier:\n" + log_of(far_err))
    far_log = log_of(far_err)
    check(0 <= far_log.find("ANS\n") < far_log.find("CONNECT v21 answer"),
          "the far end sends ANS before V.21:\n" + far_log)
    echoes(fd, b"".join(b"%02d over ANS and V.21\r\n" % i for i in range(4)), err)
    hang_up(fd, far, far_err)

    # A V.8 call with V.21 only: our answerer joins in, V.21 follows.
    talk(fd, b"ATZ\r", b"OK\r\n")
    far_err = os.path.join(folder, "calls.err")
    far = subprocess.Popen([hwmodemfarend, calls, "call", "modem=v8", "offer=v21",
                            "role=originate"], stderr=open(far_err, "w"))
    running.append(far)
    talk(fd, b"", b"RING\r\n", 30)
    talk(fd, b"ATA\r", b"CONNECT 300", 90)
    check(file_events.wait_for_text(far_err, "V8 CALL modulations 0x2\n", 30),
          "V.8 ends with V.21 alone:\n" + log_of(far_err))
    check(file_events.wait_for_text(far_err, "CONNECT v21 originate", 30),
          "the far end goes on with V.21:\n" + log_of(far_err))
    check(file_events.wait_for_text(far_err, "CARRIER UP", 30),
          "the far end hears our carrier:\n" + log_of(far_err))
    echoes(fd, b"".join(b"%02d over V.8 and V.21\r\n" % i for i in range(4)), err)
    hang_up(fd, far, far_err)

    os.close(fd)
    modem.send_signal(signal.SIGTERM)
    check(modem.wait(timeout=60) == 0, "the modem stops cleanly:\n" + log_of(err))
    modem.stdout.close()
print("ok")
