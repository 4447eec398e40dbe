#!/usr/bin/env python3
"""Start-up benchmark of the desktop program beside a bare WebKitGTK floor.

For each program, after one warm-up run, over N runs (default 5) on a
private X desktop, with a temporary HOME kept over the runs:
  - start-up: time from exec to the first script message of the store page
    (the shell's VEMORA_TRACE_STARTUP line; the floor prints the same line);
  - memory: PSS of the whole process tree (UI, web and network processes),
    sampled 2 s after the splash window "start" has closed.
Prints the medians and the ratios to the floor (targets: start-up within
1.15x, memory within 1.3x). A figure, not a test: it never fails on a miss.

  bench/startup.py [--program build/src/lib/vemora-store] [--runs 5]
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
from desktop import Desktop, child_processes, stop, wait_until  # noqa: E402


def build_floor(out_dir):
    binary = os.path.join(out_dir, "startup_floor")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"], capture_output=True,
                           text=True, check=True).stdout.split()
    subprocess.run(["c++", "-std=c++20", "-O2", "-o", binary, os.path.join(HERE, "startup_floor.cpp"), *flags],
                   check=True)
    return binary


def children_of(pid):
    return [child for child, _ in child_processes(pid)]


def tree_pss_kib(pid):
    total = 0
    pending = [pid]
    while pending:
        current = pending.pop()
        pending.extend(children_of(current))
        try:
            with open(f"/proc/{current}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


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


def one_run(desktop, argv, home, home_env):
    env = dict(desktop.env, VEMORA_TRACE_STARTUP="1", **home_env)
    log_path = os.path.join(home, "log")
    log = open(log_path, "w")
    started = time.monotonic_ns()
    process = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        def first_message():
            with open(log_path) as f:
                for line in f:
                    if line.startswith("startup-trace first-message main "):
                        return int(line.split()[-1])
            return None
        reached = wait_until(first_message, timeout=60, interval=0.01, what="the store page's first script")
        # The splash window is the one 1086 x 686 window that is transient.
        wait_until(lambda: "start" not in desktop.windows_by_label(process.pid), timeout=30, what="start to close")
        time.sleep(2)
        return (reached - started) / 1e6, tree_pss_kib(process.pid) / 1024
    finally:
        stop(process)
        log.close()


def measure(desktop, argv, runs):
    home, home_env = private_home()
    try:
        one_run(desktop, argv, home, home_env)  # warm-up: first-run data and file caches
        times, memory = [], []
        for _ in range(runs):
            ms, mib = one_run(desktop, argv, home, home_env)
            times.append(ms)
            memory.append(mib)
    finally:
        subprocess.run(["rm", "-rf", home])
    return statistics.median(times), statistics.median(memory), times, memory


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(HERE, "..", "build", "src", "lib", "vemora-store"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--variants", action="store_true",
                        help="also measure the floor with GL compositing and with one web process per window")
    options = parser.parse_args()
    desktop = Desktop().start()
    try:
        floor = build_floor(desktop.root)
        programs = [("floor", [floor]), ("vemora-store", [os.path.abspath(options.program)])]
        if options.variants:
            programs += [("floor --gl", [floor, "--gl"]), ("floor --own-p", [floor, "--own-processes"])]
        rows = []
        for name, argv in programs:
            rows.append((name, *measure(desktop, argv, options.runs)))
    finally:
        desktop.close()
    print(f"{'program':<14}{'start-up ms':>14}{'PSS MiB':>10}   (medians of {options.runs} runs)")
    for name, ms, mib, times, memory in rows:
        print(f"{name:<14}{ms:>14.0f}{mib:>10.1f}   runs: {[round(t) for t in times]} / {[round(m) for m in memory]}")
    (_, floor_ms, floor_mib, *_), (_, ms, mib, *_) = rows[:2]
    print(f"ratio to floor: start-up {ms / floor_ms:.2f}x (target 1.15x), memory {mib / floor_mib:.2f}x (target 1.3x)")


if __name__ == "__main__":
    main()
