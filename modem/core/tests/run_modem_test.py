#!/usr/bin/env python3
"""run-modem as scripts/run starts it: one line naming ttyCV, a tty that a
terminal program opens and types into and whose modem-control requests
(through the kernel layer's preload library) reach the driver, a clean stop
on SIGTERM, and a non-zero exit when the module does not load."""
import os
import json
import select
import signal
import subprocess
import sys
import time
import tty

run_modem, kmodhost, module_dir, ttyctl = sys.argv[1:5]
command = [run_modem, kmodhost, module_dir]


def read_until(fd, text, seconds):
    got = b""
    end = time.monotonic() + seconds
    while text not in got and time.monotonic() < end:
        if select.select([fd], [], [], 0.05)[0]:
            got += os.read(fd, 1024)
    return got


# A terminal program's modem-control requests: TIOCMSET with every bit
# changes only DTR and RTS.
MODEM_CONTROL = r"""
import fcntl, json, os, struct, sys, termios
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
def get():
    return struct.unpack("I", fcntl.ioctl(fd, termios.TIOCMGET, b"\0" * 4))[0]
before = get()
fcntl.ioctl(fd, termios.TIOCMSET, struct.pack("I", 0xFFFFFFFF))
all_set = get()
fcntl.ioctl(fd, termios.TIOCMSET, struct.pack("I", 0))
none_set = get()
print(json.dumps([before, all_set, none_set]))
"""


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

    env = dict(os.environ, LD_PRELOAD=ttyctl, LINUX24_TTY_DIR=os.path.dirname(path))
    out = subprocess.run([sys.executable, "-c", MODEM_CONTROL, path], env=env,
                         capture_output=True, timeout=20)
    check(out.returncode == 0, "modem-control requests work: %r" % out.stderr)
    before, all_set, none_set = json.loads(out.stdout)
    own = 0x002 | 0x004  # DTR, RTS
    check(all_set == (before & ~own) | own, "TIOCMSET of every bit: %#x -> %#x" % (before, all_set))
    check(none_set == before & ~own, "TIOCMSET of none: %#x -> %#x" % (before, none_set))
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
print("ok; modem lines %#x, all set %#x, none set %#x" % (before, all_set, none_set))
