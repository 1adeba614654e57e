#!/usr/bin/env python3
"""Benchmark: 30 MB from four nginx mirrors on loopback, by the engine's
console driver (under Wine) and by aria2c -x4 with the same four URLs (split in
four pieces of at least 1 MB: its default needs 20 MB a piece), in
the same run.  Prints one line: both throughputs in MB/s and their ratio.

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
ADDRESSES = ["127.64.9.%d" % m for m in range(2, 6)]
# Each connection is held to a mirror's pace, as over a real network.
RATE = "4m"


def wait_for(folder, names, seconds):
    with FolderWatch(folder) as watch:
        watch.wait_until(lambda: any(os.path.exists(os.path.join(folder, n)) for n in names),
                         seconds)


def main():
    engine_fetch, wine_run = sys.argv[1:3]
    work = tempfile.mkdtemp(prefix="engine-bench-")
    os.chmod(work, 0o755)
    peers = os.path.join(work, "peers")
    site = os.path.join(peers, "www", "pub", "i386", "rc2")
    os.makedirs(site)
    image = random.Random(64).randbytes(SIZE)
    with open(os.path.join(site, "merovia.img1"), "wb") as f:
        f.write(image)
    server = subprocess.Popen([sys.executable, os.path.join(HERE, "peers.py"), peers,
                               "nginx:" + ",".join(a + "@" + RATE for a in ADDRESSES)])
    try:
        wait_for(peers, ["peers.ready", "peers.failed"], 40)
        if not os.path.exists(os.path.join(peers, "peers.ready")):
            sys.exit("the mirrors did not start")
        urls = ["http://%s/pub" % a for a in ADDRESSES]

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
    mb = SIZE / float(1 << 20)
    engine_rate, aria_rate = mb / engine_seconds, mb / aria_seconds
    print("engine %.1f MB/s, aria2c -x4 %.1f MB/s, ratio %.2f" %
          (engine_rate, aria_rate, engine_rate / aria_rate))


if __name__ == "__main__":
    main()
