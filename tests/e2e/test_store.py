"""End-to-end: the store frame in the real window against the development
catalogue. The veil, key blocking, search suggestions and menu history;
screenshots of the frame at scale 1 and 2 go to out/ in the source tree.

The tests share one running program and run in the order of their names."""

import json
import os
import time
import unittest
import urllib.request

from desktop import Desktop, wait_until
from webdriver import WebDriverError

PROGRAM = os.environ.get("VEMORA_PROGRAM", "build/src/lib/vemora-store")
SOURCE_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.environ.get("VEMORA_SCREENSHOTS", os.path.join(SOURCE_ROOT, "out"))


def catalogue_post(base, path, body):
    request = urllib.request.Request(base + path, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as response:
        return json.loads(response.read() or b"null")


def start_store(width=1920, height=1080, scale=1):
    """The catalogue and the program on a desktop of that size; the splash
    plays its own course, which the frame's veil and keys follow."""
    desktop = Desktop(width, height).start()
    desktop.start_catalogue()
    started = desktop.start_program(PROGRAM, scale=scale)
    return desktop, started.process, started.session


def select_window(session, path):
    handle = session.select_page(path)
    if handle is None:
        raise AssertionError(f"no window at {path}")
    return handle


def wait_for_frame(session):
    """The frame is up, its veil gone and the search lists are loaded."""
    wait_until(lambda: session.execute(
        "return !!document.getElementById('frame') && !document.querySelector('.loading-veil')"
        " && document.querySelectorAll('.menu-item').length === 8"), what="the frame")
    wait_until(lambda: session.execute("return !!document.querySelector('.search-placeholder')"),
               what="the search placeholder")
    # Fonts and pictures settle, then two frames are painted.
    session.execute_async("document.fonts.ready.then(() => setTimeout(arguments[0], 400))")
    session.execute_async("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")


def screenshot(desktop, program, name, scale):
    # The splash window stays above "main" until its sequence ends.
    wait_until(lambda: "start" not in desktop.windows_by_label(program.pid, scale=scale), what="the splash to close")
    time.sleep(0.5)
    main = desktop.windows_by_label(program.pid, scale=scale)["main"]
    os.makedirs(OUT, exist_ok=True)
    path = desktop.screenshot(os.path.join(OUT, name), crop=(main["width"], main["height"], main["x"], main["y"]))
    return path, main


class Store(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop, cls.program, cls.session = start_store()
        select_window(cls.session, "/")

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.desktop.close()

    def main(self):
        return self.desktop.windows_by_label(self.program.pid)["main"]

    def focus_main(self):
        self.desktop.x(["xdotool", "windowactivate", "--sync", str(self.main()["id"])])

    def keys(self, *names):
        self.focus_main()
        for name in names:
            self.desktop.x(["xdotool", "key", "--clearmodifiers", name])
        # The page has handled the keys once a script round trip is answered.
        self.session.execute_async("setTimeout(arguments[0], 300)")

    def js(self, script, *args):
        return self.session.execute(script, *args)

    def test_01_veil_lifts_and_the_frame_shows(self):
        wait_for_frame(self.session)
        path, main = screenshot(self.desktop, self.program, "frame-1x.png", 1)
        self.assertEqual((main["width"], main["height"]), (1086, 686))
        self.assertGreater(os.path.getsize(path), 0)
        self.assertEqual(self.js("return document.querySelector('.menu-item.active').dataset.route"), "recommend")
        # The page opened with the frame's markup in it, so its first paint
        # was the frame's.
        self.assertTrue(self.js("return document.getElementById('app').hasAttribute('data-shell')"))
        self.assertEqual(*self.js("return ['first-contentful-paint', 'frame-first-paint']"
                                  ".map((name) => performance.getEntriesByName(name)[0]?.startTime)"))
        self.assertEqual(self.js("return getComputedStyle(document.querySelector('.icon')).fontFamily"), "icon")
        # The shell moves the window from the header and its left block, never
        # from the search box or the icons.
        self.assertEqual(self.js("return [...document.querySelectorAll('[data-drag-region]')].map((e) => e.className)"),
                         ["header", "left-block"])

    def test_01b_install_error_dialog(self):
        show = """window.__VEMORA__.emit('install_error', {app_id: 424242, error_type: 'launch', message: arguments[0],
                                                     action: arguments[1]}); return 0"""
        dialog = "return document.querySelector('.install-error-dialog')?.innerText ?? null"
        self.js(show, "安装程序没有正常结束", "retry")
        wait_until(lambda: self.js(dialog), what="the dialog")
        self.assertEqual(self.js(dialog).split(), ["安装失败", "安装程序没有正常结束", "确定"])
        time.sleep(0.5)
        screenshot(self.desktop, self.program, "install-error.png", 1)
        self.js("document.querySelector('.install-error-button').click()")
        wait_until(lambda: self.js(dialog) is None, what="the dialog to close")
        # delete_record drops the download row first; there is none, which the back end accepts.
        self.js(show, "安装文件不存在，请重新下载", "delete_record")
        wait_until(lambda: self.js(dialog), what="the dialog again")
        self.js("document.querySelector('.install-error').click()")
        wait_until(lambda: self.js(dialog) is None, what="the overlay click to close it")

    def test_02_setting_window_has_no_veil(self):
        select_window(self.session, "/setting")
        try:
            self.assertFalse(self.js("return !!document.querySelector('.loading-veil')"))
            self.assertFalse(self.js("return !!document.getElementById('frame')"
                                     " || document.getElementById('app').hasAttribute('data-shell')"))
        finally:
            select_window(self.session, "/")

    def test_03_reload_on_a_section_shows_no_veil(self):
        self.js("location.assign('/ai')")
        wait_until(lambda: self.js("return location.pathname === '/ai' && !!document.getElementById('frame')"),
                   what="/ai loaded")
        self.assertFalse(self.js("return !!document.querySelector('.loading-veil')"))
        self.assertFalse(self.js("return document.getElementById('app').hasAttribute('data-shell')"))
        self.js("location.assign('/')")
        # Until the new document commits, the old one still shows a frame.
        wait_until(lambda: self.js("return location.pathname") == "/", what="/ loading")
        wait_for_frame(self.session)

    def test_04_reload_and_alt_keys_do_nothing(self):
        self.js("window.__probe = 1; document.activeElement && document.activeElement.blur()")
        before = self.js("return history.length")
        self.keys("ctrl+r", "F5", "ctrl+shift+r", "alt+Left", "alt+Home", "ctrl+plus")
        self.assertEqual(self.js("return window.__probe"), 1)
        self.assertEqual(self.js("return location.pathname"), "/")
        self.assertEqual(self.js("return history.length"), before)

    def test_05_copy_and_paste_work_in_the_search_field(self):
        self.js("document.querySelector('.search-input').focus()")
        self.focus_main()
        self.desktop.x(["xdotool", "type", "--delay", "60", "pdf"])
        self.keys("ctrl+a", "ctrl+c", "BackSpace")
        wait_until(lambda: self.js("return document.querySelector('.search-input').value") == "", what="cleared")
        self.keys("ctrl+v", "ctrl+v")
        # The pastes land when the page's thread gets to them (the store page
        # behind the field may be busy drawing).
        wait_until(lambda: self.js("return document.querySelector('.search-input').value") == "pdfpdf",
                   timeout=5, what="the two pastes")
        self.assertEqual(self.js("return document.querySelector('.search-input').value"), "pdfpdf")
        self.keys("ctrl+a", "BackSpace")

    def test_06_typing_shows_suggestions_for_the_full_keyword(self):
        self.js("document.querySelector('.search-input').focus()")
        self.focus_main()
        self.desktop.x(["xdotool", "type", "--delay", "40", "pdf"])
        expected = self.session.execute_async("""
            const done = arguments[arguments.length - 1];
            window.__VEMORA__.invoke('search_suggest_data', {keyword: 'pdf', size: 5, page: 1})
              .then((list) => done(list.map((a) => a.app_name)), (e) => done(['error', e]));
        """)
        self.assertTrue(expected and expected[0] != "error", expected)
        shown = lambda: self.js(
            "return [...document.querySelectorAll('.suggestion .suggestion-name')].map((e) => e.textContent)")
        wait_until(lambda: shown() == expected, what=f"suggestions {expected}")
        time.sleep(0.5)
        self.assertEqual(shown(), expected)
        self.assertTrue(self.js("return document.querySelectorAll('.suggestion .download-button').length") > 0)
        # The buttons' hidden spinners stand still: an endless animation would
        # repaint the page all the time.
        self.assertEqual(self.js("return document.getAnimations().filter((a) => a instanceof CSSAnimation && a.playState === 'running')"
                                 ".map((a) => a.animationName)"), [])

    def test_07_menu_navigation_adds_no_history_entry(self):
        # From the recommend page to a detail page through a suggestion row.
        self.js("document.querySelector('.suggestion').click()")
        wait_until(lambda: self.js("return location.pathname").startswith("/detail/"), what="a detail page")
        self.assertEqual(self.js("return location.search"), "?back=true")
        wait_until(lambda: self.js("return getComputedStyle(document.querySelector('.back-button')).visibility")
                   == "visible", what="the back button")
        length = self.js("return history.length")
        self.js("document.querySelector('.menu-item[data-route=update]').click()")
        wait_until(lambda: self.js("return location.pathname") == "/update", what="/update")
        self.assertEqual(self.js("return history.length"), length)
        self.assertEqual(self.js("return document.querySelector('.menu-item.active').dataset.route"), "update")
        self.js("history.back()")
        wait_until(lambda: self.js("return location.pathname") == "/", what="back to the recommend page")
        # Leaving the detail pages cleared the keyword they left behind.
        wait_until(lambda: self.js("return document.querySelector('.search-input').value") == "",
                   what="the keyword reset")

    def row_icons(self, app_id):
        return self.js(f"return [...document.querySelectorAll('.download-list .row[data-app-id=\"{app_id}\"] "
                       f".row-actions .icon')].map((i) => i.textContent)")

    def test_08_download_from_a_suggestion_shows_progress_pauses_and_resumes(self):
        folder = os.path.join(self.desktop.root, "downloads")
        os.makedirs(folder)
        self.assertEqual(self.session.invoke("setting_save", {"downloadPath": folder, "speedLimit": 0,
                                                             "speedLimitValue": 1024}), ("ok", None))
        status, found = self.session.invoke("search_suggest_data", {"keyword": "pdf", "size": 5, "page": 1})
        self.assertEqual(status, "ok")
        app_id = found[0]["app_id"]
        # A large installer that trickles, so the download stays running while it is watched.
        catalogue_post(self.desktop.catalogue, "/__dev/large_file", {"app_id": app_id, "size": 256 << 20})
        catalogue_post(self.desktop.catalogue, "/__dev/fault", {"mode": "slow_body", "path_prefix": "/download/",
                                                                "chunk": 65536, "interval_ms": 100})
        self.js("document.querySelector('.search-input').focus()")
        self.focus_main()
        self.desktop.x(["xdotool", "type", "--delay", "40", "pdf"])
        button = f".suggestion:nth-child(1) .download-button-logic"
        wait_until(lambda: self.js(f"const b = document.querySelector('{button}'); return b && b.dataset.state")
                   == "start", what="the suggestion's install button")
        self.js(f"document.querySelector('{button}').click()")
        wait_until(lambda: self.js(f"return document.querySelector('{button}').dataset.state") == "progress",
                   timeout=30, what="the suggestion button's progress")
        self.assertTrue(self.js("return !!document.querySelector('.download-dot') && "
                                "getComputedStyle(document.querySelector('.download-dot')).display !== 'none'"))
        main = self.main()
        # Under the pointer the running button shows "暂停" over its bar in place of the percent.
        centre = self.js(f"const b = document.querySelector('{button}').getBoundingClientRect();"
                         " return [b.x + b.width / 2, b.y + b.height / 2]")
        self.desktop.x(["xdotool", "mousemove", "--sync", str(main["x"] + int(centre[0])),
                        str(main["y"] + int(centre[1]))])
        faces = f"""return ['progress', 'pause'].map((name) => {{
            const layer = document.querySelector('{button} .layer-' + name);
            return layer ? [getComputedStyle(layer).opacity, layer.textContent.trim()] : null; }})"""
        wait_until(lambda: (lambda f: f[1] == ["1", "暂停"] and f[0][0] == "0")(self.js(faces)),
                   what="the pause face under the pointer")
        # The popover, as the user sees it under the pointer.
        icon = self.js("const b = document.querySelector('.download-action .action-icon').getBoundingClientRect();"
                       " return [b.x + b.width / 2, b.y + b.height / 2]")
        self.desktop.x(["xdotool", "mousemove", "--sync", str(main["x"] + int(icon[0])), str(main["y"] + int(icon[1]))])
        wait_until(lambda: self.row_icons(app_id) == ["\ue017", "\ue015"], timeout=30, what="a running row")
        wait_until(lambda: self.js("return document.querySelector('.download-list .row-speed') !== null"),
                   what="the speed")
        time.sleep(0.5)
        screenshot(self.desktop, self.program, "download-popover.png", 1)
        line = self.js(f"return document.querySelector('.download-list .row[data-app-id=\"{app_id}\"] .row-line')"
                       ".textContent")
        self.assertRegex(line, r"^\s*[\d.]+ (Bytes|KB|MB) / 256 MB\s*[\d.]+ (KB|MB)/s\s*$")
        self.js(f"document.querySelector('.download-list .row[data-app-id=\"{app_id}\"] .circle').click()")
        wait_until(lambda: self.row_icons(app_id) == ["\ue016", "\ue015"], timeout=30, what="a paused row")
        self.js(f"document.querySelector('.download-list .row[data-app-id=\"{app_id}\"] .circle').click()")
        wait_until(lambda: self.row_icons(app_id) == ["\ue017", "\ue015"], timeout=30, what="a resumed row")
        self.assertEqual(self.session.invoke("download_del", {"appId": app_id}), ("ok", None))
        wait_until(lambda: self.row_icons(app_id) == [], what="the row removed")


class StoreAtScale2(unittest.TestCase):
    def test_frame_screenshot_at_scale_2(self):
        desktop, program, session = start_store(3840, 2160, scale=2)
        try:
            select_window(session, "/")
            wait_for_frame(session)
            path, main = screenshot(desktop, program, "frame-2x.png", 2)
            self.assertEqual((main["width"], main["height"]), (2172, 1372))
            self.assertGreater(os.path.getsize(path), 0)
        finally:
            try:
                session.execute("window.__VEMORA__.invoke('exit'); return 0")
            except WebDriverError:
                pass
            session.close()
            desktop.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
