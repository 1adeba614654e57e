#!/usr/bin/env python3
"""A V.21 call over the exchange, the modem as scripts/run starts it: with
error control off and V.21 chosen (AT\\N0+MS=21,0), a far end with spandsp's
V.21 modem (hwmodemfarend, originating, echoing) calls; RING, ATA and
CONNECT 300 on the tty; a kilobyte typed on the tty comes back unchanged;
+++ and ATH end the call and the far end hears HANGUP.

  v21_on_exchange_test.py RUN_ON_EXCHANGE KMODHOST MODULE_DIR TTYCTL HWEXCHANGE HWMODEMFAREND
                          MACHINE
"""
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "platform", "testing", "merovia"))
import file_events  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from exchange_call import check, hang_up, log_of, running, start_pcs, talk  # noqa: E402

run, kmodhost, module_dir, ttyctl, hwexchange, hwmodemfarend, machine = sys.argv[1:8]

with tempfile.TemporaryDirectory() as folder:
    far_socket = os.path.join(folder, "far")
    err = os.path.join(folder, "run.err")
    modem, (fd,) = start_pcs([run, kmodhost, module_dir, ttyctl, hwexchange, machine,
                              "farend=20:%s:10" % far_socket, "pace=fast"], err)
    talk(fd, b"AT\\N0+MS=21,0\r", b"\r\nOK\r\n")

    far_err = os.path.join(folder, "far.err")
    far = subprocess.Popen([hwmodemfarend, far_socket, "call", "modem=v21", "role=originate"],
                           stderr=open(far_err, "w"))
    running.append(far)
    talk(fd, b"", b"RING\r\n", 30)
    talk(fd, b"ATA\r", b"CONNECT 300", 60)
    check(file_events.wait_for_text(far_err, "CARRIER UP", 30),
          "the far end hears our carrier:\n" + log_of(far_err))

    # A kilobyte of text, typed in lines, comes back from the echoing far
    # end as it was.
    text = b"".join(b"%03d the quick brown fox jumps over the lazy dog 0123456789 .,;\r\n" % i
                    for i in range(16))[:1024]
    check(len(text) == 1024, "a kilobyte of text")
    os.write(fd, text)
    back = b""
    end = time.monotonic() + 120
    while len(back) < len(text) and time.monotonic() < end:
        if select.select([fd], [], [], 0.1)[0]:
            back += os.read(fd, 4096)
    # The CONNECT line's end may come before the echo.
    back = back.lstrip(b"\r\n")
    check(back == text, "the echo matches: %d of %d bytes, first difference at %d\n%s" %
          (len(back), len(text),
           next((i for i, (x, y) in enumerate(zip(back, text)) if x != y), min(len(back),
                                                                                len(text))),
           log_of(err)[-3000:]))

    hang_up(fd, far, far_err)
    os.close(fd)
    modem.send_signal(signal.SIGTERM)
    check(modem.wait(timeout=60) == 0, "the modem stops cleanly:\n" + log_of(err))
    modem.stdout.close()
print("ok")
