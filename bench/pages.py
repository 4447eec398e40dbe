#!/usr/bin/env python3
"""Benchmark of the category and detail pages in the real program.

On a private X desktop against the development catalogue on loopback:
  - LoadMore on the category page: time from the scroll event near the end
    to 24 more rows in the DOM, median of N pages of the "全部" list
    (category pages are not cached; target: under 100 ms). Two baselines
    beside it: one category_app_data round trip for the same page size at
    rest, and the same round trip sent right after the same scroll on the
    finished list (the web view redraws the scrolled area first, in
    software under Xvfb): the part no page can save.
  - The description clamp of the unbreakable 10,000-character description,
    run on the page's own hidden copy with the page's clamp module, median
    of N runs (target: under 50 ms). Baseline beside it: the character by
    character walk (one text-range measurement per character up to the
    fourth line), whose result the clamp must equal.
A figure, not a test: it prints and never fails on a miss.

  bench/pages.py [--program build/src/lib/vemora-store] [--runs 5]
The build's catalogue address (VEMORA_API_BASE_URL) must be given when it
is not the default one; the catalogue is started on that port.
"""

import argparse
import os
import re
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from desktop import Desktop, wait_until  # noqa: E402

CLAMP_MODULE = os.path.join(HERE, "..", "ui", "src", "pages", "model", "description_clamp.js")
UNBROKEN_APP = 1095

ROUTE = """
const done = arguments[arguments.length - 1];
document.querySelector('#app').__vue_app__.config.globalProperties.$router.push(arguments[0]).then(() => done(0));
"""

# Scrolls the category page near its end and answers the time until 24 more rows are in the DOM.
LOAD_MORE = """
const done = arguments[arguments.length - 1];
const page = document.querySelector('.all-category-page');
const rows = () => page.querySelectorAll('[data-testid=category-apps] .download-item').length;
const want = rows() + 24;
const start = performance.now();
const observer = new MutationObserver(() => {
  if (rows() >= want) { observer.disconnect(); done(performance.now() - start); }
});
observer.observe(page, { childList: true, subtree: true });
page.scrollTop = page.scrollHeight - page.clientHeight - 40;
page.dispatchEvent(new Event('scroll'));
setTimeout(() => { observer.disconnect(); done(null); }, 5000);
"""

SCROLLED_ROUND_TRIP = """
const done = arguments[arguments.length - 1];
const page = document.querySelector('.all-category-page');
page.scrollTop = 0;
setTimeout(() => {
  const start = performance.now();
  page.scrollTop = page.scrollHeight - page.clientHeight - 40;
  page.dispatchEvent(new Event('scroll'));
  window.__VEMORA__.invoke('category_app_data', { category: 0, size: 24, page: arguments[0] })
    .then(() => done(performance.now() - start), () => done(null));
}, 300);
"""

ROUND_TRIP = """
const done = arguments[arguments.length - 1];
const start = performance.now();
window.__VEMORA__.invoke('category_app_data', { category: 0, size: 24, page: arguments[0] })
  .then(() => done(performance.now() - start), () => done(null));
"""

# The clamp module's text with its exports made local, then both measurements.
CLAMP = """
%s
const measure = document.querySelector('.description .measure');
const text = measure.textContent;
const measurer = domMeasurer(measure, document.querySelector('.description .scratch'));
const t0 = performance.now();
const result = clampDescription(text, measurer);
const clampMs = performance.now() - t0;
// The walk: one measurement per character until the fifth line begins.
const t1 = performance.now();
const walk = (lines) => {
  let count = 0, last = 0;
  for (let n = 1; n <= text.length; n++) {
    const h = measurer.heightOfPrefix(n);
    if (h !== last) { count++; last = h; if (count === lines + 1) return n - 1; }
  }
  return text.length;
};
const f3 = walk(3), f4 = walk(4);
const walkMs = performance.now() - t1;
return [clampMs, walkMs, result.over, result.trimmed.length, f3 !== f4, prefixFittingLines(text, 3, measurer.heightOfPrefix) === f3];
"""


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(HERE, "..", "build", "src", "lib", "vemora-store"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    module = re.sub(r"^export ", "", open(CLAMP_MODULE, encoding="utf-8").read(), flags=re.M)

    desktop = Desktop().start()
    try:
        session = desktop.start_store(args.program).session

        session.execute_async(ROUTE, "/all-category")
        wait_until(lambda: session.execute(
            "return document.querySelectorAll('[data-testid=category-apps] .download-item').length >= 24"),
            what="the category page")
        time.sleep(1.5)  # both starts of the list and its fill are over
        loads, trips = [], []
        pages = session.execute("return document.querySelectorAll('[data-testid=category-apps] .download-item').length") // 24
        for n in range(args.runs):
            took = session.execute_async(LOAD_MORE)
            if took is None:
                break
            loads.append(took)
            time.sleep(0.3)
            trips.append(session.execute_async(ROUND_TRIP, pages + n + 1))
        # The list has ended: the same scroll asks for nothing more.
        scrolled = [session.execute_async(SCROLLED_ROUND_TRIP, pages + n + 1) for n in range(len(loads))]

        session.execute_async(ROUTE, f"/detail/{UNBROKEN_APP}?back=true")
        wait_until(lambda: session.execute(
            "return document.querySelector('[data-testid=description-toggle]')?.textContent === '展开'"),
            what="the clamped description")
        clamps, walks, kept = [], [], True
        for _ in range(args.runs):
            clamp_ms, walk_ms, over, trimmed, walk_over, same = session.execute(CLAMP % module)
            clamps.append(clamp_ms)
            walks.append(walk_ms)
            kept = kept and over and walk_over and same and trimmed > 0
    finally:
        desktop.close()

    load, trip, scrolled_trip = median(loads), median(trips), median(scrolled)
    clamp, walk = median(clamps), median(walks)
    print(f"LoadMore to 24 rows   median {load:7.1f} ms over {len(loads)} pages (target < 100 ms); "
          f"baselines: round trip at rest {trip:6.1f} ms, after the same scroll {scrolled_trip:6.1f} ms; "
          f"ratio to the latter {load / scrolled_trip:5.2f}")
    print(f"clamp of 10,000 chars median {clamp:7.1f} ms over {len(clamps)} runs (target < 50 ms); "
          f"baseline character walk {walk:7.1f} ms; ratio {clamp / walk:5.3f}; "
          f"result kept: {'yes' if kept else 'NO'}")


if __name__ == "__main__":
    main()
