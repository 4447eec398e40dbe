"""End-to-end: downloads act on the catalogue's record of the moment they
start, in the real window. The catalogue publishes another file while the
detail page is open, and the download is of that file, verified, installed;
the first "升级" after a release fetches the new version; "一键升级"
leaves no offer on the update page or the menu's badge; "打开" starts the
installed stand-in program (the desktop here has no application for a
".exe"), which leaves its mark beside itself; a download paused before a
release goes on with the new version at the first "继续".

The tests share one running program and run in the order of their names."""

import os
import subprocess
import time
import unittest
from urllib.parse import urlsplit

from desktop import Desktop, wait_until

PROGRAM = os.environ.get("VEMORA_PROGRAM", "build/src/lib/vemora-store")
ARTIFACTS = os.environ.get("VEMORA_E2E_ARTIFACTS", os.path.join(os.getcwd(), "e2e-artifacts"))
SOURCE_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.environ.get("VEMORA_SCREENSHOTS", os.path.join(SOURCE_ROOT, "out"))
REGISTRY = os.path.join(SOURCE_ROOT, "tools", "registry", "registry.sh")

# An application whose installer places its program file (every fourth
# registers an installer-service product without one).
APP_ID = 1001
BUTTON = ".detail-page .header .download-button-logic"

desktop = None
program = None
session = None
log = None


def catalogue_call(method, path, body=None):
    return desktop.catalogue_call(method, path, body)


def record(app_id=APP_ID):
    return catalogue_call("GET", "/api/v1/apps/%d" % app_id)["data"]


def setUpModule():
    global desktop, program, session, log
    desktop = Desktop().start()
    desktop.start_catalogue()
    os.makedirs(ARTIFACTS, exist_ok=True)
    log = open(os.path.join(ARTIFACTS, "current-record-program.log"), "w")
    started = desktop.start_program(PROGRAM, log=log)
    program, session = started.process, started.session
    wait_until(session.select_main, what="the store's window")
    wait_until(lambda: session.execute("return !document.querySelector('.loading-veil')"), timeout=15,
               what="the store page without its veil")
    os.makedirs(os.path.join(desktop.root, "downloads"))
    reply = session.invoke("setting_save", {"downloadPath": os.path.join(desktop.root, "downloads"),
                                            "speedLimit": 0, "speedLimitValue": 1024})
    assert reply == ("ok", None), reply


def tearDownModule():
    if session is not None:
        session.close()
    if desktop is not None:
        desktop.close()
    if log is not None:
        log.close()


def js(script, *args):
    return session.execute(script, *args)


def go(path):
    session.execute_async("""
        const done = arguments[arguments.length - 1];
        const app = document.querySelector('#app').__vue_app__;
        app.config.globalProperties.$router.push(arguments[0]).then(() => done(0), () => done(1));
    """, path)


def state(selector=BUTTON):
    return js("const b = document.querySelector(arguments[0]); return b ? b.dataset.state : null", selector)


def click(selector):
    assert js("const e = document.querySelector(arguments[0]); if (!e) return false; e.click(); return true",
              selector), f"nothing to click at {selector}"


def open_detail(app_id=APP_ID):
    go("/")  # a page of its own each time, which asks for the record afresh
    go("/detail/%d?back=true" % app_id)
    wait_until(lambda: js("return document.querySelector('[data-testid=app-name]')?.textContent")
               == record(app_id)["app_name"], what="the detail page")


def screen_point(selector):
    """Where the middle of the element is on the screen (reading the windows takes a while)."""
    # The splash window stays above "main" until its sequence ends.
    window = wait_until(lambda: (lambda w: "start" not in w and w.get("main"))(desktop.windows_by_label(program.pid)),
                        what="the window main alone")
    inset = (window["width"] - js("return innerWidth")) // 2
    x, y = js("const b = document.querySelector(arguments[0]).getBoundingClientRect();"
              "return [Math.round(b.x + b.width / 2), Math.round(b.y + b.height / 2)]", selector)
    return window["x"] + inset + x, window["y"] + inset + y


def press(point):
    """A click of the real pointer there."""
    # A synced move to where the pointer already is would wait for a motion that never comes.
    if desktop.x(["xdotool", "getmouselocation", "--shell"]).split()[:2] != ["X=%d" % point[0], "Y=%d" % point[1]]:
        desktop.x(["xdotool", "mousemove", "--sync", str(point[0]), str(point[1])])
    desktop.x(["xdotool", "click", "1"])


def download_row(app_id=APP_ID):
    reply = session.invoke("download_data")
    assert reply[0] == "ok", reply
    return next((r for r in reply[1] if r["app_id"] == app_id), None)


def now_ms():
    return int(time.time() * 1000)


def installed_row(version, since, app_id=APP_ID):
    """The row once the download of `version` begun after `since` (ms) has
    completed and installed; a start keeps the install state of the one
    before, so the completion time tells the two apart."""
    row = download_row(app_id)
    if row and row["status"] == 5:
        raise AssertionError("the download failed: " + row["error"])
    done = row and row["status"] == 3 and row["completed_at"] > since and row["app_version_name"] == version
    return row if done and row["install_status"] == 2 else None


def downloads_of(prefix):
    return [r for r in catalogue_call("GET", "/__dev/requests?path_prefix=" + prefix) if r["method"] == "GET"]


def drive(path):
    return subprocess.run([REGISTRY, "drive", path], env=desktop.env, capture_output=True, text=True,
                          check=True).stdout.strip()


class CurrentRecord(unittest.TestCase):
    def test_01_a_file_published_after_the_detail_visit_is_the_one_installed(self):
        open_detail()
        wait_until(lambda: state() == "start", what="the install button")
        # The page holds the record it opened with; the catalogue moves on.
        larger = catalogue_call("POST", "/__dev/large_file", {"app_id": APP_ID, "size": 12 << 20})
        # Another file, but the same installer script in front (the large file's
        # bytes are no installer), so the size and md5 are the new record's.
        installer = catalogue_call("POST", "/__dev/installer", {"app_id": APP_ID, "mode": "plain"})
        self.assertNotEqual(installer["md5"], larger["md5"])
        since = now_ms()
        click(BUTTON)
        row = wait_until(lambda: installed_row(installer["version_name"], since), timeout=90,
                         what="the installed download")
        self.assertEqual(row["size"], installer["size"])
        wait_until(lambda: state() == "open", what="the open button")

    def test_02_open_starts_the_installed_program(self):
        marker = os.path.join(drive("C:\\Program Files\\app%d" % APP_ID), "opened")
        self.assertFalse(os.path.exists(marker))
        click(BUTTON)
        wait_until(lambda: os.path.exists(marker), what="the stand-in's mark")

    def test_03_the_first_upgrade_after_a_release_fetches_the_new_version(self):
        released = catalogue_call("POST", "/__dev/release", {"app_id": APP_ID})
        # The detail page's own refresh brings the cached record up to the
        # release, then the check offers it.
        open_detail()
        wait_until(lambda: released["version_name"] in js("return document.querySelector('.detail-page').textContent"),
                   what="the new version on the detail page")
        self.assertEqual(session.invoke("update_init"), ("ok", None))
        wait_until(lambda: state() == "update", what="the upgrade button")
        before = len(downloads_of("/download/%d/" % APP_ID))
        since = now_ms()
        click(BUTTON)
        wait_until(lambda: installed_row(released["version_name"], since), timeout=90,
                   what="the new version installed")
        fetched = [r["path"] for r in downloads_of("/download/%d/" % APP_ID)[before:]]
        self.assertTrue(fetched)
        self.assertTrue(all(released["app_url"].endswith(path) for path in fetched), fetched)
        self.assertEqual(wait_until(lambda: state() == "open" and state(), what="the open button"), "open")

    def test_04_update_all_leaves_no_offer_behind(self):
        released = catalogue_call("POST", "/__dev/release", {"app_id": APP_ID})
        go("/update")
        count = "[data-testid=update-count]"
        badge = ".menu-item[data-route=update] .badge"
        wait_until(lambda: js("return document.querySelector(arguments[0])?.textContent", count) == "1",
                   what="one program to update")
        self.assertEqual(js("return document.querySelector(arguments[0])?.textContent", badge), "1")
        since = now_ms()
        click("[data-testid=update-all]")
        wait_until(lambda: installed_row(released["version_name"], since), timeout=90, what="the update installed")
        # Still on the update page: the count, its rows and the badge agree with the machine.
        wait_until(lambda: js("return document.querySelector(arguments[0])?.textContent", count) == "0",
                   what="nothing left to update")
        self.assertEqual(js("return document.querySelectorAll('.update-page .list-row').length"), 0)
        self.assertIsNone(js("return document.querySelector(arguments[0])", badge))
        time.sleep(0.5)
        self.assertEqual(js("return location.pathname"), "/update")

    def test_05_continue_after_a_release_downloads_the_new_version_at_the_first_press(self):
        # Paused part way; the catalogue then publishes another version, and
        # the paused download's address has no file any more.
        app_id = 1002
        downloads = "/download/%d/" % app_id
        catalogue_call("POST", "/__dev/fault", {"mode": "slow_body", "path_prefix": downloads, "chunk": 4096,
                                                "interval_ms": 100})
        try:
            open_detail(app_id)
            wait_until(lambda: state() == "start", what="the install button")
            button = screen_point(BUTTON)
            press(button)
            wait_until(lambda: state() == "progress" and download_row(app_id)["downloaded"] > 0, timeout=30,
                       what="the download under way")
            press(button)  # "暂停" under the pointer
            wait_until(lambda: state() == "resume", timeout=30, what="the continue button")
        finally:
            catalogue_call("DELETE", "/__dev/fault")
        old = record(app_id)
        released = catalogue_call("POST", "/__dev/release", {"app_id": app_id})
        self.assertEqual(js("return document.querySelector(arguments[0] + ' .layer-resume').textContent.trim()",
                            BUTTON), "继续")
        os.makedirs(OUT, exist_ok=True)
        window = desktop.windows_by_label(program.pid)["main"]
        desktop.screenshot(os.path.join(OUT, "continue-after-release.png"),
                           crop=(window["width"], window["height"], window["x"], window["y"]))
        before = len(downloads_of(downloads))
        since = now_ms()
        press(button)  # "继续", once
        row = wait_until(lambda: installed_row(released["version_name"], since, app_id), timeout=90,
                         what="the new version downloaded, verified and installed")
        self.assertEqual(row["error"], "")
        asked = downloads_of(downloads)[before:]
        # The paused file's address first, as a resume does; then the new file, from its first byte.
        self.assertEqual([(urlsplit(r["path"]).path, r["status"]) for r in asked],
                         [(urlsplit(old["app_url"]).path, 404), (urlsplit(released["app_url"]).path, 200)])
        self.assertTrue(asked[0]["range"].startswith("bytes="), asked[0])
        self.assertIsNone(asked[1]["range"])
        wait_until(lambda: state() == "open", what="the open button")


if __name__ == "__main__":
    unittest.main()
