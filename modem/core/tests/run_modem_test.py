#!/usr/bin/env python3
"""run-modem as scripts/run starts it: a line naming ttyCV and a line with
the preload that programs using the modem-control lines run with (pyserial
reads the lines and sets DTR through it, from any folder), a device link
under a chosen name that goes at the stop, a stop on SIGTERM that hangs up
a terminal still attached and exits 0 leaving nothing behind, and a non-zero
exit with the reason when the module does not load."""
import json
import os
import select
import signal
import subprocess
import sys
import tempfile
import time
import tty

run_modem, kmodhost, module_dir, ttyctl = sys.argv[1:5]
command = [run_modem, kmodhost, module_dir, ttyctl]


def check(cond, what):
    if not cond:
        print("FAILED:", what)
        sys.exit(1)


def read_until(fd, text, seconds):
    got = b""
    end = time.monotonic() + seconds
    while text not in got and time.monotonic() < end:
        if select.select([fd], [], [], 0.05)[0]:
            try:
                chunk = os.read(fd, 1024)
            except OSError:
                break
            if not chunk:
                break
            got += chunk
    return got


def start(*args):
    p = subprocess.Popen(command + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    lines = []
    # The two lines come together, once the device is there.
    if select.select([p.stdout], [], [], 20)[0]:
        for _ in range(2):
            line = p.stdout.readline().decode()
            if line:
                lines.append(line.rstrip("\n"))
    return p, lines


def stop(p):
    p.send_signal(signal.SIGTERM)
    rc = p.wait(timeout=20)
    return rc, p.stderr.read().decode(errors="replace")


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

# pyserial, as a user's program drives a modem: carrier detect, DSR, CTS
# and RI read, DTR and RTS set.
PYSERIAL = r"""
import json, sys, serial
port = serial.Serial(sys.argv[1], 115200, timeout=1)
lines = {"cd": port.cd, "dsr": port.dsr, "cts": port.cts, "ri": port.ri}
port.dtr = False
lines["dtr_cleared"] = True
port.dtr = True
port.write(b"AT\r")
lines["answer"] = port.read_until(b"OK\r\n").decode()
print(json.dumps(lines))
"""


def pyserial_interpreter():
    for python in (sys.executable, "/usr/bin/python3"):
        if os.path.exists(python) and subprocess.run(
                [python, "-c", "import serial"], capture_output=True).returncode == 0:
            return python
    return None


scratch = tempfile.mkdtemp(prefix="run-modem-test.", dir=os.environ.get("MEROVIA_TEST_TMPDIR"))
try:
    link = os.path.join(scratch, "ttyCV0")
    p, lines = start("link=" + link)
    try:
        check(len(lines) == 2, "two lines name the tty and the preload, got %r" % lines)
        check(lines[0].startswith("ttyCV: /"), "first line is 'ttyCV: PATH', not %r" % lines[0])
        path = lines[0][len("ttyCV: "):]
        words = lines[1].split()
        check(lines[1].startswith("preload: ") and len(words) == 3, "preload line: %r" % lines[1])
        env = dict(kv.split("=", 1) for kv in words[1:])
        check(set(env) == {"LD_PRELOAD", "LINUX24_TTY_DIR"}, "preload line: %r" % lines[1])
        check(all(os.path.isabs(v) for v in env.values()), "absolute paths: %r" % lines[1])
        check(os.path.exists(env["LD_PRELOAD"]), "the preload library is there")
        check(env["LINUX24_TTY_DIR"] == os.path.dirname(path), "the tty folder is the device's")
        check(os.path.realpath(link) == os.path.realpath(path), "the link leads to the device")

        # A terminal program types through the link.
        fd = os.open(link, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        os.write(fd, b"AT\r")
        answer = read_until(fd, b"OK\r\n", 5)
        check(answer.endswith(b"OK\r\n"), "AT is answered with OK, got %r" % answer)
        os.close(fd)

        out = subprocess.run([sys.executable, "-c", MODEM_CONTROL, path],
                             env=dict(os.environ, **env), capture_output=True, timeout=20)
        check(out.returncode == 0, "modem-control requests work: %r" % out.stderr)
        before, all_set, none_set = json.loads(out.stdout)
        own = 0x002 | 0x004  # DTR, RTS
        check(all_set == (before & ~own) | own,
              "TIOCMSET of every bit: %#x -> %#x" % (before, all_set))
        check(none_set == before & ~own, "TIOCMSET of none: %#x -> %#x" % (before, none_set))

        # pyserial with the printed preload, started from another folder.
        python = pyserial_interpreter()
        check(python is not None, "pyserial (python3-serial) is installed")
        out = subprocess.run([python, "-c", PYSERIAL, link], env=dict(os.environ, **env),
                             cwd="/", capture_output=True, timeout=30)
        check(out.returncode == 0, "pyserial drives the modem lines: %r" % out.stderr)
        got = out.stdout.decode()
        check('"cd": false' in got and '"dsr": true' in got and '"cts": true' in got
              and '"ri": false' in got and "OK" in got, "pyserial's view: %s" % got)

        # A terminal still attached at the stop sees the line hang up.
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        os.write(fd, b"AT\r")
        check(read_until(fd, b"OK\r\n", 5).endswith(b"OK\r\n"), "the terminal is attached")
        rc, log = stop(p)
        check(rc == 0, "a stop with a terminal attached exits 0, not %d:\n%s" % (rc, log))
        try:
            hung_up = os.read(fd, 16) == b""
        except OSError:
            hung_up = True
        check(hung_up, "the terminal sees the hang-up")
        os.close(fd)
        check("rmmod" not in log and "busy" not in log, "the modules leave:\n" + log)
        check("country set is" in log, "the kernel log goes to standard error")
        check(not os.path.exists(os.path.dirname(path)), "the tty folder goes with the modem")
        check(not os.path.lexists(link), "the link goes with the modem")
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()

    # A file that is not a link of this command is never replaced.
    with open(link, "w") as f:
        f.write("mine")
    refused = subprocess.run(command + ["link=" + link], capture_output=True, timeout=20)
    check(refused.returncode == 2, "a foreign file at the link's name is refused")
    check(b"not replaced" in refused.stderr, "the refusal says why: %r" % refused.stderr)
    check(open(link).read() == "mine", "the file stays as it was")
finally:
    subprocess.run(["rm", "-rf", scratch])

for params, says in ((["country_code=abc"], b"country_code"),
                     (["foo=1"], b"cvmdm: unknown parameter 'foo'")):
    bad = subprocess.run(command + params, capture_output=True, timeout=20)
    check(bad.returncode == 1, "%s: a module that does not load exits 1, not %d"
          % (params, bad.returncode))
    check(says in bad.stderr, "%s: the loader's complaint is told: %r" % (params, bad.stderr))
    check(bad.stdout == b"", "no tty is named")
print("ok")
