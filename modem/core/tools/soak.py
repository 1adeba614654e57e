#!/usr/bin/env python3
"""A long run of the modem on the exchange that shows nothing leaks or wedges.

  soak.py MINUTES KMODHOST MODULE_DIR HWEXCHANGE HWFAREND MACHINE [seed=N] [kill-every=CALLS]
          [no-close]

Starts the exchange in fast pace with far-end number 20, and two PCs
(numbers 10 and 11) on the simulated PC of MACHINE with the core and the
card driver, then loops at random until MINUTES have passed:
  - one PC dials the other (pulse or tone); the called PC answers or not;
  - the far end (HWFAREND, started for the call) calls one of the PCs;
  - the call ends at a random moment by: the caller's or the called PC's
    ATH, a terminal closing its device, the far end hanging up, or the far
    end's socket being cut (the far end killed);
  - ATZ, AT&F or ATH at random moments between calls;
  - every 50 calls (kill-every=) one PC's process is killed with SIGKILL and
    started again.
Both PCs are set to V.22bis (SETUP below); half the answered calls between
them run until they connect. A call that connects moves a block of data
each way and compares it.

Prints one line per minute and one at the end: calls made, answered, ended
by each cause, commands answered, and for the exchange and each PC the
resident memory and open descriptors (and each PC's kernel memory in live
blocks) at the start and now.  Fails (exit status 1, the reason on the last
line) when a command goes unanswered for 10 s of the PC's clock (or that
clock stands nearly still for two minutes), a PC or the exchange dies
other than by the driver's kill, or, after the first minute, a process's
memory or descriptors grow by more than the bounds below.
"""
import os
import random
import re
import select
import signal
import subprocess
import sys
import tempfile
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "platform", "testing", "merovia"))
import file_events  # noqa: E402

# Growth allowed after the first minute (each process on its own).
RSS_BOUND_KB = 16 * 1024
FD_BOUND = 2
KERNEL_BLOCKS_BOUND = 64
COMMAND_LIMIT = 10.0   # seconds (of the modem's clock) a command may go unanswered
HARD_LIMIT = 120.0     # wall-clock seconds in which that clock must move a tenth as far
KILL_EVERY = 50        # calls
# Every PC is set to V.22bis, so that two PCs that call each other connect
# (with the default error control) and move data.
SETUP = b"AT+MS=122,0"
FINAL = re.compile(rb"\r\n(OK|ERROR|NO CARRIER|BUSY|NO ANSWER|NO DIALTONE|CONNECT[^\r]*)\r\n")


class Failure(Exception):
    pass


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


def fds(pid):
    try:
        return len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return -1


def small_quarantine():
    """The environment of a program under watch: memory it frees is reused
    soon (the address sanitizer's quarantine made small), so resident memory
    tells of leaks."""
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=4").lstrip(":")
    return env


class Exchange:
    def __init__(self, hwexchange, work):
        self.log = os.path.join(work, "exchange.log")
        self.pcs = os.path.join(work, "pcs")
        self.far = os.path.join(work, "far")
        self.proc = subprocess.Popen(
            [hwexchange, "pcs=" + self.pcs, "pace=fast", "farend=20:%s:10" % self.far],
            stderr=open(self.log, "w"), stdin=subprocess.DEVNULL, env=small_quarantine())
        ok = file_events.FolderWatch(work)
        with ok as watch:
            watch.wait_until(lambda: os.path.exists(self.pcs) or self.proc.poll() is not None, 10)
        if not os.path.exists(self.pcs):
            raise Failure("the exchange did not start")

    def text(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def count(self, text):
        return self.text().count(text)

    def wait(self, text, count, seconds=20):
        return file_events.wait_for_text(self.log, text, seconds, count)

    def sample(self):
        return {"rss": rss_kb(self.proc.pid), "fds": fds(self.proc.pid)}


class Pc:
    def __init__(self, args, work, number):
        self.args, self.work, self.number = args, work, number
        self.proc = None
        self.fd = -1
        self.starts = 0
        self.buf = b""
        self.pending = False    # a dial or an answer awaits its result
        self.data_mode = False  # CONNECT seen, no NO CARRIER since

    def start(self):
        kmodhost, module_dir, machine, exchange = self.args
        self.starts += 1
        self.dir = os.path.join(self.work, "pc%s.%d" % (self.number, self.starts))
        os.mkdir(self.dir)
        self.log = os.path.join(self.dir, "kernel.log")
        env = small_quarantine()
        self.proc = subprocess.Popen(
            [kmodhost, "--tty-dir", self.dir, "--module-dir", module_dir, "--machine", machine,
             "--exchange", "%s:%s" % (exchange.pcs, self.number),
             os.path.join(module_dir, "cvmdm.o"), os.path.join(module_dir, "cvamr.o")],
            stderr=open(self.log, "w"), stdin=subprocess.DEVNULL, env=env)
        self.started = time.monotonic()
        if not file_events.wait_for_text(self.log, "amrmo: probe ", 30):
            raise Failure("PC %s did not start:\n%s" % (self.number, self.kernel_log()))
        self.open()
        self.command(SETUP)

    def kernel_log(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def open(self):
        self.fd = os.open(os.path.join(self.dir, "ttyCV0"), os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        self.buf = b""
        self.pending = self.data_mode = False

    def close(self):
        if self.fd >= 0:
            os.close(self.fd)
        self.fd = -1

    def alive(self):
        return self.proc.poll() is None

    def read(self, seconds):
        if self.fd < 0:
            return
        if select.select([self.fd], [], [], seconds)[0]:
            try:
                self.buf += os.read(self.fd, 4096)
            except OSError:
                pass

    def write(self, data):
        os.write(self.fd, data)

    def take(self, m):
        self.buf = self.buf[m.end():]
        result = m.group(1).decode()
        self.pending = False
        self.data_mode = result.startswith("CONNECT")
        return result

    def final(self, seconds):
        """The next result code within `seconds`, or None."""
        end = time.monotonic() + seconds
        while True:
            m = FINAL.search(self.buf)
            if m:
                return self.take(m)
            left = end - time.monotonic()
            if left <= 0 or not self.alive():
                return None
            self.read(min(left, 0.2))

    def results(self):
        """Takes the result codes that came so far."""
        for m in iter(lambda: FINAL.search(self.buf), None):
            self.take(m)

    def rang(self, seconds):
        end = time.monotonic() + seconds
        while b"RING\r\n" not in self.buf and time.monotonic() < end and self.alive():
            self.read(0.2)
        if b"RING\r\n" in self.buf:
            self.buf = self.buf[self.buf.rindex(b"RING\r\n") + 6:]
            return True
        return False

    def clock_us(self):
        """The PC's kernel clock (kmodhost reports it on SIGUSR1)."""
        return self.sample()["clock"]

    def answer(self, seconds=COMMAND_LIMIT):
        """The next result code within `seconds` of the modem's own time, or
        None.  In fast pace the modem's clock runs as fast as the machine
        lets it: on a loaded machine it may fall behind the wall clock, so
        the limit counts on the PC's kernel clock, and a clock that moves
        less than a tenth of the limit in HARD_LIMIT seconds is a wedge."""
        start = self.clock_us()
        began = time.monotonic()
        while True:
            result = self.final(seconds)
            if result is not None:
                return result
            if not self.alive():
                return None
            moved = self.clock_us() - start
            if moved >= seconds * 1e6:
                return None
            if time.monotonic() - began >= HARD_LIMIT and moved < seconds * 1e5:
                return None

    def command(self, text, seconds=COMMAND_LIMIT):
        self.write(text + b"\r")
        result = self.answer(seconds)
        if result is None:
            raise Failure("PC %s: %r unanswered for %d s (the terminal got %r)"
                          % (self.number, text, seconds, self.buf[-200:]))
        return result

    def hang_up(self):
        """Back to command state and on hook from wherever the PC is: an
        escape from data (guard time, +++, guard time), or any character to
        end a pending dial or answer, then ATH.  The commands it sent."""
        sent = 0
        self.results()
        if self.data_mode:
            time.sleep(1.2)  # the escape's guard time, not a wait for an event
            self.write(b"+++")
            if self.answer(COMMAND_LIMIT) is None:
                raise Failure("PC %s: +++ unanswered for %d s" % (self.number, COMMAND_LIMIT))
            sent += 1
        elif self.pending:
            self.write(b"\r")
            if self.answer(COMMAND_LIMIT) is None:
                raise Failure("PC %s: a pending dial or answer did not end in %d s"
                              % (self.number, COMMAND_LIMIT))
            sent += 1
        self.buf = b""
        self.command(b"ATH")
        return sent + 1

    def sample(self):
        before = self.kernel_log().count("kernel memory:")
        self.proc.send_signal(signal.SIGUSR1)
        file_events.wait_for_text(self.log, "kernel memory:", 10, before + 1)
        found = re.findall(r"kernel memory: (\d+) blocks live at (\d+) us", self.kernel_log())
        return {"rss": rss_kb(self.proc.pid), "fds": fds(self.proc.pid),
                "live": int(found[-1][0]) if found else -1,
                "clock": int(found[-1][1]) if found else -1}

    def kill(self):
        self.close()
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()

    def stop(self):
        self.close()
        if self.alive():
            self.proc.send_signal(signal.SIGTERM)
            return self.proc.wait(timeout=30)
        return self.proc.returncode


class Soak:
    def __init__(self, minutes, kill_every, closes, kmodhost, module_dir, hwexchange, hwfarend,
                 machine, seed):
        self.minutes = minutes
        self.closes = closes
        self.kill_every = kill_every
        self.hwfarend = hwfarend
        self.random = random.Random(seed)
        root = os.environ.get("MEROVIA_TEST_TMPDIR") or os.environ.get("TMPDIR") or "/tmp"
        self.folder = tempfile.TemporaryDirectory(dir=root, prefix="soak.")
        work = self.folder.name
        self.exchange = Exchange(hwexchange, work)
        self.pcs = [Pc((kmodhost, module_dir, machine, self.exchange), work, n) for n in ("10", "11")]
        self.far = None
        self.far_log = os.path.join(work, "far.log")
        self.calls = self.answered = self.commands = self.connected = self.data_ok = 0
        self.kills = 0
        self.ended = {}
        self.start = time.monotonic()
        self.first = {}
        self.baseline = {}
        for pc in self.pcs:
            pc.start()
            self.commands += 1

    # ---- figures --------------------------------------------------------------------------
    def samples(self):
        s = {"exchange": self.exchange.sample()}
        for pc in self.pcs:
            s["pc" + pc.number] = pc.sample()
        return s

    def line(self, now):
        parts = ["calls %d" % self.calls, "answered %d" % self.answered,
                 "connected %d" % self.connected, "data ok %d" % self.data_ok,
                 "ended " + (", ".join("%s %d" % kv for kv in sorted(self.ended.items())) or "-"),
                 "commands %d" % self.commands, "PCs killed %d" % self.kills]
        for name in sorted(now):
            a, b = self.first[name], now[name]
            parts.append("%s %s" % (name, " ".join(
                "%s %d->%d" % (k, a[k], b[k]) for k in sorted(b) if k != "clock")))
        return "; ".join(parts)

    def check_growth(self, now):
        for name, base in self.baseline.items():
            cur = now[name]
            if cur["rss"] - base["rss"] > RSS_BOUND_KB:
                raise Failure("%s: resident memory grew from %d to %d KB" % (name, base["rss"], cur["rss"]))
            if cur["fds"] - base["fds"] > FD_BOUND:
                raise Failure("%s: open descriptors grew from %d to %d" % (name, base["fds"], cur["fds"]))
            if "live" in cur and cur["live"] - base["live"] > KERNEL_BLOCKS_BOUND:
                raise Failure("%s: kernel memory grew from %d to %d blocks" % (name, base["live"], cur["live"]))

    def check_alive(self):
        if self.exchange.proc.poll() is not None:
            raise Failure("the exchange died (status %d)" % self.exchange.proc.returncode)
        for pc in self.pcs:
            if not pc.alive():
                raise Failure("PC %s died (status %d):\n%s" % (pc.number, pc.proc.returncode,
                                                               pc.kernel_log()[-2000:]))

    # ---- the far end ----------------------------------------------------------------------
    def far_start(self, args):
        connected = self.exchange.count("20 far end connected")
        self.far = subprocess.Popen([self.hwfarend, self.exchange.far] + args,
                                    stderr=open(self.far_log, "a"), stdin=subprocess.DEVNULL)
        if not self.exchange.wait("20 far end connected", connected + 1):
            raise Failure("the far end did not connect:\n" + self.exchange.text()[-2000:])

    def far_stop(self, cut=False):
        if not self.far:
            return
        dropped = self.exchange.count("20 dropped")
        self.far.send_signal(signal.SIGKILL if cut else signal.SIGTERM)
        self.far.wait(timeout=30)
        self.far = None
        if not self.exchange.wait("20 dropped", dropped + 1):
            raise Failure("the exchange did not drop the far end that went")

    # ---- calls ----------------------------------------------------------------------------
    def end(self, cause):
        self.ended[cause] = self.ended.get(cause, 0) + 1

    def move_data(self, a, b):
        """Both sides connected: a block each way, compared."""
        for src, dst in ((a, b), (b, a)):
            block = bytes(self.random.randrange(32, 127) for _ in range(64))
            src.write(block)
            end = time.monotonic() + COMMAND_LIMIT
            while block not in dst.buf and time.monotonic() < end:
                dst.read(0.2)
            if block not in dst.buf:
                raise Failure("PC %s -> PC %s: data lost on a connected call" % (src.number, dst.number))
            dst.buf = b""
        self.data_ok += 1

    def close_terminal(self, pc):
        pc.close()
        pc.open()

    def let_run(self, pcs, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            for pc in pcs:
                pc.read(0.05)
        for pc in pcs:
            pc.results()

    def let_connect(self, pcs, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            for pc in pcs:
                pc.read(0.05)
                pc.results()
            if all(pc.data_mode for pc in pcs) or not all(pc.pending or pc.data_mode for pc in pcs):
                return

    def pc_call(self):
        caller, callee = self.random.sample(self.pcs, 2)
        # Tone dials are fewer: each one that the exchange does not take
        # waits the whole command limit for its ring.
        how = "T" if self.random.random() < 0.2 else "P"
        caller.write(b"ATX3D%s%s\r" % (how.encode(), callee.number.encode()))
        caller.pending = True
        self.calls += 1
        rang = callee.rang(COMMAND_LIMIT)
        answer = rang and self.random.random() < 0.7
        if answer:
            callee.write(b"ATA\r")
            callee.pending = True
            self.answered += 1
        if answer and self.random.random() < 0.5:
            # Half the answered calls run until both ends have connected
            # (or one gave up); the rest end at a random moment.
            self.let_connect((caller, callee), 30)
        else:
            self.let_run((caller, callee), self.random.uniform(0, 4))
        if caller.data_mode and callee.data_mode:
            self.connected += 1
            self.move_data(caller, callee)
        cause = self.random.choice(("caller ATH", "called ATH", "terminal closed")[
            :3 if self.closes else 2])
        if cause == "terminal closed":
            self.close_terminal(self.random.choice((caller, callee)))
        order = (callee, caller) if cause == "called ATH" else (caller, callee)
        for pc in order:
            self.commands += pc.hang_up()
        self.end(cause if rang else "not rung (%s)" % ("tone" if how == "T" else "pulse"))

    def far_call(self):
        pc = self.random.choice(self.pcs)
        self.far_start(["call=" + pc.number, "hangup=%d" % self.random.choice((0, 1, 2))])
        self.calls += 1
        rang = pc.rang(COMMAND_LIMIT)
        if rang and self.random.random() < 0.7:
            pc.write(b"ATA\r")
            pc.pending = True
            self.answered += 1
        self.let_run((pc,), self.random.uniform(0, 3))
        cause = self.random.choice(("PC ATH", "far end hung up", "far end cut", "terminal closed")[
            :4 if self.closes else 3])
        if cause == "far end cut":
            self.far_stop(cut=True)
        elif cause == "terminal closed":
            self.close_terminal(pc)
        self.commands += pc.hang_up()
        self.far_stop()
        self.end(cause if rang else "not rung (far end)")

    def idle_command(self):
        pc = self.random.choice(self.pcs)
        text = self.random.choice((b"ATZ", b"AT&F", b"ATH"))
        pc.buf = b""
        result = pc.command(text)
        self.commands += 1
        if result != "OK":
            raise Failure("PC %s: %r answers %s" % (pc.number, text, result))
        if text != b"ATH":
            pc.command(SETUP)  # the reset took the modulation back to the default
            self.commands += 1

    def restart(self, pc):
        left = self.exchange.count(pc.number + " line left")
        pc.kill()
        self.kills += 1
        if not self.exchange.wait(pc.number + " line left", left + 1):
            raise Failure("the exchange kept the killed PC %s" % pc.number)
        pc.start()
        self.commands += 1
        self.baseline.pop("pc" + pc.number, None)
        self.first["pc" + pc.number] = pc.sample()

    def run(self):
        self.first = self.samples()
        minute = 0
        kills = 0
        while True:
            elapsed = time.monotonic() - self.start
            if elapsed >= 60 * (minute + 1):
                minute += 1
                now = self.samples()
                if minute == 1:
                    self.baseline = dict(now)
                # A restarted PC's figures count from its first minute.
                for pc in self.pcs:
                    name = "pc" + pc.number
                    if name not in self.baseline and time.monotonic() - pc.started >= 60:
                        self.baseline[name] = now[name]
                self.check_growth(now)
                print("soak: minute %d: %s" % (minute, self.line(now)), flush=True)
                if minute >= self.minutes:
                    return now
            self.check_alive()
            r = self.random.random()
            if r < 0.15:
                self.idle_command()
            elif r < 0.6:
                self.pc_call()
            else:
                self.far_call()
            self.check_alive()
            if self.calls // self.kill_every > kills:
                kills += 1
                self.restart(self.pcs[kills % 2])

    def stop(self):
        if self.far:
            self.far.kill()
            self.far.wait()
        status = 0
        for pc in self.pcs:
            if pc.proc and pc.stop() != 0:
                status = 1
        self.exchange.proc.send_signal(signal.SIGTERM)
        if self.exchange.proc.wait(timeout=30) != 0:
            status = 1
        self.folder.cleanup()
        return status


def main():
    if len(sys.argv) < 7:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    minutes = int(sys.argv[1])
    seed = int(time.time())
    kill_every = KILL_EVERY
    closes = True
    for a in sys.argv[7:]:
        if a.startswith("seed="):
            seed = int(a[5:])
        elif a.startswith("kill-every="):
            kill_every = int(a[11:])
        elif a == "no-close":
            closes = False
        else:
            print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
            return 2
    print("soak: %d minutes, seed=%d, a PC killed every %d calls" % (minutes, seed, kill_every),
          flush=True)
    soak = None
    try:
        soak = Soak(minutes, kill_every, closes, *sys.argv[2:7], seed)
        now = soak.run()
        line = soak.line(now)
        status = soak.stop()
        soak = None
        if status:
            print("soak: FAILED: a process did not stop cleanly; %s" % line)
            return 1
        print("soak: passed: %d minutes, %s" % (minutes, line))
        return 0
    except Failure as e:
        if soak:
            # What led there, for the one who reads the failure.
            print("soak: the exchange's last lines:\n" + "".join(
                soak.exchange.text().splitlines(True)[-25:]), end="")
            for pc in soak.pcs:
                print("soak: PC %s's last kernel lines:\n" % pc.number + "".join(
                    pc.kernel_log().splitlines(True)[-10:]), end="")
        print("soak: FAILED: %s" % e)
        return 1
    finally:
        if soak:
            soak.stop()


if __name__ == "__main__":
    sys.exit(main())
