#!/usr/bin/env python3
"""Benchmark of the catalogue section pages in the real program.

On a private X desktop against the development catalogue:
  - time from a menu click to every section's title and rows in the DOM
    (download-button states not counted), with a warm component cache
    (every page visited once before), median of N runs per page
    (targets: recommend under 150 ms, the others under 100 ms);
  - PSS of the whole process tree (UI, web and network processes) after the
    first visit of every page and after 20 visits of each, right after the
    visits and settled (once the engine's memory checks, every 30 s, have
    collected what the left pages held), then the same after 80 visits of
    each (long use); target: settled growth under 10 %. Each process's
    share is split by kind of memory (bench/process_memory.py);
  - the program's own process (the C++ side, not the web processes): its
    private memory's growth per page visit over the long run; target: flat.
Beside each figure a baseline of the same run: for the time, a click on
the menu item of the page already shown (the router stays where it is)
answered by one cached component and the next animation frame: the click,
one command round trip and one frame, what any click that asks the back end
pays; for the memory, as many route changes between two pages without
catalogue sections, right after them and settled. A figure, not a test: it
prints and never fails on a miss. The whole run takes about 20 minutes.

  bench/sections.py [--program build/src/lib/vemora-store] [--runs 5] [--visits 20] [--long 80]
The build's catalogue address (VEMORA_API_BASE_URL) must be given when it
is not the default one; the catalogue is started on that port.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from desktop import Desktop  # noqa: E402
from section_pages import MENU, open_page  # noqa: E402
import process_memory  # noqa: E402

PAGES = ["recommend", "ai", "game", "media", "office"]
BASELINE_ROUTES = ["/all-category", "/update"]

# A click on the shown page's own menu item (no route change) answered by
# one cached component, until the next animation frame after the reply.
FLOOR_SCRIPT = """
const [menuName] = arguments;
const done = arguments[arguments.length - 1];
const leaf = [...document.querySelectorAll('body *')].find(
  (e) => e.children.length === 0 && e.textContent.trim() === menuName);
const start = performance.now();
leaf.click();
window.__VEMORA__.invoke('component_data', { componentCode: 'HomeAI', size: 8, page: 1 })
  .then(() => requestAnimationFrame(() => done(performance.now() - start)), () => done(null));
"""

ROUTE_SCRIPT = """
const done = arguments[arguments.length - 1];
document.querySelector('#app').__vue_app__.config.globalProperties.$router.replace(arguments[0])
  .then(() => setTimeout(done, 150));
"""
TARGET_MS = {"recommend": 150}
DEFAULT_TARGET_MS = 100
# Three of the engine's 30 s memory checks.
SETTLE_S = 95


# The engine allows a page 100 history changes in 10 s, and the router makes
# two per visit (the left page's scroll position, then the new entry); past
# that it loads the address instead, which reloads the store and ends the
# run. So visits start at most one every 0.25 s, faster than a user clicks.
VISIT_GAP_S = 0.25


def visit_all(session, times):
    for _ in range(times):
        for page in PAGES[1:] + PAGES[:1]:
            started = time.monotonic()
            open_page(session, page)
            time.sleep(max(0.0, VISIT_GAP_S - (time.monotonic() - started)))


def growth(first, last):
    return (last - first) / first * 100


own_kib = process_memory.without_libs


def pss_line(what, first, snap):
    pss, own = process_memory.total(snap), own_kib(snap)
    return (f"  {what:38s} {pss / 1024:7.1f} MiB  growth {growth(process_memory.total(first), pss):+6.1f} %"
            f"   without shared libraries {own / 1024:7.1f} MiB  growth {growth(own_kib(first), own):+6.1f} %")


def program_anon_kib(snap):
    return snap.get("ui", {}).get("anon", 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(HERE, "..", "build", "src", "lib", "vemora-store"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--visits", type=int, default=20)
    parser.add_argument("--long", type=int, default=80, help="visits of each page for the long-use figures")
    args = parser.parse_args()

    desktop = Desktop().start()
    try:
        started = desktop.start_store(args.program)
        program, session = started.process, started.session

        # Warm-up: every component in the cache, every page module loaded.
        for page in PAGES[1:] + PAGES[:1]:
            ms, report, _how, _mounted = open_page(session, page)
            if ms is None:
                print(f"{page}: did not complete: {report}")
                return 1
        # Settled too, so every growth compares collected with collected.
        time.sleep(SETTLE_S)
        first = process_memory.snapshot(program.pid)

        times = {page: [] for page in PAGES}
        floors = {page: [] for page in PAGES}
        mounts = {page: [] for page in PAGES}
        how = None
        for _ in range(args.runs):
            for page in PAGES[1:] + PAGES[:1]:
                ms, _report, how, mounted = open_page(session, page)
                times[page].append(ms if ms is not None else float("inf"))
                mounts[page].append(mounted if mounted is not None else float("inf"))
                time.sleep(0.5)
        for _ in range(args.runs):
            for page in PAGES[1:] + PAGES[:1]:
                open_page(session, page)
                time.sleep(0.5)
                floor = session.execute_async(FLOOR_SCRIPT, MENU[page])
                floors[page].append(floor if floor is not None else float("inf"))
                time.sleep(1)
        print(f"menu click to all sections in the DOM (median of {args.runs}, reached by {how}):")
        for page in PAGES:
            median = statistics.median(times[page])
            target = TARGET_MS.get(page, DEFAULT_TARGET_MS)
            floor = statistics.median(floors[page])
            print(f"  {page:10s} {median:7.1f} ms  target < {target} ms  ratio {median / target:.2f}"
                  f"  baseline {floor:.0f} ms  ratio {median / floor:.2f}"
                  f"  runs {', '.join(f'{t:.0f}' for t in times[page])}"
                  f"  (page element after {statistics.median(mounts[page]):.0f} ms)")

        # The timed and the baseline runs were visits too.
        visit_all(session, max(args.visits - 1 - 2 * args.runs, 0))
        time.sleep(2)
        after = process_memory.snapshot(program.pid)
        time.sleep(SETTLE_S)
        settled = process_memory.snapshot(program.pid)
        print(f"PSS of the process tree (settled: after {SETTLE_S} s idle, the engine's collection;"
              " target: settled growth < 10 %):")
        print(pss_line("after the first visit of each, settled", first, first))
        print(pss_line(f"after {args.visits} visits of each, right after", first, after))
        print(pss_line(f"after {args.visits} visits of each, settled", first, settled))
        long_start = program_anon_kib(settled)
        visit_all(session, args.long - args.visits)
        time.sleep(2)
        long_after = process_memory.snapshot(program.pid)
        time.sleep(SETTLE_S)
        long_settled = process_memory.snapshot(program.pid)
        print(pss_line(f"after {args.long} visits of each, right after", first, long_after))
        print(pss_line(f"after {args.long} visits of each, settled", first, long_settled))
        print(f"  by process, first -> {args.long} visits settled:")
        print("\n".join(process_memory.breakdown(first, long_settled)))
        page_visits = (args.long - args.visits) * len(PAGES)
        per_visit = (program_anon_kib(long_settled) - long_start) / page_visits
        print(f"the program's own process, private memory: {long_start / 1024:.1f} -> "
              f"{program_anon_kib(long_settled) / 1024:.1f} MiB over {page_visits} page visits:"
              f" {per_visit:+.1f} KiB per visit (target: flat)")

        changes = (args.visits - 1) * len(PAGES)
        session.execute_async(ROUTE_SCRIPT, BASELINE_ROUTES[0])
        time.sleep(2)
        base_first = process_memory.snapshot(program.pid)
        for n in range(changes):
            session.execute_async(ROUTE_SCRIPT, BASELINE_ROUTES[n % 2])
        time.sleep(2)
        base_after = process_memory.snapshot(program.pid)
        time.sleep(SETTLE_S)
        base_settled = process_memory.snapshot(program.pid)
        print(f"baseline: {changes} route changes between {' and '.join(BASELINE_ROUTES)}:")
        print(pss_line("before", base_first, base_first))
        print(pss_line("right after", base_first, base_after))
        print(pss_line("settled", base_first, base_settled))
        session.close()
    finally:
        desktop.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
