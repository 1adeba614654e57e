#!/usr/bin/env python3
"""V.22 and V.22bis over the exchange, the modems as scripts/run starts
them at pace=fast.  Against spandsp's V.22bis (hwmodemfarend), with error
control off: a dial to a far end answering with ANS, then V.22bis, gives
CONNECT 2400 with V.22bis chosen (AT\\N0+MS=122,0) and CONNECT 1200 with
V.22 (AT\\N0+MS=22,0); a far end calling with V.8 (a CM of V.22 only),
then V.22bis, is answered with the default settings (ATA): CONNECT 2400.
Typed text comes back from the echoing far end each time; +++ after the
guard time gives OK, and ATO returns to data.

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


def stop(modem, err):
    modem.send_signal(signal.SIGTERM)
    check(modem.wait(timeout=60) == 0, "the modems stop cleanly:\n" + log_of(err))
    modem.stdout.close()
    running.remove(modem)


with tempfile.TemporaryDirectory() as folder:
    answers = os.path.join(folder, "answers")
    calls = os.path.join(folder, "calls")
    err = os.path.join(folder, "run.err")
    modem, (fd,) = start_pcs([run, kmodhost, module_dir, ttyctl, hwexchange, machine,
                              "farend=20:%s" % answers, "farend=21:%s:10" % calls, "pace=fast"],
                             err)

    # Our dials to a V.22bis answerer: V.22bis reaches 2400 bit/s, V.22
    # makes it fall back to 1200.
    for n, (setting, rate) in enumerate(((b"122", b"2400"), (b"22", b"1200"))):
        far_err = os.path.join(folder, "answers%d.err" % n)
        far = subprocess.Popen([hwmodemfarend, answers, "modem=v22bis", "role=answer", "ans"],
                               stderr=open(far_err, "w"))
        running.append(far)
        check(file_events.wait_for_text(err, "20 far end connected", 30, count=n + 1),
              "the far end is on the line:\n" + log_of(err)[-3000:])
        talk(fd, b"ATZ\r", b"OK\r\n")
        talk(fd, b"AT\\N0+MS=" + setting + b",0\r", b"OK\r\n")
        os.write(fd, b"ATX4DT20\r")
        got = read_until(fd, b"CONNECT " + rate, 90)
        check(b"CONNECT " + rate in got, "a V.%s dial connects at %s: %r\n%s\n%s" %
              (setting.decode(), rate.decode(), got, log_of(far_err), log_of(err)[-5000:]))
        check(file_events.wait_for_text(far_err, "TRAINED " + rate.decode(), 30),
              "the far end trains at %s bit/s:\n%s" % (rate.decode(), log_of(far_err)))
        # Long enough that sending it takes more than the escape's guard
        # time: the echo's end comes later than that after the last key.
        echoes(fd, b"".join(b"%02d over V.%s, the quick brown fox\r\n" % (i, setting)
                            for i in range(8)), err, 90)
        hang_up(fd, far, far_err)
        running.remove(far)

    # A V.8 call offering V.22 alone: our V.8 answerer takes it to V.22bis
    # at 2400 bit/s.
    talk(fd, b"AT&F\r", b"OK\r\n")
    far_err = os.path.join(folder, "calls.err")
    far = subprocess.Popen([hwmodemfarend, calls, "call", "modem=v8", "offer=v22bis",
                            "role=originate"], stderr=open(far_err, "w"))
    running.append(far)
    talk(fd, b"", b"RING\r\n", 30)
    talk(fd, b"ATA\r", b"CONNECT 2400", 90)
    check(file_events.wait_for_text(far_err, "V8 CALL modulations 0x4\n", 30),
          "V.8 ends with V.22 alone:\n" + log_of(far_err))
    check(file_events.wait_for_text(far_err, "TRAINED 2400", 30),
          "the far end trains at 2400 bit/s:\n" + log_of(far_err))
    # As long as above, so that the escape's guard time has passed when
    # the echo ends.
    echoes(fd, b"".join(b"%02d over V.8 and V.22bis, the quick brown fox\r\n" % i
                        for i in range(8)), err, 90)
    # The escape reaches the online command state on the answered call too,
    # and ATO goes back to data.
    talk(fd, b"+++", b"OK\r\n", 30)
    talk(fd, b"ATO\r", b"CONNECT", 30)
    read_until(fd, b"\n", 5)
    echoes(fd, b"back online\r\n", err)
    # The far end hangs up: the line drops and the modem says so.
    far.terminate()
    far.wait(timeout=30)
    running.remove(far)
    talk(fd, b"", b"NO CARRIER", 60)
    os.close(fd)
    stop(modem, err)

print("ok")
