"""Cold start of the host against a bare WebKitGTK window on the same page.

Usage: cold_start.py <velmor (test build)> <velmor-bare-window>
Both print "ready" when the page sets body data-ready="1". Each run gets
fresh data folders (a cold profile) on one Xvfb display; the programs
alternate so that both see the same machine.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "host", "e2e"))
from e2e_test import descendants  # noqa: E402
from webdriver import xvfb  # noqa: E402

RUNS = 5
READY_TIMEOUT_S = 60


def tree_kib(root_pid, field="VmRSS"):
    """A memory field of /proc/<pid>/status (resident now, or VmHWM: the peak) summed over a
    process and all its descendants, in KiB."""
    total = 0
    for pid in [root_pid, *descendants(root_pid)]:
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith(field + ":"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def one_run(cmd, display):
    home = tempfile.mkdtemp(prefix="velmor-bench-")
    env = dict(os.environ, DISPLAY=display, HOME=home, NO_AT_BRIDGE="1",
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"))
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        deadline = start + READY_TIMEOUT_S
        while time.monotonic() < deadline:
            line = proc.stdout.readline()
            if not line:
                raise RuntimeError(f"{cmd[0]} ended before the page was ready")
            if line.strip() == "ready":
                ready = time.monotonic() - start
                time.sleep(1.0)  # let the page settle before reading its memory
                return ready, tree_kib(proc.pid)
        raise RuntimeError(f"{cmd[0]} did not get ready in {READY_TIMEOUT_S} s")
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    host, bare = sys.argv[1], sys.argv[2]
    server, display = xvfb(dict(os.environ))
    try:
        results = {"host": [], "bare": []}
        one_run([bare], display)  # warm the system's file cache for both
        for _ in range(RUNS):
            results["host"].append(one_run([host, "--report-ready"], display))
            results["bare"].append(one_run([bare], display))
    finally:
        server.terminate()
        server.wait(timeout=10)
    med = {k: (statistics.median(t for t, _ in v), statistics.median(m for _, m in v)) for k, v in results.items()}
    print(f"host cold start to data-ready: {med['host'][0] * 1000:.0f} ms, "
          f"resident {med['host'][1] / 1024:.0f} MiB (process tree)")
    print(f"bare WebKitGTK window:         {med['bare'][0] * 1000:.0f} ms, "
          f"resident {med['bare'][1] / 1024:.0f} MiB (process tree)")
    print(f"ratio host/bare: start {med['host'][0] / med['bare'][0]:.2f}x (goal <= 1.5x), "
          f"memory {med['host'][1] / med['bare'][1]:.2f}x  [median of {RUNS}]")


if __name__ == "__main__":
    main()
