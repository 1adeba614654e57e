#!/usr/bin/env python3
"""The AT dialogue over ttyCV with the modem run as scripts/run starts it:
basic commands, the line editor, stored profiles, identification, the
result-code forms of V, Q and X, the modem-status lines in command state,
the call commands over the simulated card (its silent line hears nothing,
so no call can connect), a call with the loop-back test pump, a terminal
program's hang-up, the
dialled-number blacklist of a country that has one, and chat (ppp)
dialling as a PPP dialer does.

  at_dialogue_test.py RUN_MODEM KMODHOST MODULE_DIR MKCOUNTRY USA_COUNTRY TTYCTL

Every step sends one command line and compares the exact bytes that come
back (echo included); every read is bounded in time."""
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time
import tty

run_modem, kmodhost, module_dir, mkcountry, usa_country, ttyctl = sys.argv[1:7]

transcript = []


def fail(what):
    print("FAILED:", what)
    print("transcript (sent -> received):")
    for sent, got in transcript:
        print("  %-22s -> %r" % (sent, got))
    sys.exit(1)


def check(cond, what):
    if not cond:
        fail(what)


class Modem:
    """run-modem with its tty opened raw, without echo of the terminal side."""

    def __init__(self, params=()):
        self.proc = subprocess.Popen([run_modem, kmodhost, module_dir, ttyctl, *params],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if not select.select([self.proc.stdout], [], [], 20)[0]:
            self.stop()
            fail("run-modem names the tty within 20 s")
        line = self.proc.stdout.readline().decode()
        if not line.startswith("ttyCV: "):
            self.stop()
            fail("first line is 'ttyCV: PATH', not %r" % line)
        self.path = line[len("ttyCV: "):].strip()
        self.fd = os.open(self.path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        # Other programs reach the tty's modem control through the kernel
        # layer's preload library.
        self.env = dict(os.environ, LD_PRELOAD=ttyctl,
                        LINUX24_TTY_DIR=os.path.dirname(self.path))

    def lines(self):
        """The modem-status lines as TIOCMGET reports them."""
        out = subprocess.run([sys.executable, "-c", MODEM_LINES, self.path], env=self.env,
                             capture_output=True, timeout=20)
        check(out.returncode == 0, "TIOCMGET works: %r" % out.stderr)
        return int(out.stdout)

    def hang_up(self, expect, seconds=5):
        """Sets the line speed to 0 as a terminal program hangs up; the
        answer must be exactly `expect`."""
        helper = subprocess.Popen([sys.executable, "-c", HANG_UP, self.path], env=self.env,
                                  stdin=subprocess.PIPE, stderr=subprocess.PIPE)
        got = self.read(lambda g: len(g) >= len(expect), seconds)
        out = helper.communicate(b"\n", timeout=20)[1]
        transcript.append(("speed 0", got))
        check(helper.returncode == 0, "the line speed can be set: %r" % out)
        check(got == expect, "a hang-up answers %r, not %r" % (expect, got))

    def read(self, until, seconds):
        """Bytes until `until` says the answer is whole, or `seconds` pass."""
        got = b""
        end = time.monotonic() + seconds
        while not until(got):
            left = end - time.monotonic()
            if left <= 0:
                break
            if select.select([self.fd], [], [], min(left, 0.05))[0]:
                got += os.read(self.fd, 1024)
        return got

    def talk(self, send, expect, seconds=5):
        """Sends `send`; the answer must be exactly `expect`.  Answers the
        seconds it took to come."""
        start = time.monotonic()
        os.write(self.fd, send)
        got = self.read(lambda g: len(g) >= len(expect), seconds)
        took = time.monotonic() - start
        transcript.append((send, got))
        check(got == expect, "%r answers %r, not %r" % (send, expect, got))
        return took

    def quiet(self, send, expect, seconds=0.5):
        """Sends `send`; for `seconds` nothing but `expect` may come."""
        os.write(self.fd, send)
        got = self.read(lambda g: len(g) > len(expect), seconds)
        transcript.append((send, got))
        check(got == expect, "%r gives only %r, not %r" % (send, expect, got))

    def table(self, rows):
        for send, expect in rows:
            self.talk(send, expect)

    def stop(self):
        if getattr(self, "fd", None) is not None:
            os.close(self.fd)
            self.fd = None
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                fail("the modem stops within 20 s of SIGTERM")
        self.proc.stdout.close()
        self.proc.stderr.close()
        return self.proc.returncode


MODEM_LINES = r"""
import fcntl, os, struct, sys, termios
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
print(struct.unpack("I", fcntl.ioctl(fd, termios.TIOCMGET, b"\0" * 4))[0])
"""
CTS, CAR, DSR = 0x020, 0x040, 0x100

# A terminal program's hang-up: the line speed set to 0 until it is told
# to go on (a line on standard input), then the old settings back.
HANG_UP = r"""
import os, sys, termios
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
old = termios.tcgetattr(fd)
zero = list(old)
zero[4] = zero[5] = termios.B0
termios.tcsetattr(fd, termios.TCSANOW, zero)
sys.stdin.readline()
termios.tcsetattr(fd, termios.TCSANOW, old)
"""

OK = b"\r\nOK\r\n"
ERROR = b"\r\nERROR\r\n"
NO_CARRIER = b"\r\nNO CARRIER\r\n"


def echoed(command, answer):
    """With echo and verbose on: the echo, the "\\r" that ends the echoed
    line, then the answer."""
    return command + b"\r" + answer


# Basic commands, with echo on as a terminal program finds the modem.  A
# register query prints the plain decimal value; with echo and verbose on
# its first line starts on a new line.
BASICS = [
    (b"AT\r", echoed(b"AT", OK)),
    (b"at\r", echoed(b"at", OK)),
    (b"xxAT\r", echoed(b"xxAT", OK)),
    (b"ATS0=2\r", echoed(b"ATS0=2", OK)),
    (b"ATS0?\r", echoed(b"ATS0?", b"\r\n2\r\n" + OK)),
    (b"A/\r", echoed(b"A/", b"\r\n2\r\n" + OK)),
    (b"ATS7=50S7?S0?\r", echoed(b"ATS7=50S7?S0?", b"\r\n50\r\n2\r\n" + OK)),
    (b"ATS1=3S1?\r", echoed(b"ATS1=3S1?", b"\r\n0\r\n" + OK)),
    (b"ATE=?\r", echoed(b"ATE=?", b"\r\n0,1\n" + OK)),
    (b"ATE2\r", echoed(b"ATE2", ERROR)),
    (b"ATBE1\r", echoed(b"ATBE1", ERROR)),
    (b"ATI0\r", echoed(b"ATI0", b"\r\n56000\r\n" + OK)),
    (b"ATI3\r", echoed(b"ATI3", b"\r\nunknown\r\nCorvane compatible modem\r\n" + OK)),
    (b"ATI8\r", echoed(b"ATI8", ERROR)),
    (b"+++AT\r", echoed(b"+++AT", OK)),
]

# The line editor: the 129th character and those after it are echoed but
# not stored, backspace takes back one character (and nothing on an empty
# line), bytes that are no command end the line with ERROR.
LONG = b"AT" + b" " * 126 + b"S0=3"
LINE_EDITOR = [
    (LONG + b"\r", echoed(LONG, OK)),
    (b"ATS0?\r", echoed(b"ATS0?", b"\r\n2\r\n" + OK)),
    (b"ATS0=35\b\r", echoed(b"ATS0=35\b \b", OK)),
    (b"\bATS0?\r", echoed(b"ATS0?", b"\r\n3\r\n" + OK)),
    (b"AT\xff\r", echoed(b"AT\xff", ERROR)),
    (b"AT\x00\r", echoed(b"AT\x00", ERROR)),
    (b"ATS0=5\x80S0=6\r", echoed(b"ATS0=5\x80S0=6", ERROR)),
    (b"ATS0?\r", echoed(b"ATS0?", b"\r\n5\r\n" + OK)),
]

# Profiles: &W stores the image as profile 0.  Z without a digit restores
# the profile that S161 names plus one: 2 at first, which means the factory
# values; Z1 or Y0 then Z bring profile 0 back.  &F leaves it stored.
PROFILES = [
    (b"ATS0=2&W\r", echoed(b"ATS0=2&W", OK)),
    (b"ATS0=7S0?\r", echoed(b"ATS0=7S0?", b"\r\n7\r\n" + OK)),
    (b"ATZ\r", echoed(b"ATZ", OK)),
    (b"ATS0?S161?\r", echoed(b"ATS0?S161?", b"\r\n0\r\n2\r\n" + OK)),
    (b"ATZ1\r", echoed(b"ATZ1", OK)),
    (b"ATS0?\r", echoed(b"ATS0?", b"\r\n2\r\n" + OK)),
    (b"ATY0S0=7\r", echoed(b"ATY0S0=7", OK)),
    (b"ATZ\r", echoed(b"ATZ", OK)),
    (b"ATS0?\r", echoed(b"ATS0?", b"\r\n2\r\n" + OK)),
    (b"AT&FS0?\r", echoed(b"AT&FS0?", b"\r\n0\r\n" + OK)),
    (b"ATZ1\r", echoed(b"ATZ1", OK)),
    (b"ATS0?\r", echoed(b"ATS0?", b"\r\n2\r\n" + OK)),
    (b"ATZ3\r", echoed(b"ATZ3", OK)),
    (b"ATS0?\r", echoed(b"ATS0?", b"\r\n0\r\n" + OK)),
    (b"ATZ5\r", echoed(b"ATZ5", ERROR)),
    (b"ATZ1\r", echoed(b"ATZ1", OK)),
]

# Result-code forms, echo off so only the modem's answers come: numeric
# codes end with S3 alone, Q1 keeps every result back, X takes 0..4.
RESULT_FORMS = [
    (b"ATE0\r", echoed(b"ATE0", OK)),
    (b"ATV0\r", b"0\r"),
    (b"ATX9\r", b"4\r"),
    (b"ATS0?\r", b"2\r\n0\r"),
    (b"ATV1\r", OK),
    (b"ATX?\r", b"4\r\n" + OK),
    (b"ATX=?\r", b"0,4\n" + OK),
    (b"ATX=3\r", ERROR),
    (b"ATX5\r", ERROR),
    (b"ATX0X?\r", b"0\r\n" + OK),
    (b"ATX4\r", OK),
    (b"ATQ1\r", b""),
    (b"ATO\r", b""),
    (b"ATS0?\r", b"2\r\n"),
    (b"ATQ0\r", OK),
]

# Calls without a card, echo still off.  O is only for online command
# state; H gives OK through the delayed-result timer; H1 takes the line.
CALL_COMMANDS = [
    (b"ATO\r", ERROR),
    (b"ATH\r", OK),
    (b"ATH1\r", OK),
    (b"ATH0\r", OK),
    (b"AT&Z0=5551234\r", OK),
    (b"AT&Z0?\r", b"5551234\r\n" + OK),
    (b"ATS7=2\r", OK),
]


def basic_dialogue():
    m = Modem()
    try:
        m.table(BASICS)
        m.table(LINE_EDITOR)
        # Z answers once the delayed-result timer (300 ms) has run.
        took = m.talk(b"ATZ\r", echoed(b"ATZ", OK))
        check(took >= 0.2, "Z's OK waits for its timer, came after %.3f s" % took)
        m.table(PROFILES)
        m.table(RESULT_FORMS)

        # In command state clear to send and data set ready are on; carrier
        # detect follows the carrier unless &C0 forces it on.
        for command, want in ((b"", CTS | DSR), (b"AT&C0\r", CTS | CAR | DSR),
                              (b"AT&C1\r", CTS | DSR)):
            if command:
                m.talk(command, OK)
            got = m.lines() & (CTS | CAR | DSR)
            check(got == want, "after %r the modem lines are %#x, not %#x" % (command, want, got))
        m.table(CALL_COMMANDS)

        # A and D alone start the connection at once; the silent line never
        # brings a carrier, so the S7 wait (2 s) ends in NO CARRIER.
        for command in (b"ATA\r", b"ATD\r"):
            took = m.talk(command, NO_CARRIER, seconds=8)
            check(1.0 <= took, "%r waits for carrier before NO CARRIER (%.3f s)" % (command, took))
            m.talk(b"AT\r", OK)

        # A dial string ending in ";" dials blind (X3) and stays in command
        # state: OK once it is dialled.  The hang-up ends that call.
        m.talk(b"ATX3DT123;\r", OK)
        m.talk(b"ATH\r", OK)
        m.talk(b"ATX4\r", OK)

        # The simulated card's silent line is a dead one, and a dial ends
        # by itself: no dial tone within the dial-tone wait (S6, 2 s) + 2 s
        # where X4 listens for it, else a blind dial after the blind-dial
        # pause (S6) that hears no answer within S7 and ends in NO ANSWER.
        m.talk(b"ATS7=3\r", OK)
        took = m.talk(b"ATX4DT5551234\r", b"\r\nNO DIALTONE\r\n", seconds=10)
        check(3.0 <= took, "the dial-tone wait + 2 s pass before NO DIALTONE (%.3f s)" % took)
        m.talk(b"AT\r", OK)
        took = m.talk(b"ATX3DT5551234\r", b"\r\nNO ANSWER\r\n", seconds=12)
        check(4.0 <= took, "a blind dial waits S6 + S7 before NO ANSWER (%.3f s)" % took)
        m.talk(b"ATX4S7=2\r", OK)

        # While a dial is under way a lone line feed is no key press;
        # any other byte ends the call.
        m.quiet(b"ATDT5551234\r", b"")
        m.quiet(b"\n", b"", seconds=0.3)
        m.talk(b"x", NO_CARRIER)
        m.quiet(b"ATDL\r", b"Dialing... T5551234")
        m.talk(b"\r", NO_CARRIER)
        m.quiet(b"ATDS0\r", b"Dialing... T5551234")
        m.talk(b"\r", NO_CARRIER)
        # A hang-up of the tty (line speed 0) ends the dial with OK.
        m.quiet(b"ATDT5551234\r", b"")
        m.hang_up(OK)
        m.talk(b"AT\r", OK)
        m.table([(b"ATDS1\r", ERROR), (b"ATDT12%4\r", ERROR)])
        # The built-in country has no blacklist.
        m.talk(b"AT*B\r", ERROR)
        m.talk(b"AT\r", OK)
    finally:
        rc = m.stop()
    check(rc == 0, "the modem stops cleanly, exit %d" % rc)


def country_file(folder):
    """A country file with two countries that block a number after two
    failed calls: for 3 minutes (BLACKLISTED) and for ever (DELAYED)."""
    with open(usa_country) as f:
        usa = f.read()

    def country(code, name, minutes):
        text = re.sub(r"(?m)^country .*$", "country %d %s" % (code, name), usa)
        for key, value in (("blacklisting_delayed", 1),
                           ("failed_attempts_before_blacklisting", 1),
                           ("blacklisting_duration", minutes),
                           ("blacklisting_timeout", 0)):
            text, n = re.subn(r"(?m)^%s\s+\d+$" % key, "%s %d" % (key, value), text)
            check(n == 1, "the United States description sets %s" % key)
        return text

    description = os.path.join(folder, "blocking.country")
    with open(description, "w") as f:
        f.write(country(4, "BLOCKING", 3) + country(5, "BLOCKFOREVER", 255))
    out = os.path.join(folder, "country.dat")
    made = subprocess.run([mkcountry, description, out], capture_output=True, timeout=20)
    check(made.returncode == 0, "mkcountry builds the file: %r" % made.stderr)
    return out


def fail_twice(m, number):
    """Two calls to `number` that the user ends: two failures."""
    for mode in (b"T", b"P"):  # the mode letter does not count
        m.quiet(b"ATD" + mode + number + b"\r", b"")
        m.talk(b"\r", NO_CARRIER)


def blacklist_dialogue(countries):
    # Blocked for 3 minutes: BLACKLISTED, which X0 and X1 give as ERROR.
    m = Modem(["country=BLOCKING", "country_file=" + countries])
    try:
        m.talk(b"ATE0S200?S201?S202?S203?\r", echoed(b"ATE0S200?S201?S202?S203?",
                                                 b"\r\n1\r\n1\r\n3\r\n0\r\n" + OK))
        fail_twice(m, b"555")
        m.table([
            (b"ATDT555\r", b"\r\nBLACKLISTED\r\n"),
            (b"AT*B\r", b"No. Called Blocked Phone\n\r1   01     3min.   T555\n\r" + OK),
            (b"ATX3DT555\r", b"\r\nBLACKLISTED\r\n"),
            (b"ATX1DT555\r", ERROR),
            (b"ATX0DT555\r", ERROR),
            (b"ATV0DT555\r", b"4\r"),
            (b"ATX2DT555\r", b"102\r"),
            (b"ATV1X4\r", OK),
        ])
        # Another number is still dialled.
        m.quiet(b"ATDT556\r", b"")
        m.talk(b"\r", NO_CARRIER)
        m.talk(b"AT*B\r", b"No. Called Blocked Phone\n\r1   01     3min.   T555\n\r"
                          b"2   01             T556\n\r" + OK)
    finally:
        rc = m.stop()
    check(rc == 0, "the modem stops cleanly, exit %d" % rc)

    # Blocked for ever: DELAYED, which X0 and X1 give as ERROR.
    m = Modem(["country=BLOCKFOREVER", "country_file=" + countries])
    try:
        m.talk(b"ATE0\r", echoed(b"ATE0", OK))
        fail_twice(m, b"555")
        m.table([
            (b"ATDT555\r", b"\r\nDELAYED\r\n"),
            (b"AT*B\r", b"No. Called Blocked Phone\n\r1   01     *       T555\n\r" + OK),
            (b"ATV0DT555\r", b"101\r"),
            (b"ATX1DT555\r", b"4\r"),
        ])
    finally:
        rc = m.stop()
    check(rc == 0, "the modem stops cleanly, exit %d" % rc)


def chat_dialogue():
    """chat as a PPP dialer runs it: the setup strings are answered, and a
    call over the simulated card's silent line ends on the NO CARRIER abort string
    (exit 5, the second ABORT) rather than on a time-out (exit 3)."""
    m = Modem()
    try:
        script = ["-v", "-s", "-t", "10",
                  "ABORT", "BUSY", "ABORT", "NO CARRIER", "ABORT", "ERROR",
                  "", "ATZ", "OK", "ATE1V1Q0X4S7=2", "OK", "ATD", "CONNECT"]
        with open(m.path, "rb+", buffering=0) as line:
            chat = subprocess.run(["chat", *script], stdin=line, stdout=line,
                                  stderr=subprocess.PIPE, env=m.env, timeout=60)
        log = chat.stderr.decode(errors="replace")
        check(chat.returncode == 5,
              "chat ends on the NO CARRIER abort (exit 5), not %d:\n%s" % (chat.returncode, log))
        check("NO CARRIER" in log, "chat saw NO CARRIER:\n" + log)
    finally:
        rc = m.stop()
    check(rc == 0, "the modem stops cleanly, exit %d" % rc)


def test_pump_dialogue():
    """A call with the loop-back test pump (S32=254) over the simulated
    card: ATA connects and typed text comes back; the escape returns to
    command state and ATH hangs up."""
    m = Modem()
    try:
        # No guard time (S12=0): the escape is taken as soon as it comes.
        # The guard times themselves are tested on the virtual clock.
        m.table([(b"ATS32=254\r", echoed(b"ATS32=254", OK)),
                 (b"ATS12=0\r", echoed(b"ATS12=0", OK)),
                 (b"ATA\r", echoed(b"ATA", b"\r\nCONNECT\r\n")),
                 (b"hello over the card\r", b"hello over the card\r")])
        os.write(m.fd, b"+++")
        got = m.read(lambda g: len(g) >= len(OK), 10)
        transcript.append(("+++", got))
        check(got == OK, "the escape answers OK, not %r" % got)
        m.talk(b"ATH\r", echoed(b"ATH", OK))
    finally:
        rc = m.stop()
    check(rc == 0, "the modem stops cleanly, exit %d" % rc)


basic_dialogue()
test_pump_dialogue()
with tempfile.TemporaryDirectory() as folder:
    blacklist_dialogue(country_file(folder))
chat_dialogue()
print("ok: %d exchanges" % len(transcript))
