"""The download buttons' share of bench/ui.py: main-thread CPU of the web
process from one "download_progress" of 50 entries until the page is quiet,
with 40 download buttons mounted (the count found is printed), and the cost
of mounting rows of buttons.

Busy time is the CPU time the web processes' main threads spend in the 1.5 s
after the event (the search box's placeholder held still) (the scheduler's
account, /proc/PID/schedstat), less the same window without an event. Every
window is placed between two of the engine's memory polls (MemoryPolls),
whose cost is printed apart. Waits for replies cost no CPU; script, style,
layout and paint do. Each figure is a median of a few events:

  - first: every mounted button's app gets a running download, 10 s after the
    last lookups (a button whose state needs the catalogue record asks
    app_data_get_cache again); all 40 buttons change state, and those in
    view fade to it.
  - first, longest: the longest the page's main thread ran without a pause
    during first, in ms of the clock (the CPU time within it beside). The
    thread is sampled every half millisecond and a sample counts as running
    when the thread ran or waited for a processor for at least half of it,
    so two tasks less than a sample apart count as one. This is the frame
    the event holds up: the window's next frame waits for it, and nothing
    else does. Target: < 16 ms, one frame.
  - first, still: first with every transition and animation of the page
    switched off: what the new list itself costs to compute, lay out and
    paint once; the rest of first is the frames of the fades.
  - again: the same event once more: nothing changes on the page.
  - advance: the next second of those downloads: each bar moves by one
    percent (about half a pixel), so none glides.
  - three: the next second as the download manager runs it, three at a
    time: the downloads of three buttons in view move by one percent and
    the other entries wait (status 0) where they are. Every second of a
    real queue looks like this one.
  - by hand: what advance changes in the buttons that show (their percent
    and bar), done by a plain script with no framework and no lookup: the
    engine's share of advance, with the frame's changes written together as
    a framework writes them.
  - fade: one 20 px square fading in 0.3 s, as the buttons' layers and bars
    do. The web view paints in software on the page's thread, so every frame
    of a transition costs the main thread its paint: an event that changes
    what a visible button shows costs at least this much.
  - mount: a category of 24 rows (`DownloadItem`s) replaced by another of the
    all-category page, answers cached.

Targets: the first event's longest run < 16 ms; every other event < 8 ms.
"""

import os
import statistics
import threading
import time

from desktop import wait_until, web_processes

QUIET_S = 1.5
LOOKUP_TTL_S = 10

# One download_progress of `count` entries: first the mounted buttons' apps,
# then apps no button shows; `step` seconds into the downloads. With
# `running`, only the first `running` entries run (and move); the others
# wait, queued, where the first step left them.
DELIVER_PROGRESS = """
    const [ids, count, step, running = count] = arguments;
    if (count === 0) return 0;
    const payload = Array.from({length: count}, (_, i) => ({
      app_id: ids[i] ?? 900000 + i, app_name: 'bench ' + i, description: '', icon: '', status: i < running ? 1 : 0,
      size: 100 << 20, downloaded: ((i % 40) + 1 + (i < running ? step : 0)) << 20, remaining_time: 60, speed: 1 << 20,
      error: '', completed_at: 0, install_status: 0, install_program: '', app_version_name: ''}));
    window.__VEMORA__.__deliver('download_progress', payload);
    return count;
"""

FADE_SQUARE = """
    let square = document.getElementById('bench-fade');
    if (!square) {
      square = document.createElement('div');
      square.id = 'bench-fade';
      square.style.cssText = 'position:fixed;left:8px;top:8px;width:20px;height:20px;z-index:99999;'
        + 'background:#2d72ff;opacity:0.2;transition:opacity 0.3s;pointer-events:none';
      document.body.appendChild(square);
      return false;
    }
    square.style.opacity = square.style.opacity === '0.2' ? '0.8' : '0.2';
    return true;
"""

# Every transition and animation of the page off (true) or back (false).
STILL = """
    let style = document.getElementById('bench-still');
    if (!style) {
      style = document.createElement('style');
      style.id = 'bench-still';
      style.textContent = '* { transition: none !important; animation: none !important }';
    }
    if (arguments[0]) document.head.appendChild(style);
    else style.remove();
"""

# The faces of the running buttons in view, given the next percent by hand
# (all read before any is written, so no write forces a layout).
BY_HAND = """
    const [step] = arguments;
    const shown = [...document.querySelectorAll('.layer-progress.active .face')].filter((face) => {
      const box = face.getBoundingClientRect();
      return box.bottom > 0 && box.top < innerHeight;
    });
    const percent = 50 + step;
    for (const face of shown) {
      face.classList.remove('glide');
      face.textContent = percent + '%';
      face.style.backgroundSize = percent + '% 100%';
    }
    return shown.length;
"""

# The mounted buttons' apps, those in view first.
SHOWN_FIRST_IDS = """
    const buttons = [...document.querySelectorAll('.download-button-logic[data-app-id]')];
    const shows = (b) => { const box = b.getBoundingClientRect(); return box.bottom > 0 && box.top < innerHeight; };
    return [...buttons.filter(shows), ...buttons.filter((b) => !shows(b))].map((b) => Number(b.dataset.appId));
"""

MOUNTED_IDS = """
    return [...document.querySelectorAll('.download-button-logic[data-app-id]')].map((b) => Number(b.dataset.appId));
"""

CATEGORY_CHIPS = """
    return [...document.querySelectorAll('[data-testid=category-bar] .chip')].map((c) => c.dataset.cate);
"""

ROW_ELEMENTS = """
    const rows = document.querySelectorAll('.download-item');
    let count = 0;
    for (const row of rows) count += row.querySelectorAll('*').length + 1;
    return [rows.length, rows.length ? count / rows.length : 0];
"""


def page_processes(program_pid):
    """The program's web processes. With WebDriver each window has one of
    its own; the others stay idle, so the sum over them is the page's."""
    found = web_processes(program_pid)
    if not found:
        raise RuntimeError("no web process")
    return found


def main_thread(child):
    """CPU time in ns (the scheduler's account) and bytes read by the main
    thread of one web process."""
    with open(f"/proc/{child}/schedstat") as f:
        cpu = int(f.read().split()[0])
    with open(f"/proc/{child}/task/{child}/io") as f:
        read = next(int(line.split()[1]) for line in f if line.startswith("rchar:"))
    return cpu, read


class MemoryPolls:
    """The engine's memory poll: with the memory limit of our web context
    each web process measures itself every few seconds on its main thread,
    reading all of /proc/self/smaps (about a megabyte of text, 10-20 ms of
    CPU). It has nothing to do with what is measured, and a window of 1.5 s
    holds one in about a third of the cases: medians of back-to-back windows
    then caught it in one figure and not in its idle baseline. So each window
    starts where no poll is due in any web process until it ends, and a
    window that read a megabyte anyway is counted (`hit`)."""

    READ_BYTES = 256 << 10  # the smaps text; a page's own reads are far smaller

    def __init__(self, program_pid):
        self.program_pid = program_pid
        self.children = page_processes(program_pid)
        self.reads = {}
        self.at = 0.0
        self.seen = {}
        self.cost_ms = []
        self.hit = 0
        self.windows = 0

    def sample(self):
        """Notes the polls since the last sample; after a longer pause than
        a sampling step it only starts from here."""
        now = time.monotonic()
        fresh = now - self.at < 0.1
        self.at = now
        for child in self.children:
            cpu, read = main_thread(child)
            before = self.reads.get(child)
            self.reads[child] = (cpu, read)
            if fresh and before and read - before[1] > self.READ_BYTES:
                seen = self.seen.setdefault(child, [])
                # One poll's reading can span two samples.
                if seen and now - seen[-1] < 1:
                    self.cost_ms[-1] += (cpu - before[0]) / 1e6
                    continue
                seen.append(now)
                self.cost_ms.append((cpu - before[0]) / 1e6)

    def due(self, now):
        """Each process's next poll, or None while its period is unknown."""
        times = []
        for child in self.children:
            seen = self.seen.get(child, [])
            if len(seen) < 2:
                return None
            # Polls missed while no one sampled make some gaps whole multiples.
            period = min(b - a for a, b in zip(seen, seen[1:]))
            due = seen[-1] + period
            while due < now - 0.2:
                due += period
            times.append(due)
        return times

    def wait_for_room(self, span, timeout=20):
        """Waits until no poll is due in the next `span` seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.sample()
            now = time.monotonic()
            due = self.due(now)
            if due is not None and all(not (now - 0.1 < t < now + span) for t in due):
                return
            time.sleep(0.02)

    def measured(self, before, after):
        """Counts the window; after it the reads start from its end."""
        self.windows += 1
        if any(after[c][1] - before[c][1] > self.READ_BYTES for c in self.children):
            self.hit += 1
        self.reads = dict(after)
        self.at = time.monotonic()

    def figures(self):
        return {c: main_thread(c) for c in self.children}


class Runs:
    """Samples the scheduler's account of the web processes' main threads
    every half millisecond while it lasts, for the longest uninterrupted
    run of one of them."""

    STEP_S = 0.0005

    def __init__(self, children):
        self.children = children
        self.samples = []
        self.going = True
        self.thread = threading.Thread(target=self._sample, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.going = False
        self.thread.join()

    def _sample(self):
        files = [open(f"/proc/{child}/schedstat", "rb", buffering=0) for child in self.children]
        try:
            while self.going:
                row = [time.monotonic_ns()]
                for f in files:
                    f.seek(0)
                    ran, waited = f.read().split()[:2]
                    row.append((int(ran), int(waited)))
                self.samples.append(row)
                time.sleep(self.STEP_S)
        finally:
            for f in files:
                f.close()

    def longest(self):
        """(ms of the clock, ms on the CPU) of the longest run."""
        best = (0.0, 0.0)
        for k in range(1, len(self.children) + 1):
            wall = cpu = 0
            for a, b in zip(self.samples, self.samples[1:]):
                step = b[0] - a[0]
                ran = b[k][0] - a[k][0]
                if ran + b[k][1] - a[k][1] >= step / 2:
                    wall += step
                    cpu += ran
                    best = max(best, (wall / 1e6, cpu / 1e6))
                else:
                    wall = cpu = 0
        return best


def busy_ms(polls, act, quiet_s=QUIET_S, prepare=None, runs=None):
    """Main-thread CPU of the web processes from `act` over `quiet_s`, ms.
    `prepare` runs before the wait for a window free of memory polls. With
    a list `runs`, the window's longest run (Runs.longest) is added to it."""
    if prepare:
        prepare()
        time.sleep(quiet_s)
    polls.wait_for_room(quiet_s + 0.3)
    before = polls.figures()
    if runs is None:
        act()
        time.sleep(quiet_s)
    else:
        with Runs(polls.children) as sampled:
            act()
            time.sleep(quiet_s)
        runs.append(sampled.longest())
    after = polls.figures()
    polls.measured(before, after)
    return sum(after[c][0] - before[c][0] for c in polls.children) / 1e6


def go(session, route):
    session.execute("history.pushState(history.state, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate'))",
                    route)


def mount_buttons(session, wanted):
    """Scrolls a paged route until `wanted` buttons are mounted; returns the
    count."""
    count = lambda: session.execute("return document.querySelectorAll('.download-button-logic').length")
    for _ in range(10):
        if count() >= wanted:
            break
        session.execute("const c = document.querySelector('.content'); c.scrollTop = c.scrollHeight;"
                        " c.dispatchEvent(new Event('scroll'))")
        time.sleep(1)
    time.sleep(2)
    return count()


def event_figures(polls, session, entries, runs=5):
    mounted = session.execute(MOUNTED_IDS)
    extra = [i for i in range(1001, 1200) if i not in mounted]
    ids = (mounted + extra)[:entries]
    deliver = lambda count, step=0, running=None, ids=ids: (
        lambda: session.execute(DELIVER_PROGRESS, ids, count, step, count if running is None else running))
    idle = [busy_ms(polls, deliver(0)) for _ in range(runs)]

    def changes(longest=None):
        # Back to no record: the buttons show "start" again, and the answers
        # of their lookups run out.
        session.execute("window.__VEMORA__.__deliver('download_delete', arguments[0])", ids)
        time.sleep(LOOKUP_TTL_S + 0.5)
        return busy_ms(polls, deliver(entries), runs=longest)

    longest = []
    first = [changes(longest) for _ in range(runs)]
    session.execute(STILL, True)
    still = [changes() for _ in range(runs)]
    session.execute(STILL, False)
    # Each after the same event unmeasured, so the lookups' answers are
    # kept however long the wait for a window without a memory poll.
    again = [busy_ms(polls, deliver(entries), prepare=deliver(entries)) for _ in range(runs)]
    advance = [busy_ms(polls, deliver(entries, 2 * step), prepare=deliver(entries, 2 * step - 1))
               for step in range(1, runs + 1)]
    # The three that run are buttons in view.
    shown_first = (session.execute(SHOWN_FIRST_IDS) + extra)[:entries]
    three = [busy_ms(polls, deliver(entries, 20 + 2 * step, 3, shown_first),
                     prepare=deliver(entries, 20 + 2 * step - 1, 3, shown_first))
             for step in range(1, runs + 1)]
    session.execute(BY_HAND, 0)
    by_hand = [busy_ms(polls, lambda step=step: session.execute(BY_HAND, step)) for step in range(1, runs + 1)]
    shown = session.execute(BY_HAND, runs)
    session.execute(FADE_SQUARE)
    time.sleep(0.5)
    fade = [busy_ms(polls, lambda: session.execute(FADE_SQUARE), 1.0) for _ in range(runs)]
    session.execute("document.getElementById('bench-fade').remove()")
    base = statistics.median(idle)
    beyond = lambda runs: [round(run - base, 1) for run in runs]
    return {"mounted": len(mounted), "idle": base, "idle_runs": [round(run, 1) for run in idle],
            "first": beyond(first), "longest": longest, "still": beyond(still), "again": beyond(again),
            "advance": beyond(advance), "three": beyond(three), "by_hand": beyond(by_hand),
            "shown": shown, "fade": beyond(fade)}


def mount_figures(polls, session, runs=3):
    go(session, "/all-category")
    chips = wait_until(lambda: session.execute(CATEGORY_CHIPS)[1:], timeout=30, what="the category bar")
    time.sleep(1)
    click = lambda cate: (lambda: session.execute(
        "document.querySelector(`[data-testid=category-bar] .chip[data-cate='${arguments[0]}']`).click()", cate))
    # Each category once, so the catalogue's answers are cached; then the
    # two fullest ones in turn.
    sizes = {}
    for cate in chips:
        click(cate)()
        time.sleep(1.5)
        sizes[cate] = session.execute(ROW_ELEMENTS)
    full = sorted(chips, key=lambda cate: -sizes[cate][0])[:2]
    idle = statistics.median(busy_ms(polls, lambda: None) for _ in range(runs))
    times = [busy_ms(polls, click(full[i % 2])) - idle for i in range(2 * runs)]
    rows, per_row = sizes[full[0]]
    return {"rows": rows, "elements_per_row": per_row, "switch": statistics.median(times)}


def busy_figures(route, entries, wait_started):
    def measure(desktop, process, session):
        wait_started(desktop, process)
        if route != "/":
            go(session, route)
        time.sleep(2)  # the route's data and the button computations settle
        mount_buttons(session, 40)
        # The search box turns its placeholder every 5 s, which costs about as
        # much as what is measured; as under a user's pointer, it stands still.
        session.execute("document.querySelector('.search-box').dispatchEvent(new MouseEvent('mouseenter'))")
        polls = MemoryPolls(process.pid)
        load = os.getloadavg()[0]
        figures = event_figures(polls, session, entries)
        figures.update(mount_figures(polls, session))
        figures.update(polls=polls, load=(load, os.getloadavg()[0]))
        return figures
    return measure


def report(route, entries, figures):
    f = figures
    polls = f["polls"]
    line = lambda name, what: print(f"  {name:7} {statistics.median(f[name]):7.1f} ms  {what}   runs: {f[name]}")
    print(f"== one download_progress of {entries} entries on {route}, {f['mounted']} download buttons mounted"
          f" (load average {f['load'][0]:.1f} to {f['load'][1]:.1f})")
    longest = f["longest"]
    at = sorted(range(len(longest)), key=lambda i: longest[i][0])[len(longest) // 2]
    print(f"first: the page's main thread ran {longest[at][0]:.1f} ms at most without a pause"
          f" ({longest[at][1]:.1f} ms on the CPU), median (target < 16 ms, one frame)"
          f"   runs: {[round(run[0], 1) for run in longest]}")
    print(f"main-thread CPU over {QUIET_S} s beyond idle ({f['idle']:.1f} ms, runs: {f['idle_runs']}),"
          " medians (target < 8 ms but for first):")
    line("first", "every button to a running download, 10 s after the last lookups")
    line("still", "first with the page's transitions and animations off (the rest of first is the fades)")
    line("again", "the same event: nothing changes")
    line("advance", "the next second: every bar moves")
    line("three", "the next second of a queue: three bars move, the rest wait")
    line("by_hand", f"advance's change to the {f['shown']} buttons in view, by a plain script (the engine's share)")
    line("fade", "one 20 px square fading 0.3 s (what one visible transition costs)")
    cost = statistics.median(polls.cost_ms) if polls.cost_ms else float("nan")
    print(f"  not counted: the engine's memory poll, {cost:.1f} ms of a web process's main thread each"
          f" ({len(polls.cost_ms)} seen); windows that held one anyway: {polls.hit} of {polls.windows}")
    print(f"== rows of the all-category page: {f['rows']} DownloadItems, {f['elements_per_row']:.1f} elements each")
    print(f"  one category replaced by another: {f['switch']:.1f} ms main-thread CPU")
