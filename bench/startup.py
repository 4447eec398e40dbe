#!/usr/bin/env python3
"""Start-up benchmark of the desktop program beside two WebKitGTK floors.

On a private X desktop against the development catalogue, three programs,
each with a temporary HOME kept over its runs (a user's usual start finds
its data in place):
  - bare floor: bench/startup_floor.cpp, three windows with the store's
    window settings, each on an all but empty page;
  - content floor: the same, its first window on a still copy of the
    store's first page as the store renders it (bench/page_snapshot.py: its
    markup and style, the same pictures at the same sizes, from local
    files; no store script, no bridge);
  - store: the program as a user starts it (no inspector, no WebDriver).
After one warm-up run of each (first-run data, file caches) and the copy
taken, N rounds (default 5) run the three one after another, so a change in
the machine's load (it is shared) weighs on all alike. Each run gives:
  - first paint: exec to the first paint of the window "main" (the
    engine's first contentful paint, which the store's frame marks as
    "frame-first-paint" and the floor reports the same way in the trace);
  - tree PSS: PSS of the whole process tree (UI, web and network
    processes), 2 s after the splash window "start" has closed;
  - without libs: the same without shared libraries, whose PSS moves with
    how many other processes on the machine map them (bench/process_memory.py).
Prints the medians, every run, the load average beside each row, the
moments of the start-up trace (the store's setup, its first page asked, the
first script message, the first paint: where a late start loses its time),
and the store's ratios to each floor (targets against the content floor:
first paint within 1.2x, both memory figures within 1.3x). Bare floor to
content floor is what the page's content costs in WebKit; content floor to
store is what the store's script, components and bridge add. A figure, not
a test: it never fails on a miss.

  bench/startup.py [--program build/src/lib/vemora-store] [--runs 5]
The build's catalogue address (VEMORA_API_BASE_URL) must be given when it
is not the default one; the catalogue is started on that port.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
from desktop import Desktop, stop, wait_until  # noqa: E402
import page_snapshot  # noqa: E402
import process_memory  # noqa: E402

SETTLE_S = 2
PAINT_LINE = "startup-trace mark main frame-first-paint "
TARGET_PAINT = 1.2
TARGET_MEMORY = 1.3


def build_floor(out_dir):
    binary = os.path.join(out_dir, "startup_floor")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"], capture_output=True,
                           text=True, check=True).stdout.split()
    subprocess.run(["c++", "-std=c++20", "-O2", "-o", binary, os.path.join(HERE, "startup_floor.cpp"), *flags],
                   check=True)
    return binary


def private_home():
    """Temporary HOME and XDG folders, kept over the runs of one program (a
    user's usual start finds its data in place)."""
    home = tempfile.mkdtemp(prefix="vemora-bench-")
    env = {}
    for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        path = os.path.join(home, name.lower())
        os.makedirs(path, mode=0o700)
        env[name] = path
    return home, env


def load_average():
    return os.getloadavg()[0]


def memory_of(pid):
    """(tree PSS, PSS without shared libraries) in MiB."""
    snap = process_memory.snapshot(pid)
    return process_memory.total(snap) / 1024, process_memory.without_libs(snap) / 1024


# The moments of the start-up trace a run gives beside its figures, in ms
# from exec: (name, the line's start); the first line of each counts.
PHASES = (("setup", "startup-trace setup-begin "), ("page asked", "startup-trace scheme / "),
          ("first message", "startup-trace first-message main "), ("first paint", PAINT_LINE))


def phases_of(log_path, started):
    found = {}
    with open(log_path) as f:
        for line in f:
            for name, start in PHASES:
                if name not in found and line.startswith(start):
                    found[name] = (int(line[len(start):].split()[0]) - started) / 1e6
    return found


def one_run(desktop, argv, home, home_env):
    """(first paint ms, tree PSS MiB, without libs MiB, load average, the
    trace's moments by name)."""
    env = dict(desktop.env, VEMORA_TRACE_STARTUP="1", **home_env)
    log_path = os.path.join(home, "log")
    log = open(log_path, "w")
    load = load_average()
    started = time.monotonic_ns()
    process = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        def first_paint():
            with open(log_path) as f:
                for line in f:
                    if line.startswith(PAINT_LINE):
                        return int(line.split()[-1])
            return None
        painted = wait_until(first_paint, timeout=60, interval=0.01, what="the first paint of main")
        # The splash window is the one 1086 x 686 window that is transient.
        wait_until(lambda: "start" not in desktop.windows_by_label(process.pid), timeout=30, what="start to close")
        time.sleep(SETTLE_S)
        return ((painted - started) / 1e6, *memory_of(process.pid), load, phases_of(log_path, started))
    finally:
        stop(process)
        log.close()


class Program:
    def __init__(self, name, argv):
        self.name, self.argv = name, argv
        self.home, self.home_env = private_home()
        self.runs = []

    def run(self, desktop):
        self.runs.append(one_run(desktop, self.argv, self.home, self.home_env))

    def median(self, index):
        return statistics.median(run[index] for run in self.runs)

    def close(self):
        subprocess.run(["rm", "-rf", self.home])


def report(programs, runs):
    print(f"{'program':<15}{'first paint ms':>15}{'tree PSS MiB':>14}{'without libs':>14}   load"
          f"   (medians of {runs} alternating runs)")
    for p in programs:
        loads = [run[3] for run in p.runs]
        print(f"{p.name:<15}{p.median(0):>15.0f}{p.median(1):>14.1f}{p.median(2):>14.1f}"
              f"   {min(loads):.1f}-{max(loads):.1f}")
    for p in programs:
        print(f"  {p.name} runs: paint {[round(r[0]) for r in p.runs]}, tree {[round(r[1], 1) for r in p.runs]},"
              f" without libs {[round(r[2], 1) for r in p.runs]}, load {[round(r[3], 1) for r in p.runs]}")
    print("start-up moments, ms from exec (medians): ", end="")
    print("; ".join(p.name + " " + ", ".join(
        f"{name} {statistics.median(r[4][name] for r in p.runs):.0f}" for name, _ in PHASES
        if all(name in r[4] for r in p.runs)) for p in programs))
    bare, content, store = programs
    for floor, targets in ((bare, ""), (content, f" (targets {TARGET_PAINT}x, {TARGET_MEMORY}x, {TARGET_MEMORY}x)")):
        ratios = ", ".join(f"{what} {store.median(i) / floor.median(i):.2f}x"
                           for i, what in enumerate(("first paint", "tree PSS", "without libs")))
        print(f"store / {floor.name}: {ratios}{targets}")
    print(f"load average now {load_average():.1f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(HERE, "..", "build", "src", "lib", "vemora-store"))
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    program = os.path.abspath(options.program)
    desktop = Desktop().start()
    programs = []
    try:
        desktop.start_catalogue()
        floor = build_floor(desktop.root)
        snapshot = os.path.join(desktop.root, "first-page")
        store = Program("store", [program])
        programs = [Program("bare floor", [floor]), Program("content floor", [floor, "--content", snapshot]), store]
        store.run(desktop)  # warm-up: first-run data, the catalogue's answers and pictures cached
        files = page_snapshot.capture(desktop, program, store.home_env, snapshot, SETTLE_S)
        print(f"content floor: the store's first page with {files} files beside it", flush=True)
        for p in programs:
            p.run(desktop)  # warm-up
            p.runs.clear()
        for _ in range(options.runs):
            for p in programs:
                p.run(desktop)
    finally:
        desktop.close()
        for p in programs:
            p.close()
    report(programs, options.runs)


if __name__ == "__main__":
    main()
