#!/usr/bin/env python3
"""Host programs drive the modem over ttyCV as they drive any Hayes modem:
chat (ppp) runs its dialogue, and efax's probing finds the modem and its
fax class before it waits for a call."""
import os
import select
import signal
import subprocess
import sys
import time

run_modem, kmodhost, module_dir, ttyctl = sys.argv[1:5]


def check(cond, what):
    if not cond:
        print("FAILED:", what)
        sys.exit(1)


modem = subprocess.Popen([run_modem, kmodhost, module_dir, ttyctl],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
try:
    check(select.select([modem.stdout], [], [], 20)[0], "run-modem names the tty within 20 s")
    line = modem.stdout.readline().decode()
    check(line.startswith("ttyCV: "), "first line names the tty, not %r" % line)
    path = line[len("ttyCV: "):].strip()
    env = dict(os.environ, LD_PRELOAD=ttyctl, LINUX24_TTY_DIR=os.path.dirname(path))

    # chat: every expected answer must come, else it exits non-zero.
    with open(path, "rb+", buffering=0) as tty:
        chat = subprocess.run(["chat", "-V", "-t", "5", "", "ATZ", "OK", "ATI3", "OK",
                               "AT+FCLASS=?", "OK", "AT+MS?", "OK"],
                              stdin=tty, stdout=tty, stderr=subprocess.PIPE, env=env,
                              timeout=60)
    log = chat.stderr.decode(errors="replace")
    check(chat.returncode == 0, "chat's dialogue succeeds (exit %d):\n%s" % (chat.returncode, log))
    check("Corvane compatible modem" in log and "0,1,8" in log and "90,1,300,56000" in log,
          "chat saw the identification, the classes and the modulation:\n" + log)

    # efax: probing ends in class 1 with the modem's name; it then answers
    # and waits for a caller, which the test does not wait for.
    efax = subprocess.Popen(["efax", "-d", os.path.realpath(path), "-x", path + ".lock",
                             "-v", "ewinchamr"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env=env)
    got = b""
    end = time.monotonic() + 60
    # Its log reaches the pipe in pieces: the class is the last line seen at
    # once; the rest of the probing (receive modulations, the answer) it
    # writes only when it ends, so it gets three seconds to finish probing.
    while b"in class 1" not in got and time.monotonic() < end and efax.poll() is None:
        if select.select([efax.stderr], [], [], 0.1)[0]:
            got += os.read(efax.stderr.fileno(), 4096)
    time.sleep(3)
    efax.send_signal(signal.SIGTERM)
    try:
        got += efax.communicate(timeout=20)[1]
    except subprocess.TimeoutExpired:
        efax.kill()
        got += efax.communicate()[1]
    text = got.decode(errors="replace")
    check("using unknown in class 1" in text, "efax found a class 1 fax modem:\n" + text)
    check("[0,1,8<CR><LF>]" in text, "efax read the fax classes:\n" + text)
    check('command  "A"' in text, "efax finished probing and answered:\n" + text)
    check("[24,48,72,96,97,98,121,122,145,146<CR><LF>]" in text,
          "efax read the receive modulations:\n" + text)
    modem.send_signal(signal.SIGTERM)
    check(modem.wait(timeout=20) == 0, "the modem stops cleanly")
finally:
    if modem.poll() is None:
        modem.kill()
        modem.wait()
print("ok")
