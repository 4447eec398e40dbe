"""End-to-end: the store window tells the truth about its state, driven with
real X pointer and keyboard input (xdotool) on a private desktop against the
development catalogue and its fault modes: a first start while the catalogue
answers 502, failed search, detail, more and category pages and their
"重试", two installs that fail one after the other, starts and pauses a
second apart, and a speed limit the save refuses. The failure states are
written to out/ as screenshots.

The tests share one running program and run in the order of their names."""

import os
import sqlite3
import time
import unittest

from desktop import Desktop, wait_until

PROGRAM = os.environ.get("VEMORA_PROGRAM", "build/src/lib/vemora-store")
ARTIFACTS = os.environ.get("VEMORA_E2E_ARTIFACTS", os.path.join(os.getcwd(), "e2e-artifacts"))
SOURCE_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.environ.get("VEMORA_SCREENSHOTS", os.path.join(SOURCE_ROOT, "out"))

FAILURE_TEXT = "无法连接应用商店，请检查网络后重试"
NOTICE = "[data-testid=catalogue-failure]"
RETRY = "[data-testid=catalogue-retry]"
OVERLAY_GONE = "const m = document.querySelector('.el-loading-mask'); return !m || getComputedStyle(m).display === 'none'"

desktop = None
program = None
session = None


def setUpModule():
    global desktop, program, session
    desktop = Desktop().start()
    os.makedirs(ARTIFACTS, exist_ok=True)
    os.makedirs(OUT, exist_ok=True)
    desktop.start_catalogue()
    # The first start meets a catalogue that answers every API path with 502.
    fault("html_502")
    with open(os.path.join(ARTIFACTS, "states-program.log"), "w") as log:
        started = desktop.start_program(PROGRAM, log=log)
    program, session = started.process, started.session
    wait_until(lambda: session.select_page("/"), what="the store page's window")
    wait_until(lambda: js("return !!document.querySelector('[data-page=RecommendPage]')"), what="the recommend page")
    session.invoke("html_status", {"name": "start_leave"})
    session.invoke("html_status", {"name": "start_exit"})
    wait_until(lambda: "start" not in desktop.windows_by_label(program.pid), what="the splash to close")
    folder = os.path.join(desktop.root, "downloads")
    os.makedirs(folder)
    reply = session.invoke("setting_save", {"downloadPath": folder, "speedLimit": 0, "speedLimitValue": 1024})
    assert reply == ("ok", None), reply


def tearDownModule():
    if session is not None:
        session.close()
    if desktop is not None:
        desktop.close()


def fault(mode, path_prefix="/api/v1/", **options):
    desktop.catalogue_call("POST", "/__dev/fault", {"mode": mode, "path_prefix": path_prefix, **options})


def clear_faults():
    desktop.catalogue_call("DELETE", "/__dev/fault")


def js(script, *args):
    return session.execute(script, *args)


def exists(selector):
    return js("return !!document.querySelector(arguments[0])", selector)


def text_of(selector):
    return js("const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null", selector)


def xdotool(*args):
    desktop.x(["xdotool", *[str(a) for a in args]])


def window(label):
    return wait_until(lambda: desktop.windows_by_label(program.pid).get(label), what=f"the window {label}")


placed = {}


def placement(label):
    """Where the window `label` stands; the windows do not move in these tests, so X is asked once."""
    if label not in placed:
        placed[label] = window(label)
    return placed[label]


def screen_point(selector, label="main"):
    """The screen position of the middle of the first element matching `selector` in the window `label`."""
    info = placement(label)
    inset = (info["width"] - js("return innerWidth")) // 2
    x, y = js("const b = document.querySelector(arguments[0]).getBoundingClientRect();"
              "return [Math.round(b.x + b.width / 2), Math.round(b.y + b.height / 2)]", selector)
    return info["x"] + inset + x, info["y"] + inset + y


def point_at(x, y):
    # A --sync move waits for the pointer to move, so one to where it already is would wait for nothing.
    where = dict(line.split("=") for line in desktop.x(["xdotool", "getmouselocation", "--shell"]).split())
    if (int(where["X"]), int(where["Y"])) != (x, y):
        xdotool("mousemove", "--sync", x, y)


def tap(selector, label="main"):
    point_at(*screen_point(selector, label))
    xdotool("click", 1)


def keys(*names):
    for name in names:
        xdotool("key", "--clearmodifiers", name)


def go(path):
    """Navigates the store page through its router, as a click on a link would."""
    session.execute_async("""
        const done = arguments[arguments.length - 1];
        const app = document.querySelector('#app').__vue_app__;
        app.config.globalProperties.$router.push(arguments[0]).then(() => done(0), () => done(1));
    """, path)


def screenshot(name, label="main"):
    time.sleep(0.4)  # the fades of the notice and the dialog
    info = placement(label)
    return desktop.screenshot(os.path.join(OUT, name), crop=(info["width"], info["height"], info["x"], info["y"]))


def format_size(size, decimals=1, min_unit="Bytes"):
    """The pages' formatSize."""
    units = ["Bytes", "KB", "MB", "GB", "TB"]
    least = units.index(min_unit)
    if size == 0:
        return "0 " + units[least]
    value, unit = float(size), 0
    while value >= 1024 and unit < len(units) - 1:
        value /= 1024
        unit += 1
    if unit < least:
        return "0 " + units[least]
    text = f"{value:.{decimals}f}".rstrip("0").rstrip(".")
    return f"{text} {units[unit]}"


def download_record(app_id):
    status, records = session.invoke("download_data")
    assert status == "ok", records
    return next((r for r in records if r["app_id"] == app_id), None)


def setting_row():
    path = os.path.join(desktop.env["XDG_DATA_HOME"], "Talvik", "VemoraStore", "Store.dat")
    with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
        return db.execute("SELECT speed_limit, speed_limit_value FROM setting WHERE id = 1").fetchone()


class States(unittest.TestCase):
    def tearDown(self):
        clear_faults()  # also after a failure, so the next test meets a working catalogue

    def to_main(self):
        self.assertIsNotNone(session.select_main())

    def see_failure_then_retry(self, shown, screenshot_name):
        """The notice with its text, a screenshot of it, then "重试" with the catalogue back until `shown`."""
        wait_until(lambda: exists(NOTICE), what="the failure notice")
        self.assertEqual(text_of(f"{NOTICE} p"), FAILURE_TEXT)
        self.assertEqual(text_of(RETRY), "重试")
        screenshot(screenshot_name)
        clear_faults()
        tap(RETRY)
        wait_until(shown, timeout=20, what="the page after the retry")
        self.assertFalse(exists(NOTICE))

    def test_01_a_first_start_without_the_catalogue_says_so_and_retries(self):
        self.to_main()
        self.assertEqual(js("return location.pathname"), "/")
        self.assertEqual(js("return document.querySelectorAll('.catalogue-section .download-item').length"), 0)
        self.see_failure_then_retry(
            lambda: js("return document.querySelectorAll('.catalogue-section .download-item').length") > 0,
            "failure-home.png")

    def test_02_a_failed_search_is_no_empty_search(self):
        self.to_main()
        fault("html_502")
        tap(".search-input")
        xdotool("type", "--delay", "40", "pdf")
        keys("Return")
        wait_until(lambda: js("return location.pathname") == "/search/pdf", what="the search page")
        wait_until(lambda: exists(NOTICE), what="the failure notice")
        self.assertFalse(exists("[data-testid=search-empty]"))
        self.assertFalse(exists("[data-testid=search-heading]"))
        self.see_failure_then_retry(lambda: (text_of("[data-testid=search-heading]") or "").startswith("pdf 搜索结果("),
                                    "failure-search.png")
        self.assertGreater(js("return document.querySelectorAll('[data-testid=result-row]').length"), 0)
        self.assertFalse(exists("[data-testid=search-empty]"))

    def test_03_an_uncached_detail_page_shows_no_default_record(self):
        self.to_main()
        app = desktop.catalogue_call("GET", "/api/v1/apps/1100")["data"]
        fault("html_502")
        go("/detail/1100?back=true")
        wait_until(lambda: exists(NOTICE), what="the failure notice")
        wait_until(lambda: js(OVERLAY_GONE), what="the loading overlay gone")
        for part in ("[data-testid=app-name]", "[data-testid=facts]", ".header-button", "[data-testid=screenshot]"):
            self.assertFalse(exists(part), part)
        self.see_failure_then_retry(lambda: text_of("[data-testid=app-name]") == app["app_name"], "failure-detail.png")
        self.assertTrue(exists(".header-button"))

    def test_04_a_more_page_and_a_category_say_the_catalogue_failed(self):
        self.to_main()
        fault("code_not_0")
        go("/more/NavGameWeeklyHot?back=true")
        self.see_failure_then_retry(lambda: js("return document.querySelectorAll('[data-testid=result-row]').length") > 0,
                                    "failure-more.png")
        self.assertNotEqual(text_of("[data-testid=more-heading]"), "")
        fault("malformed_json", path_prefix="/api/v1/categories/apps")
        go("/all-category")
        wait_until(lambda: js("return document.querySelectorAll('[data-testid=category-bar] .chip').length") > 1,
                   what="the category chips")
        self.see_failure_then_retry(
            lambda: js("return document.querySelectorAll('[data-testid=category-apps] .download-item').length") > 0,
            "failure-category.png")

    def test_05_two_failed_installs_are_named_one_after_the_other(self):
        self.to_main()
        go("/")
        apps = {1004: "cancel", 1007: "fail"}
        names = {}
        for app_id, mode in apps.items():
            names[app_id] = desktop.catalogue_call("GET", f"/api/v1/apps/{app_id}")["data"]["app_name"]
            desktop.catalogue_call("POST", "/__dev/installer", {"app_id": app_id, "mode": mode})
        for app_id in apps:
            self.assertEqual(session.invoke("download_start_smart", {"appId": app_id, "needLaunch": True}),
                             ("ok", None))
        message = "安装被中断，请检查杀毒软件或其他拦截后重试"
        shown = []
        for n in range(2):
            dialog = wait_until(lambda: (lambda t: t if t and t != (shown[-1] if shown else None) else None)(
                text_of(".install-error-dialog .install-error-message")), timeout=60, what=f"install failure {n + 1}")
            self.assertEqual(text_of(".install-error-title"), "安装失败")
            shown.append(dialog)
            screenshot(f"install-error-{n + 1}.png")
            if n == 0:
                # The second failure came meanwhile; it waits behind the first.
                wait_until(lambda: all(download_record(a)["install_status"] == 3 for a in apps), timeout=60,
                           what="both installs failed")
                self.assertEqual(js("return document.querySelectorAll('.install-error-dialog').length"), 1)
            tap(".install-error-button")
        wait_until(lambda: not exists(".install-error"), what="the dialog closed")
        self.assertEqual(sorted(shown), sorted(f"{names[a]}：{message}" for a in apps))

    def popover_row(self, app_id):
        point_at(*screen_point(".download-action .action-icon"))
        row = f".download-list .row[data-app-id=\"{app_id}\"]"
        wait_until(lambda: exists(row), what="the download list's row")
        return js("const r = document.querySelector(arguments[0]);"
                  "return [r.querySelector('.row-line').textContent.trim(), r.querySelector('.circle')?.title ?? '']",
                  row)

    def test_06_starts_and_pauses_a_second_apart_end_as_the_rows_say(self):
        self.to_main()
        app_id = 1026
        desktop.catalogue_call("POST", "/__dev/large_file", {"app_id": app_id, "size": 64 << 20})
        fault("slow_body", path_prefix="/download/", chunk=16384, interval_ms=100)
        go(f"/detail/{app_id}?back=true")
        button = ".header-button"
        wait_until(lambda: js(f"return document.querySelector('{button}')?.dataset.state") == "start",
                   what="the install button")
        wait_until(lambda: js(OVERLAY_GONE), what="the loading overlay gone")
        try:
            for cycle in range(6):
                tap(button)  # start, then resume
                wait_until(lambda: js(f"return document.querySelector('{button}').dataset.state") == "progress",
                           timeout=10, what=f"running in cycle {cycle}")
                time.sleep(1)
                tap(button)  # the pause face under the pointer
                wait_until(lambda: download_record(app_id)["status"] == 2, what=f"paused in cycle {cycle}")
                # Past the pusher's next passes: what the window shows stays what the rows hold.
                time.sleep(2.5)
                record = download_record(app_id)
                self.assertEqual(js(f"return document.querySelector('{button}').dataset.state"), "resume",
                                 f"cycle {cycle}: {record}")
                sizes = f"{format_size(record['downloaded'])} / {format_size(record['size'])}"
                self.assertEqual(self.popover_row(app_id), [sizes, "继续"], f"cycle {cycle}")
                if cycle == 0:
                    screenshot("paused-download.png")
                # Away from the icon the list goes, and no longer lies over the button.
                point_at(*screen_point(".detail-page"))
                wait_until(lambda: not exists(".download-popover"), what="the download list gone")
        finally:
            clear_faults()
            session.invoke("download_del", {"appId": app_id})

    def test_07_a_refused_speed_limit_shows_the_stored_one_again(self):
        self.to_main()
        self.assertEqual(session.invoke("setting_save", {"downloadPath": os.path.join(desktop.root, "downloads"),
                                                         "speedLimit": 1, "speedLimitValue": 50}), ("ok", None))
        self.assertEqual(session.invoke("setting_hide"), ("ok", None))  # the page reloads with that row
        self.assertEqual(session.invoke("setting_show"), ("ok", None))
        wait_until(lambda: window("setting")["mapped"], what="the settings window")
        self.assertIsNotNone(session.select_page("/setting"))
        field = "[data-testid=speed-value]"
        wait_until(lambda: js(f"return document.querySelector('{field}').value") == "50", what="the stored limit")
        for typed in ("0", ""):
            with self.subTest(typed=typed):
                tap(field, "setting")
                keys("ctrl+a", "BackSpace")
                if typed:
                    xdotool("type", "--delay", "40", typed)
                keys("Tab")
                wait_until(lambda: js(f"return document.querySelector('{field}').value") == "50", timeout=10,
                           what=f"the stored limit back after {typed!r}")
                self.assertEqual(setting_row(), (1, 50))
        screenshot("setting-refused-limit.png", "setting")
        tap(field, "setting")
        keys("ctrl+a", "BackSpace")
        xdotool("type", "--delay", "40", "12")
        keys("Tab")
        wait_until(lambda: setting_row() == (1, 12), what="a typed value under 30 stored as typed")
        self.assertEqual(js(f"return document.querySelector('{field}').value"), "12")
        tap("[data-testid=close]", "setting")
        wait_until(lambda: not window("setting")["mapped"], what="the settings window hidden")


if __name__ == "__main__":
    unittest.main()
