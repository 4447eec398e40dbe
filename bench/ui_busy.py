"""The download buttons' share of bench/ui.py: main-thread CPU of the web
process from one "download_progress" of 50 entries until the page is quiet,
with 40 download buttons mounted (the count found is printed), and the cost
of mounting rows of buttons.

Busy time is the CPU time the web processes' main threads spend in the 1.5 s
after the event (the search box's placeholder held still) (the scheduler's account, /proc/PID/schedstat), less the same
window without an event. Waits for replies cost no CPU; script, style, layout
and paint do. Each figure is a median of a few events:

  - first: every mounted button's app gets a running download, 10 s after the
    last lookups (each button asks app_data_get_cache again); all 40 buttons
    change state, and fade to it.
  - again: the same event once more: nothing changes on the page.
  - advance: the next second of those downloads: each bar moves by a percent.
  - fade: one 20 px square fading in 0.3 s, as the buttons' layers and bars
    do. The web view paints in software on the page's thread, so every frame
    of a transition costs the main thread its paint: an event that changes
    what a visible button shows costs at least this much.
  - mount: a category of 24 rows (`DownloadItem`s) replaced by another of the
    all-category page, answers cached.

Target for the event: < 8 ms.
"""

import statistics
import time

from desktop import child_processes, wait_until

QUIET_S = 1.5
LOOKUP_TTL_S = 10

# One download_progress of `count` entries: first the mounted buttons' apps,
# then apps no button shows; `step` seconds into the downloads.
DELIVER_PROGRESS = """
    const [ids, count, step] = arguments;
    if (count === 0) return 0;
    const payload = Array.from({length: count}, (_, i) => ({
      app_id: ids[i] ?? 900000 + i, app_name: 'bench ' + i, description: '', icon: '', status: 1,
      size: 1 << 30, downloaded: ((i + 1) << 20) + step * (11 << 20), remaining_time: 60, speed: 1 << 20,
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


def main_threads_ns(program_pid):
    """CPU time of the main threads of the program's web processes, in ns.
    With WebDriver each window has a web process of its own; the others stay
    idle, so the sum is the page's."""
    total, found = 0, False
    for child, name in child_processes(program_pid):
        if not name.startswith("WebKitWebProces"):
            continue
        try:
            with open(f"/proc/{child}/schedstat") as f:
                total += int(f.read().split()[0])
            found = True
        except OSError:
            continue
    if not found:
        raise RuntimeError("no web process")
    return total


def busy_ms(pid, act, quiet_s=QUIET_S):
    before = main_threads_ns(pid)
    act()
    time.sleep(quiet_s)
    return (main_threads_ns(pid) - before) / 1e6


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


def event_figures(pid, session, entries, runs=3):
    mounted = session.execute(MOUNTED_IDS)
    extra = [i for i in range(1001, 1200) if i not in mounted]
    ids = (mounted + extra)[:entries]
    deliver = lambda count, step=0: (lambda: session.execute(DELIVER_PROGRESS, ids, count, step))
    idle = statistics.median(busy_ms(pid, deliver(0)) for _ in range(runs))

    def changes():
        # Back to no record: the buttons show "start" again, and the answers
        # of their lookups run out.
        session.execute("window.__VEMORA__.__deliver('download_delete', arguments[0])", ids)
        time.sleep(LOOKUP_TTL_S + 0.5)
        return busy_ms(pid, deliver(entries))

    first = statistics.median(changes() for _ in range(runs))
    again = statistics.median(busy_ms(pid, deliver(entries)) for _ in range(runs))
    advance = statistics.median(busy_ms(pid, deliver(entries, step)) for step in range(1, runs + 1))
    session.execute(FADE_SQUARE)
    time.sleep(0.5)
    fade = statistics.median(busy_ms(pid, lambda: session.execute(FADE_SQUARE), 1.0) for _ in range(runs))
    session.execute("document.getElementById('bench-fade').remove()")
    return {"mounted": len(mounted), "idle": idle, "first": first - idle, "again": again - idle,
            "advance": advance - idle, "fade": fade - idle}


def mount_figures(pid, session, runs=3):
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
    idle = statistics.median(busy_ms(pid, lambda: None) for _ in range(runs))
    times = [busy_ms(pid, click(full[i % 2])) - idle for i in range(2 * runs)]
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
        figures = event_figures(process.pid, session, entries)
        figures.update(mount_figures(process.pid, session))
        return figures
    return measure


def report(route, entries, figures):
    f = figures
    print(f"== one download_progress of {entries} entries on {route}, {f['mounted']} download buttons mounted")
    print(f"main-thread CPU over {QUIET_S} s beyond idle ({f['idle']:.1f} ms), medians (target < 8 ms):")
    print(f"  first   {f['first']:7.1f} ms  every button to a running download, lookups asked again")
    print(f"  again   {f['again']:7.1f} ms  the same event: nothing changes")
    print(f"  advance {f['advance']:7.1f} ms  the next second: every bar moves")
    print(f"  fade    {f['fade']:7.1f} ms  one 20 px square fading 0.3 s (what one visible transition costs)")
    print(f"== rows of the all-category page: {f['rows']} DownloadItems, {f['elements_per_row']:.1f} elements each")
    print(f"  one category replaced by another: {f['switch']:.1f} ms main-thread CPU")
