#!/usr/bin/env python3
"""Benchmark: 30 MB from four nginx mirrors on loopback, then from four vsftpd
mirrors, by the engine's console driver (under Wine) and by aria2c -x4 with
the same four URLs (split in four pieces of at least 1 MB: its default needs
20 MB a piece), in the same run.  Prints one line: for each kind of mirror
both throughputs in MB/s and their ratio.

    bench_mirrors.py ENGINE_FETCH_EXE WINE_RUN
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "platform", "testing", "merovia"))
from file_events import FolderWatch  # noqa: E402

SIZE = 30 << 20
HTTP_ADDRESSES = ["127.64.9.%d" % m for m in range(2, 6)]
FTP_ADDRESSES = ["127.76.9.%d" % m for m in range(2, 6)]
# Each connection is held to a mirror's pace, as over a real network.
RATE = "4m"


def wait_for(folder, names, seconds):
    with FolderWatch(folder) as watch:
        watch.wait_until(lambda: any(os.path.exists(os.path.join(folder, n)) for n in names),
                         seconds)


def measure(engine_fetch, wine_run, kind):
    """Seconds the engine and aria2c take from four mirrors of kind (nginx or
    vsftpd)."""
    addresses = HTTP_ADDRESSES if kind == "nginx" else FTP_ADDRESSES
    scheme = "http" if kind == "nginx" else "ftp"
    work = tempfile.mkdtemp(prefix="engine-bench-")
    os.chmod(work, 0o755)
    peers = os.path.join(work, "peers")
    site = os.path.join(peers, "www", "pub", "i386", "rc2")
    os.makedirs(site)
    image = random.Random(64).randbytes(SIZE)
    with open(os.path.join(site, "merovia.img1"), "wb") as f:
        f.write(image)
    server = subprocess.Popen([sys.executable, os.path.join(HERE, "peers.py"), peers,
                               kind + ":" + ",".join(a + "@" + RATE for a in addresses)])
    try:
        wait_for(peers, ["peers.ready", "peers.failed"], 40)
        if not os.path.exists(os.path.join(peers, "peers.ready")):
            sys.exit("the mirrors did not start")
        urls = ["%s://%s/pub" % (scheme, a) for a in addresses]

        engine_dir = os.path.join(work, "engine")
        os.makedirs(engine_dir)
        with open(os.path.join(engine_dir, "vdConfig"), "w") as f:
            f.write("[Locations]\nCount=%d\n" % len(urls))
            f.write("".join("URL%d=%s\n" % (i, u) for i, u in enumerate(urls)))
            f.write("[Snapshots]\nCount=1\nSnapshot0=/i386/rc2\n[/i386/rc2]\nCount=1\n"
                    "Image0=/merovia.img1\n")
        windows_dir = "Z:" + engine_dir.replace("/", "\\")
        started = time.monotonic()
        subprocess.run([wine_run, engine_fetch, windows_dir] + urls, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        engine_seconds = time.monotonic() - started
        with open(os.path.join(engine_dir, "merovia.img1"), "rb") as f:
            if f.read() != image:
                sys.exit("the engine's copy differs")

        aria_dir = os.path.join(work, "aria2")
        started = time.monotonic()
        subprocess.run(["aria2c", "-x4", "-s4", "-k1M", "-q", "--allow-overwrite=true", "-d", aria_dir,
                        "-o", "merovia.img1"] +
                       [u + "/i386/rc2/merovia.img1" for u in urls], check=True)
        aria_seconds = time.monotonic() - started
        with open(os.path.join(aria_dir, "merovia.img1"), "rb") as f:
            if f.read() != image:
                sys.exit("aria2c's copy differs")
    finally:
        open(os.path.join(peers, "peers.stop"), "w").close()
        server.wait(30)
        shutil.rmtree(work, ignore_errors=True)
    return engine_seconds, aria_seconds


def main():
    engine_fetch, wine_run = sys.argv[1:3]
    mb = SIZE / float(1 << 20)
    figures = []
    for kind in ("nginx", "vsftpd"):
        engine_seconds, aria_seconds = measure(engine_fetch, wine_run, kind)
        engine_rate, aria_rate = mb / engine_seconds, mb / aria_seconds
        figures.append("%s: engine %.1f MB/s, aria2c -x4 %.1f MB/s, ratio %.2f" %
                       (kind, engine_rate, aria_rate, engine_rate / aria_rate))
    print("; ".join(figures))


if __name__ == "__main__":
    main()
