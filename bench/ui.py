#!/usr/bin/env python3
"""Benchmark of the store's interface. Prints figures; never fails on a miss.

  - start-up with a warm cache: from exec to the frame's first paint (the
    frame's "frame-first-paint" mark, which the shell's start-up trace
    reports) beside the bare web-view floor of bench/startup.py (exec to
    its page's first paint, marked the same way); medians of N runs of
    each, alternating, after one warm-up run of each. Target: 1.3x. Both run as a user starts them: no
    inspector server, no WebDriver session. Beside it, exec to the first
    picture the store's first page asks for (its content rendered with the
    catalogue's replies), which the frame's paint must not delay. For comparison with earlier
    figures, also the same paint read through WebDriver (an inspector server
    and one web process per window, as automation needs) against the
    floor's first script message.
  - the JavaScript and CSS of the first route before and after Brotli
    (bench/ui_bundle.mjs). Target: under 200 KiB after Brotli.
  - main-thread busy time from one "download_progress" of 50 entries until the
    page is quiet, with 40 download buttons mounted, and the cost of mounting
    rows of buttons: bench/ui_busy.py. Targets: the first event (the list
    that sets every button going) renders within 16 ms, one frame: the
    page's main thread never runs longer without a pause; every later
    event < 8 ms in all.

  The load average of the machine is printed beside each group of figures.

  bench/ui.py [--program build/src/lib/vemora-store] [--runs 5] [--route /search/工具]
              [--busy-only | --startup-only]

The development catalogue runs on the port of VEMORA_API_BASE_URL (the
build's; default http://127.0.0.1:18743).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
from desktop import Desktop, free_port, stop, wait_until  # noqa: E402
from page_snapshot import attach  # noqa: E402
from startup import build_floor, private_home  # noqa: E402
import ui_busy  # noqa: E402

PAINT_EPOCH_MS = """
    const mark = performance.getEntriesByName('frame-first-paint')[0];
    return mark ? performance.timeOrigin + mark.startTime : null;
"""

PAINT_LINE = "startup-trace mark main frame-first-paint "
FIRST_MESSAGE_LINE = "startup-trace first-message main "
# The first picture asked through the image cache's scheme: the first page
# has rendered its content with the catalogue's replies.
PICTURE_LINE = "startup-trace first-request app "


def traced_paint_run(desktop, argv, home_env, warm_up=False, content=False):
    """One start as a user's: exec to the first paint, to the first script
    message of the window "main" and (with `content`) to its first page's
    first picture, from the start-up trace, in ms. A warm-up run lasts until
    the splash has closed, so the first-run data are all in place for the
    runs that count."""
    env = dict(desktop.env, VEMORA_TRACE_STARTUP="1", **home_env)
    log_path = os.path.join(home_env["HOME"], "paint.log")
    with open(log_path, "w") as log:
        started = time.monotonic_ns()
        process = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        def moments():
            found = {}
            with open(log_path) as f:
                for line in f:
                    for key in (PAINT_LINE, FIRST_MESSAGE_LINE, PICTURE_LINE):
                        if line.startswith(key):
                            found.setdefault(key, int(line.split()[-1]))
            awaited = (PAINT_LINE, PICTURE_LINE) if content else (PAINT_LINE,)
            return found if all(key in found for key in awaited) else None
        found = wait_until(moments, timeout=60, interval=0.01, what="the first paint")
        if warm_up:
            wait_started(desktop, process)
            time.sleep(2)
        since = lambda key: (found[key] - started) / 1e6 if key in found else float("nan")  # noqa: E731
        return since(PAINT_LINE), since(FIRST_MESSAGE_LINE), since(PICTURE_LINE)
    finally:
        stop(process)


def store_run(desktop, program, home_env, measure_busy=None):
    inspector = free_port()
    env = dict(desktop.env, WEBKIT_INSPECTOR_SERVER=f"127.0.0.1:{inspector}", VEMORA_TRACE_STARTUP="1", **home_env)
    log_path = os.path.join(home_env["HOME"], "trace.log")
    started_ms = time.time_ns() / 1e6
    started_mono = time.monotonic_ns()
    with open(log_path, "w") as log:
        process = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT)
    driver = session = None
    try:
        driver, session = attach(desktop, inspector)
        painted = wait_until(lambda: session.execute(PAINT_EPOCH_MS), timeout=60, interval=0.02,
                             what="the frame's first paint")
        busy = measure_busy(desktop, process, session) if measure_busy else None
        with open(log_path) as f:
            first = [int(line.split()[-1]) for line in f if line.startswith("startup-trace first-message main ")]
        first_ms = (first[0] - started_mono) / 1e6 if first else float("nan")
        return painted - started_ms, busy, first_ms
    finally:
        if session:
            session.close()
        stop(driver)
        stop(process)


def wait_started(desktop, process):
    wait_until(lambda: "start" not in desktop.windows_by_label(process.pid), timeout=30, what="start to close")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(HERE, "..", "build", "src", "lib", "vemora-store"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--route", default="/search/工具")
    parser.add_argument("--busy-only", action="store_true", help="only the download buttons' figures")
    parser.add_argument("--startup-only", action="store_true", help="only the bundle and start-up figures")
    options = parser.parse_args()
    program = os.path.abspath(options.program)
    if options.busy_only:
        return busy_only(program, options.route)

    print("== bundle of the first route")
    subprocess.run(["node", os.path.join(HERE, "ui_bundle.mjs")], check=True)

    desktop = Desktop().start()
    try:
        desktop.start_catalogue()
        floor = build_floor(desktop.root)
        # Floor and store runs alternate, so a change in the machine's load
        # (it is shared) weighs on both alike.
        _, floor_env = private_home()
        _, home_env = private_home()
        traced_paint_run(desktop, [floor], floor_env, warm_up=True)
        traced_paint_run(desktop, [program], home_env, warm_up=True)  # caches filled
        floor_runs, user_runs, loads = [], [], []
        for _ in range(options.runs):
            loads.append(os.getloadavg()[0])
            floor_runs.append(traced_paint_run(desktop, [floor], floor_env))
            user_runs.append(traced_paint_run(desktop, [program], home_env, content=True))
        loads.append(os.getloadavg()[0])
        floor_paint_ms = statistics.median(r[0] for r in floor_runs)
        floor_ms = statistics.median(r[1] for r in floor_runs)
        user_paint_ms = statistics.median(r[0] for r in user_runs)
        user_first_ms = statistics.median(r[1] for r in user_runs)
        user_picture_ms = statistics.median(r[2] for r in user_runs)
        print(f"== start-up, warm cache (medians of {options.runs} runs,"
              f" load average {min(loads):.1f} to {max(loads):.1f})")
        print(f"floor (exec to its first paint)          {floor_paint_ms:8.0f} ms   runs: {[round(r[0]) for r in floor_runs]}")
        print(f"store (exec to the frame's first paint)  {user_paint_ms:8.0f} ms   runs: {[round(r[0]) for r in user_runs]}")
        print(f"store (exec to its first page's first picture asked) {user_picture_ms:.0f} ms   "
              f"runs: {[round(r[2]) for r in user_runs]}")
        print(f"first script message: floor {floor_ms:.0f} ms, store {user_first_ms:.0f} ms")
        print(f"ratio to floor: {user_paint_ms / floor_paint_ms:.2f}x (target 1.3x)", flush=True)
        if options.startup_only:
            return
        load = os.getloadavg()[0]
        runs = [store_run(desktop, program, home_env) for _ in range(options.runs)]
        load = (load, os.getloadavg()[0])
        times = [r[0] for r in runs]
        store_ms = statistics.median(times)
        first_message_ms = statistics.median(r[2] for r in runs)
        print("-- the same paint read through WebDriver (inspector server, one web process per window),"
              f" load average {load[0]:.1f} to {load[1]:.1f}")
        print(f"store (exec to the frame's first paint) {store_ms:8.0f} ms   runs: {[round(t) for t in times]}")
        print(f"store (exec to its page's first script message) {first_message_ms:.0f} ms")
        print(f"ratio to the floor's first script message: {store_ms / floor_ms:.2f}x", flush=True)
        _, busy, _ = store_run(desktop, program, home_env, ui_busy.busy_figures(options.route, 50, wait_started))
    finally:
        desktop.close()
    ui_busy.report(options.route, 50, busy)


def busy_only(program, route):
    desktop = Desktop().start()
    try:
        desktop.start_catalogue()
        home, home_env = private_home()
        store_run(desktop, program, home_env)  # caches filled
        _, busy, _ = store_run(desktop, program, home_env, ui_busy.busy_figures(route, 50, wait_started))
    finally:
        desktop.close()
    ui_busy.report(route, 50, busy)


if __name__ == "__main__":
    main()
