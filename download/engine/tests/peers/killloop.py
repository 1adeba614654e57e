#!/usr/bin/env python3
"""Kills a download with SIGKILL at random moments and starts it again.

    killloop.py OUT KILLS MAP LOG -- COMMAND...

Runs COMMAND (the engine's console driver under Wine) KILLS times, each
killed with kill -9 at a random moment once the part map MAP exists and
before the download ends, then once more to its end.  After each kill it
appends to OUT/kills.txt one block: "kill TIME" (seconds since the epoch),
the part map as it was left, and "end".  OUT/result holds the last run's exit
status when all is over.  LOG is the servers' access log, which must exist.
"""

import os
import random
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..",
                                "platform", "testing", "merovia"))
from file_events import FolderWatch  # noqa: E402


def main():
    out, kills, part_map, _log = sys.argv[1:5]
    command = sys.argv[sys.argv.index("--") + 1:]
    kills = int(kills)
    rng = random.Random(int(os.environ.get("KILLLOOP_SEED", "0")) or None)
    record = open(os.path.join(out, "kills.txt"), "w")
    done = 0
    while done < kills:
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        folder = os.path.dirname(part_map)
        with FolderWatch(folder) as watch:
            watch.wait_until(lambda: os.path.exists(part_map) or process.poll() is not None, 120)
        if process.poll() is not None:
            break
        # A random moment of the transfer.
        deadline = time.time() + rng.uniform(0.3, 2.5)
        while time.time() < deadline and process.poll() is None:
            try:
                process.wait(deadline - time.time())
            except subprocess.TimeoutExpired:
                pass
        if process.poll() is not None:
            break
        os.kill(process.pid, signal.SIGKILL)
        moment = time.time()
        process.wait()
        text = open(part_map).read() if os.path.exists(part_map) else ""
        record.write("kill %.6f\n%send\n" % (moment, text))
        record.flush()
        done += 1
    status = subprocess.call(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(os.path.join(out, "result"), "w") as f:
        f.write("%d %d\n" % (status, done))


if __name__ == "__main__":
    main()
