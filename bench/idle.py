#!/usr/bin/env python3
"""Idle benchmark: processor time of an untouched store beside a floor.

On a private X desktop against the development catalogue, the program
started as a user starts it (no inspector server, no WebDriver session):
  - CPU of the whole process tree (UI, web and network processes: user and
    system time from /proc/PID/stat) over N windows of S seconds, rounded
    to whole 5 s periods (default 3 x 30 s), with the store open on the
    recommend page, the pointer elsewhere, in % of one core; target: at
    most 1.1x the floor;
  - the same with the main window minimised; target: at most 0.5 %.
The floor: bench/startup_floor.cpp --slides, a bare page sliding pictures
as the recommend page does (its banner's five pictures in view with 0.5 s
transitions, the game showcase's covers still out of view below), every
5 s by a plain timer, measured the same way.
Prints medians and every window; a figure, not a test: it never fails on
a miss. Other work on the machine shows in the figures: compare the two
of one run. Each window is also cut into 5 s periods, one move of the
pictures each, and the median period is given beside the window means:
a burst of other work on the machine moves a mean but seldom a median.

  bench/idle.py [--program build/src/lib/vemora-store] [--runs 3] [--seconds 30]
The build's catalogue address (VEMORA_API_BASE_URL) must be given when it
is not the default one; the catalogue is started on that port.
"""

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from desktop import Desktop, stop, wait_until  # noqa: E402
from process_memory import command_of, tree_of  # noqa: E402
from startup import build_floor  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
SETTLE_S = 8  # the first page's pictures, colours and lookups come in
TARGET_RATIO = 1.1
TARGET_MINIMISED = 0.5
PERIOD_S = 5  # the slides' period: each period holds one move


def cpu_by_process(root):
    """{(pid, command): user and system seconds} of every process under `root`."""
    out = {}
    for pid in tree_of(root):
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        out[(pid, command_of(pid))] = (int(fields[11]) + int(fields[12])) / TICKS
    return out


def seconds_used(before, after):
    """{command: CPU seconds} of the tree between two `cpu_by_process` looks."""
    out = {}
    for key, cpu in after.items():
        out[key[1]] = out.get(key[1], 0) + cpu - before.get(key, 0)
    return out


def percents(root, runs, seconds):
    """% of one core used by the tree in each of `runs` windows, the median
    share of each kind of process (by command name), and the tree's
    milliseconds in each 5 s period of the windows."""
    totals, shares, periods = [], {}, []
    for _ in range(runs):
        start, first = time.monotonic(), cpu_by_process(root)
        last = first
        for _ in range(round(seconds / PERIOD_S)):
            time.sleep(PERIOD_S)
            now = cpu_by_process(root)
            periods.append(sum(seconds_used(last, now).values()) * 1000)
            last = now
        span = time.monotonic() - start
        by_command = {command: used / span * 100 for command, used in seconds_used(first, last).items()}
        totals.append(sum(by_command.values()))
        for command, percent in by_command.items():
            shares.setdefault(command, []).append(percent)
    return totals, {command: statistics.median(p) for command, p in shares.items()}, periods


def main_window(desktop, pid):
    return wait_until(lambda: desktop.windows_by_label(pid).get("main"), what="the main window")


def started(desktop, argv):
    process = desktop.spawn(argv)
    wait_until(lambda: "main" in desktop.windows_by_label(process.pid), timeout=60, what="the main window")
    wait_until(lambda: "start" not in desktop.windows_by_label(process.pid), timeout=60, what="the splash to close")
    # The pointer rests outside the window, as on a desk left alone.
    desktop.x(["xdotool", "mousemove", str(desktop.size[0] - 1), str(desktop.size[1] - 1)])
    time.sleep(SETTLE_S)
    return process


def measure_floor(desktop, runs, seconds):
    process = started(desktop, [build_floor(desktop.root), "--slides"])
    try:
        return percents(process.pid, runs, seconds)
    finally:
        stop(process)


def measure_store(desktop, program, runs, seconds):
    process = started(desktop, [os.path.abspath(program)])
    try:
        shown = percents(process.pid, runs, seconds)
        window = main_window(desktop, process.pid)["id"]
        desktop.x(["xdotool", "windowminimize", "--sync", str(window)])
        time.sleep(2)
        minimised = percents(process.pid, runs, seconds)
        return shown, minimised
    finally:
        stop(process)


def line(name, figures, extra=""):
    runs, shares, periods = figures
    median = statistics.median(runs)
    print(f"  {name:34s} {median:6.2f} %   runs: {', '.join(f'{r:.2f}' for r in runs)}{extra}")
    parts = sorted(((p, c) for c, p in shares.items() if p >= 0.05), reverse=True)
    print(f"  {'':34s} by process: {', '.join(f'{c} {p:.2f}' for p, c in parts)}")
    print(f"  {'':34s} median 5 s period: {statistics.median(periods):.0f} ms")
    return median


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(HERE, "..", "build", "src", "lib", "vemora-store"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=30)
    args = parser.parse_args()
    # Windows are whole periods, so each holds as many moves as the next.
    args.seconds = max(1, round(args.seconds / PERIOD_S)) * PERIOD_S
    desktop = Desktop().start()
    try:
        desktop.start_catalogue()
        floor = measure_floor(desktop, args.runs, args.seconds)
        shown, minimised = measure_store(desktop, args.program, args.runs, args.seconds)
    finally:
        desktop.close()
    print(f"CPU of the process tree, % of one core, medians of {args.runs} windows of {args.seconds:.0f} s untouched:")
    base = line("floor: a bare page sliding pictures", floor)
    ratio = statistics.median(shown[0]) / base if base else float("inf")
    line("store on the recommend page", shown, f"   ratio to floor {ratio:.2f}x (target <= {TARGET_RATIO}x)")
    base_period = statistics.median(floor[2])
    period_ratio = statistics.median(shown[2]) / base_period if base_period else float("inf")
    print(f"  {'':34s} ratio of the median periods {period_ratio:.2f}x")
    line("store minimised", minimised, f"   target <= {TARGET_MINIMISED} %")
    return 0


if __name__ == "__main__":
    sys.exit(main())
