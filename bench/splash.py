#!/usr/bin/env python3
"""Splash benchmark: the logo animation as the shipped program plays it,
with all views in one web process, so the store page starts up while the
animation runs. Over N runs (default 3) on a private X desktop:
  - frames drawn during the animation, counted through the player's
    drawnFrame events (installed through WebDriver as soon as the page
    exists), per second and the longest gap between two frames
    (targets: at least 50 per second, no gap over 50 ms);
  - exec to start_exit beside exec to the page's load event (start_init),
    from the shell's start-up trace (target: start_exit within 0.5 s of
    load + 3.7 s);
  - the size of lottie.json (target: under 120 KB).
Baseline beside it: the same animation replayed in "main" once start-up
is over, in the same web process, with nothing else to do.
A figure, not a test: it never fails on a miss.

  bench/splash.py [--program build/src/lib/vemora-store] [--runs 3]
"""

import argparse
import os
import re
import shutil
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from desktop import Desktop, stop, wait_until  # noqa: E402

# Resolves with the drawn-frame times once the animation completes.
RECORD_FRAMES = """
    const done = arguments[arguments.length - 1];
    const animation = window.lottie && lottie.getRegisteredAnimations()[0];
    if (!animation) return done(null);
    const times = [];
    const missed = animation.isPaused ? 0 : animation.currentFrame;
    animation.addEventListener('drawnFrame', () => times.push(performance.now()));
    animation.addEventListener('complete', () => done({times, missed}));
"""


def frames_figures(record):
    times = record["times"]
    span = (times[-1] - times[0]) / 1000 if len(times) > 1 else 0
    gaps = [b - a for a, b in zip(times, times[1:])]
    return {"frames": len(times), "per_s": (len(times) - 1) / span if span else 0,
            "max_gap_ms": max(gaps) if gaps else 0, "missed": record["missed"]}


def trace_steps(log_path, label):
    steps = {}
    with open(log_path, errors="replace") as f:
        for line in f:
            match = re.match(r"startup-trace html_status (\S+) (\S+) (\d+)$", line.strip())
            if match and match.group(1) == label:
                steps.setdefault(match.group(2), int(match.group(3)))
    return steps


def one_run(desktop, program, root):
    log_path = os.path.join(root, "log")
    log = open(log_path, "w")
    exec_ns = time.monotonic_ns()
    started = desktop.start_program(program, log=log, trace=True, attach="first", ready=None)
    process, driver, session = started.process, started.driver, started.session
    try:
        start = wait_until(lambda: session.select_page("/start/index.html"), timeout=30, interval=0.01,
                           what="the splash page")
        session.command("POST", "/window", {"handle": start})
        record = wait_until(lambda: session.execute_async(RECORD_FRAMES), timeout=30, interval=0.01,
                            what="the player")
        wait_until(lambda: "start_exit" in trace_steps(log_path, "start"), timeout=30, what="start_exit")
        steps = trace_steps(log_path, "start")
        load_s = (steps["start_init"] - exec_ns) / 1e9
        exit_s = (steps["start_exit"] - exec_ns) / 1e9
        # The baseline: the same page in "main" after start-up, nothing else running.
        main = session.select_page("/")
        session.command("POST", "/window", {"handle": main})
        session.command("POST", "/url", {"url": "vemora://localhost/start/index.html"})
        idle = wait_until(lambda: session.execute_async(RECORD_FRAMES), timeout=30, interval=0.01,
                          what="the replayed player")
        return frames_figures(record), frames_figures(idle), load_s, exit_s
    finally:
        session.close()
        stop(process)
        stop(driver)
        log.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(HERE, "..", "build", "src", "lib", "vemora-store"))
    parser.add_argument("--data", default=os.path.join(HERE, "..", "build", "ui-dist", "start", "lottie.json"))
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()
    desktop = Desktop().start()
    rows = []
    try:
        for run in range(options.runs):
            root = os.path.join(desktop.root, f"run{run}")
            os.makedirs(root)
            # A fresh data folder each run: the first launch a user sees.
            for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
                shutil.rmtree(desktop.env[name], ignore_errors=True)
                os.makedirs(desktop.env[name], mode=0o700)
            rows.append(one_run(desktop, os.path.abspath(options.program), root))
    finally:
        desktop.close()

    def median(values):
        return statistics.median(values)

    print(f"{'run':<5}{'frames':>8}{'per s':>8}{'max gap ms':>12}{'missed':>8}   "
          f"{'idle per s':>10}{'idle gap':>10}   {'load s':>8}{'exit s':>8}{'exit-load':>10}")
    for index, (busy, idle, load_s, exit_s) in enumerate(rows):
        print(f"{index:<5}{busy['frames']:>8}{busy['per_s']:>8.1f}{busy['max_gap_ms']:>12.1f}{busy['missed']:>8.1f}   "
              f"{idle['per_s']:>10.1f}{idle['max_gap_ms']:>10.1f}   {load_s:>8.3f}{exit_s:>8.3f}{exit_s - load_s:>10.3f}")
    busy_rate = median([r[0]["per_s"] for r in rows])
    idle_rate = median([r[1]["per_s"] for r in rows])
    worst_gap = max(r[0]["max_gap_ms"] for r in rows)
    over = median([r[3] - r[2] - 3.7 for r in rows])
    size = os.path.getsize(options.data)
    print(f"frames during start-up: {busy_rate:.1f}/s median (target >= 50), longest gap {worst_gap:.1f} ms "
          f"(target <= 50); ratio to the idle replay {busy_rate / idle_rate:.2f}x")
    print(f"exec to start_exit: load + 3.7 s {over:+.3f} s median (target within 0.5 s)")
    print(f"lottie.json: {size} bytes = {size / 1024:.1f} KB (target < 120 KB)")


if __name__ == "__main__":
    main()
