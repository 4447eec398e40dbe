#!/usr/bin/env python3
"""Benchmark of the catalogue section pages in the real program.

On a private X desktop against the development catalogue:
  - time from a menu click to every section's title and rows in the DOM
    (download-button states not counted), with a warm component cache
    (every page visited once before), median of N runs per page
    (targets: recommend under 150 ms, the others under 100 ms);
  - PSS of the whole process tree (UI, web and network processes) after the
    first visit of every page and after 20 visits of each (target: growth
    under 10 %), with each process's share split by kind of memory
    (bench/process_memory.py).
Beside each figure a baseline of the same run: for the time, a click on
the menu item of the page already shown (the router stays where it is)
answered by one cached component and the next animation frame: the click,
one command round trip and one frame, what any click that asks the back end
pays; for the memory, as many route changes between two pages without
catalogue sections. A figure, not a test: it prints and never fails on a
miss.

  bench/sections.py [--program build/src/lib/vemora-store] [--runs 5] [--visits 20]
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(HERE, "..", "build", "src", "lib", "vemora-store"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--visits", type=int, default=20)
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
        time.sleep(2)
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
        for _ in range(max(args.visits - 1 - 2 * args.runs, 0)):
            for page in PAGES[1:] + PAGES[:1]:
                open_page(session, page)
        time.sleep(2)
        last = process_memory.snapshot(program.pid)
        first_pss, last_pss = process_memory.total(first), process_memory.total(last)
        growth = (last_pss - first_pss) / first_pss * 100
        print(f"PSS after the first visit of each page: {first_pss / 1024:.1f} MiB")
        print(f"PSS after {args.visits} visits of each page: {last_pss / 1024:.1f} MiB"
              f"  growth {growth:+.1f} %  target < 10 %")
        print("\n".join(process_memory.breakdown(first, last)))
        changes = (args.visits - 1) * len(PAGES)
        session.execute_async(ROUTE_SCRIPT, BASELINE_ROUTES[0])
        time.sleep(2)
        base_first = process_memory.total(process_memory.snapshot(program.pid))
        for n in range(changes):
            session.execute_async(ROUTE_SCRIPT, BASELINE_ROUTES[n % 2])
        time.sleep(2)
        base_last = process_memory.total(process_memory.snapshot(program.pid))
        base_growth = (base_last - base_first) / base_first * 100
        print(f"baseline: {changes} route changes between {' and '.join(BASELINE_ROUTES)}: "
              f"{base_first / 1024:.1f} -> {base_last / 1024:.1f} MiB  growth {base_growth:+.1f} %")
        session.close()
    finally:
        desktop.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
