#!/usr/bin/env python3
"""run-modem as scripts/run starts it: one line naming ttyCV, a tty that a
terminal program opens and types into, a clean stop on SIGTERM, and a
non-zero exit when the module does not load."""
import os
import select
import signal
import subprocess
import sys
import time
import tty

run_modem, kmodhost, module_dir = sys.argv[1:4]
command = [run_modem, kmodhost, module_dir]


def read_until(fd, text, seconds):
    got = b""
    end = time.monotonic() + seconds
    while text not in got and time.monotonic() < end:
        if select.select([fd], [], [], 0.05)[0]:
            got += os.read(fd, 1024)
    return got


def check(cond, what):
    if not cond:
        print("FAILED:", what)
        sys.exit(1)


p = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
try:
    ready = select.select([p.stdout], [], [], 20)[0]
    check(ready, "run-modem names the tty within 20 s")
    line = p.stdout.readline().decode()
    check(line.startswith("ttyCV: "), "first line is 'ttyCV: PATH', not %r" % line)
    path = line[len("ttyCV: "):].strip()
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    os.write(fd, b"AT\r")
    answer = read_until(fd, b"OK\r\n", 5)
    check(answer.endswith(b"OK\r\n"), "AT is answered with OK, got %r" % answer)
    os.close(fd)
    time.sleep(0.5)  # the tty layer notices the close
    p.send_signal(signal.SIGTERM)
    rc = p.wait(timeout=20)
    check(rc == 0, "a stop on SIGTERM exits 0, not %d" % rc)
    check(not os.path.exists(path), "the tty link goes with the modem")
    check(b"country set is" in p.stderr.read(), "the kernel log goes to standard error")
finally:
    if p.poll() is None:
        p.kill()
        p.wait()

bad = subprocess.run(command + ["country_code=abc"], capture_output=True, timeout=20)
check(bad.returncode == 1, "a module that does not load exits 1, not %d" % bad.returncode)
check(b"country_code" in bad.stderr, "the loader's complaint is told")
check(bad.stdout == b"", "no tty is named")
print("ok")
