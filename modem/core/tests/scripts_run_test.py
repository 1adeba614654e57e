#!/usr/bin/env python3
"""scripts/run as a user starts it: it builds its programs in the release
tree (build/i386-release, without sanitizers) and the modem it starts is
that tree's kmodhost with that tree's modules and preload library; SIGTERM
stops it with status 0."""
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

top = os.path.abspath(sys.argv[1])
release = os.path.join(top, "build", "i386-release")


def check(cond, what):
    if not cond:
        print("FAILED:", what)
        sys.exit(1)


with tempfile.TemporaryDirectory(dir=os.environ.get("MEROVIA_TEST_TMPDIR")) as scratch:
    env = dict(os.environ, MEROVIA_TEST_TMPDIR=scratch)
    # scripts/run replaces itself with run-modem, which replaces itself with
    # kmodhost: the process started here is the modem's host.
    p = subprocess.Popen([os.path.join(top, "scripts", "run"), "card=none"], cwd=top, env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    got = b""
    end = time.monotonic() + 800  # a fresh clone builds the release tree's targets first
    while got.count(b"\n") < 2 and time.monotonic() < end:
        if not select.select([p.stdout], [], [], 1)[0]:
            continue
        chunk = os.read(p.stdout.fileno(), 1024)
        if not chunk:
            break
        got += chunk
    lines = got.decode(errors="replace").splitlines()[:2]
    if len(lines) < 2:
        p.kill()
        print(p.stderr.read().decode(errors="replace")[-4000:])
    check(len(lines) == 2 and lines[0].startswith("ttyCV: "), f"the run names its tty: {lines}")
    exe = os.readlink(f"/proc/{p.pid}/exe")
    check(exe == os.path.join(release, "platform", "linux24", "kmodhost"),
          f"the release tree's kmodhost runs: {exe}")
    with open(f"/proc/{p.pid}/maps") as f:
        maps = f.read()
    check("libasan" not in maps and "libubsan" not in maps, "the modem runs without sanitizers")
    check(f"LD_PRELOAD={release}/platform/linux24/liblinux24ttyctl.so " in lines[1],
          f"the preload is the release tree's: {lines[1]}")
    with open(f"/proc/{p.pid}/cmdline", "rb") as f:
        argv = [a.decode() for a in f.read().split(b"\0") if a]
    check(os.path.join(release, "modules", "cvmdm.o") in argv,
          f"the release tree's modules load: {argv}")
    p.send_signal(signal.SIGTERM)
    rc = p.wait(timeout=60)
    err = p.stderr.read().decode(errors="replace")
    check(rc == 0, f"stopped with status 0, not {rc}: {err[-2000:]}")
print("passed")
