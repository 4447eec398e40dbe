"""End-to-end tests of the store's pages in the real windows, against the
development catalogue: settings, category, search, more and detail pages,
update and uninstall. One program serves all tests, in the order of their
names. Each page's screenshot (1x) goes to out/ in the source tree."""

import json
import os
import re
import sqlite3
import subprocess
import time
import unittest

from desktop import Desktop, wait_until

PROGRAM = os.environ.get("VEMORA_PROGRAM", "build/src/lib/vemora-store")
ARTIFACTS = os.environ.get("VEMORA_E2E_ARTIFACTS", os.path.join(os.getcwd(), "e2e-artifacts"))
SOURCE_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.environ.get("VEMORA_SCREENSHOTS", os.path.join(SOURCE_ROOT, "out"))

REGISTRY = os.path.join(SOURCE_ROOT, "tools", "registry", "registry.sh")
USER_UNINSTALL = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"

desktop = None
program = None
session = None
catalogue = None


def reg(*args):
    return subprocess.run([REGISTRY, *args], env=desktop.env, check=True, capture_output=True, text=True).stdout


def write_programs():
    """Two programs the catalogue has newer versions of, one whose uninstaller
    removes it and one whose uninstaller leaves it in place."""
    for key, name in (("Xinghe", "星河影音"), ("Shenglang", "声浪音乐")):
        reg("set", USER_UNINSTALL + key, "DisplayName", "REG_SZ", name)
        reg("set", USER_UNINSTALL + key, "DisplayVersion", "REG_SZ", "0.1")
        reg("set", USER_UNINSTALL + key, "Publisher", "REG_SZ", "澄澜科技")
    for key, removes in (("Removable", True), ("Stubborn", False)):
        script = reg("drive", f"C:\\Tools\\{key}\\uninstall.sh").strip()
        os.makedirs(os.path.dirname(script), exist_ok=True)
        with open(script, "w") as f:
            f.write("#!/bin/sh\nsleep 1\n")
            if removes:
                f.write(f"exec '{REGISTRY}' delete '{USER_UNINSTALL}{key}'\n")
        os.chmod(script, 0o755)
        reg("set", USER_UNINSTALL + key, "DisplayName", "REG_SZ", f"{key} Tool")
        reg("set", USER_UNINSTALL + key, "DisplayVersion", "REG_SZ", "3.2")
        reg("set", USER_UNINSTALL + key, "Publisher", "REG_SZ", "Tool Maker")
        reg("set", USER_UNINSTALL + key, "InstallDate", "REG_SZ", "20250102")
        reg("set", USER_UNINSTALL + key, "EstimatedSize", "REG_DWORD", "1536")
        reg("set", USER_UNINSTALL + key, "UninstallString", "REG_SZ", f"C:\\Tools\\{key}\\uninstall.sh")


def setUpModule():
    global desktop, program, session, catalogue
    desktop = Desktop().start()
    catalogue = desktop.start_catalogue()
    write_programs()
    os.makedirs(ARTIFACTS, exist_ok=True)
    os.makedirs(OUT, exist_ok=True)
    log = open(os.path.join(ARTIFACTS, "pages-program.log"), "w")
    started = desktop.start_program(PROGRAM, log=log)
    program, session = started.process, started.session
    wait_until(lambda: "/setting" in session.handles_by_path(), what="the settings page")
    to_main()
    # The splash hands over to "main" on its own; wait until the veil is gone.
    wait_until(lambda: session.execute("return !document.querySelector('.loading-veil')"), timeout=15,
               what="the store page without its veil")
    # The veil lifts as the splash starts; the splash stays above every
    # window until it has closed, so screenshots wait for that too.
    wait_until(lambda: session.invoke("is_start") == ("ok", True), timeout=15, what="the splash closed")


def tearDownModule():
    if session is not None:
        session.close()
    if desktop is not None:
        desktop.close()


def to_window(select):
    handle = select()
    if handle is None:
        raise AssertionError("no such window")
    return handle


def to_main():
    return to_window(session.select_main)


def to_setting():
    return to_window(lambda: session.select_page("/setting"))


def js(script, *args):
    return session.execute(script, *args)


def text_of(selector):
    return js("const e = document.querySelector(arguments[0]); return e ? e.textContent : null", selector)


def click(selector):
    found = js("const e = document.querySelector(arguments[0]); if (!e) return false; e.click(); return true", selector)
    if not found:
        raise AssertionError(f"nothing to click at {selector}")


def windows():
    return desktop.windows_by_label(program.pid)


def setting_row():
    path = os.path.join(desktop.env["XDG_DATA_HOME"], "Talvik", "VemoraStore", "Store.dat")
    with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
        return db.execute("SELECT download_path, speed_limit, speed_limit_value FROM setting WHERE id = 1").fetchone()


# Texts that their box cuts off without the sign of it: every shown element
# whose own text (or field value) is wider than the box that clips it, and
# which does not end it in an ellipsis or does not give the whole text as
# its title, as [class, text, text-overflow, title]. The hot tiles' intro
# has the app's description as its tooltip instead.
CUT_TEXTS = """
const otherTooltip = (e) => e.classList.contains('hot-intro') && e.title !== '';
const found = [];
for (const e of document.querySelectorAll('body *')) {
  const field = e instanceof HTMLInputElement && e.type === 'text';
  const own = field ? e.value : [...e.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE)
    .map((n) => n.textContent).join('').trim();
  if (!own) continue;
  const style = getComputedStyle(e);
  if (!field && style.overflowX === 'visible') continue;
  if (style.visibility !== 'visible' || e.getClientRects().length === 0) continue;
  if (e.scrollWidth <= e.clientWidth) continue;
  const whole = field ? e.value : e.textContent.trim();
  if (style.textOverflow !== 'ellipsis' || (e.title !== whole && !otherTooltip(e))) found.push([e.className, whole, style.textOverflow, e.title]);
}
return found;
"""

# True once every picture in the window's view has loaded or failed.
PICTURES_SETTLED = """
return [...document.images].every((image) => {
  const box = image.getBoundingClientRect();
  const inView = box.bottom > 0 && box.top < innerHeight && box.right > 0 && box.left < innerWidth;
  return !inView || image.complete;
});
"""


def screenshot(name, window="main"):
    # A user looks once the pictures in view are drawn; the first visit
    # fetches them through the image cache.
    wait_until(lambda: js(PICTURES_SETTLED), what="the pictures in view")
    # X may not answer for a window for a moment while it is being shown.
    info = wait_until(lambda: windows().get(window), what=f"the window {window}")
    return desktop.screenshot(os.path.join(OUT, name), crop=(info["width"], info["height"], info["x"], info["y"]))


def go(path):
    """Navigates the store page through its router, like a click would."""
    session.execute_async("""
        const done = arguments[arguments.length - 1];
        const app = document.querySelector('#app').__vue_app__;
        app.config.globalProperties.$router.push(arguments[0]).then(() => done(0), () => done(1));
    """, path)


def catalogue_requests(prefix):
    import urllib.request
    with urllib.request.urlopen(f"{catalogue}/__dev/requests?path_prefix={prefix}", timeout=5) as reply:
        return [r["path"] for r in json.loads(reply.read())]


class Pages(unittest.TestCase):
    # -- settings -------------------------------------------------------------

    def folder_dialogs(self):
        return desktop.x(["xdotool", "search", "--onlyvisible", "--name", "^选择下载目录$"]).split()

    def check_folder_dialog(self):
        """The dialog speaks the page's language, belongs to the settings
        window and leaves the store around it; its picture goes to out/."""
        dialog = wait_until(self.folder_dialogs, timeout=15, what="the folder dialog")[0]
        info = wait_until(lambda: desktop.window_info(dialog), what="the dialog's geometry")
        main, setting = windows()["main"], windows()["setting"]
        owner = desktop.x(["xprop", "-id", dialog, "WM_TRANSIENT_FOR"])
        self.assertIn(hex(setting["id"]), owner)
        inside = (main["x"] <= info["x"] and info["x"] + info["width"] <= main["x"] + main["width"]
                  and main["y"] <= info["y"] and info["y"] + info["height"] <= main["y"] + main["height"])
        self.assertTrue(inside, (info, main))
        time.sleep(0.8)
        desktop.screenshot(os.path.join(OUT, "folder-dialog.png"),
                           crop=(main["width"], main["height"], main["x"], main["y"]))

    def choose_folder_in_dialog(self, folder):
        """Types the folder into the GTK folder dialog's location field, as a
        user would with the keyboard; tries again when a busy machine lost a key."""
        dialogs = self.folder_dialogs
        dialog = wait_until(dialogs, timeout=15, what="the folder dialog")[0]
        for _attempt in range(3):
            desktop.x(["xdotool", "windowactivate", "--sync", dialog])
            wait_until(lambda: str(desktop.active_window()) == dialog, timeout=5, what="the dialog focused")
            desktop.x(["xdotool", "key", "--clearmodifiers", "ctrl+l"])
            time.sleep(0.5)
            desktop.x(["xdotool", "key", "--clearmodifiers", "ctrl+a"])
            desktop.x(["xdotool", "type", "--delay", "30", folder])
            time.sleep(0.8)
            desktop.x(["xdotool", "key", "--clearmodifiers", "Return"])
            try:
                wait_until(lambda: not dialogs(), timeout=3, what="the dialog closed")
                return
            except TimeoutError:
                # Enter may have only opened the folder; Enter again in it selects it.
                desktop.x(["xdotool", "key", "--clearmodifiers", "Return"])
                try:
                    wait_until(lambda: not dialogs(), timeout=3, what="the dialog closed")
                    return
                except TimeoutError:
                    pass
        desktop.x(["xdotool", "key", "--window", dialog, "Escape"])
        raise AssertionError("the folder dialog did not take the typed folder")

    def show_setting(self):
        to_main()
        self.assertEqual(session.invoke("setting_show"), ("ok", None))
        wait_until(lambda: windows().get("setting", {}).get("mapped"), what="setting shown")
        to_setting()
        wait_until(lambda: text_of("[data-testid=version]") == "版本号: V1.0.2.0", what="the settings page")
        wait_until(lambda: js("return document.querySelector('[data-testid=download-path]').value") == setting_row()[0],
                   what="the stored folder")

    def test_01_settings_folder_limit_and_close(self):
        # The picker starts in the stored folder; this one has none yet (no
        # Downloads folder in the test's home), so store a first one.
        # ASCII names: xdotool types other characters through a remapped key,
        # which a busy machine can lose.
        start, folder = os.path.join(desktop.root, "start-folder"), os.path.join(desktop.root, "chosen-folder")
        os.makedirs(start)
        os.makedirs(folder)
        to_main()
        self.assertEqual(session.invoke("setting_save", {"downloadPath": start, "speedLimit": 0, "speedLimitValue": 1024}),
                         ("ok", None))
        self.assertEqual(session.invoke("setting_hide"), ("ok", None))  # reloads the page with that row
        self.show_setting()
        before = setting_row()
        self.assertEqual(js("return document.querySelector('[data-testid=download-path]').value"), before[0])
        self.assertEqual(text_of("[data-testid=section-title]"), "下载设置")
        screenshot("setting-download.png", "setting")

        click("[data-testid=browse]")
        self.check_folder_dialog()
        self.choose_folder_in_dialog(folder)
        wait_until(lambda: js("return document.querySelector('[data-testid=download-path]').value") == folder,
                   what="the chosen folder in the field")

        js("document.querySelectorAll('[data-testid=limit-choice] input')[1].click()")
        wait_until(lambda: js("return !document.querySelector('[data-testid=speed-value]').disabled"),
                   what="the speed field")
        self.assertEqual(js("return document.querySelector('[data-testid=speed-value]').value"), str(before[2]))
        speed = session.command("POST", "/element", {"using": "css selector", "value": "[data-testid=speed-value]"})
        element = list(speed.values())[0]
        session.command("POST", f"/element/{element}/clear", {})
        session.command("POST", f"/element/{element}/value", {"text": "12"})
        js("document.querySelector('[data-testid=speed-value]').blur()")
        # The committed value is saved at once, as typed (below the step minimum of 30).
        wait_until(lambda: setting_row() == (folder, 1, 12), what="the saved settings row")
        screenshot("setting-download-limited.png", "setting")

        click("[data-testid=menu-about]")
        wait_until(lambda: text_of("[data-testid=section-title]") == "关于我们", what="about")
        self.assertEqual(text_of("[data-testid=version]"), "版本号: V1.0.2.0")
        time.sleep(0.3)
        screenshot("setting-about.png", "setting")

        js("document.querySelector('[data-testid=speed-value]').value = '300';"
           "document.querySelector('[data-testid=speed-value]').dispatchEvent(new Event('input'))")
        click("[data-testid=close]")
        wait_until(lambda: not windows().get("setting", {}).get("mapped"), what="setting hidden")
        wait_until(lambda: setting_row() == (folder, 1, 300), what="the row saved on close")

        # Reopened: the fresh page reads the new row.
        self.show_setting()
        self.assertEqual(js("return document.querySelector('[data-testid=download-path]').value"), folder)
        self.assertEqual(js("return document.querySelector('[data-testid=speed-value]').value"), "300")
        self.assertEqual(js("return document.querySelectorAll('[data-testid=limit-choice] input')[1].checked"), True)
        self.assertEqual(text_of("[data-testid=section-title]"), "下载设置")

    def test_02_settings_refused_limit_still_hides(self):
        self.show_setting()
        js("document.querySelectorAll('[data-testid=limit-choice] input')[1].click();"
           "const f = document.querySelector('[data-testid=speed-value]'); f.value = '0';"
           "f.dispatchEvent(new Event('input'))")
        stored = setting_row()
        click("[data-testid=close]")
        wait_until(lambda: not windows().get("setting", {}).get("mapped"), what="setting hidden")
        time.sleep(0.5)
        self.assertEqual(setting_row(), stored)

    def set_limit_through_the_page(self, limited, value=None):
        self.show_setting()
        js("document.querySelectorAll('[data-testid=limit-choice] input')[arguments[0]].click()", 1 if limited else 0)
        if value is not None:
            js("const f = document.querySelector('[data-testid=speed-value]'); f.value = arguments[0];"
               "f.dispatchEvent(new Event('input'))", str(value))
        click("[data-testid=close]")
        wait_until(lambda: not windows().get("setting", {}).get("mapped"), what="setting hidden")
        wait_until(lambda: setting_row()[1:] == ((1, value) if limited else (0, setting_row()[2])), what="the saved limit")

    def test_03_settings_limit_reaches_the_download_manager(self):
        self.set_limit_through_the_page(True, 40)
        to_main()
        app_id = 1026  # the largest installer, about 600 KB: 15 s at the limit
        self.assertEqual(session.invoke("download_start_smart", {"appId": app_id, "needLaunch": False}), ("ok", None))
        try:
            time.sleep(4)
            record = [r for r in session.invoke("download_data")[1] if r["app_id"] == app_id][0]
            # 40 KiB/s for about four seconds; the first second may run ahead of the limit.
            self.assertLess(record["downloaded"], 6 * 40 * 1024, record)
            self.assertGreater(record["downloaded"], 0, record)
            self.assertNotEqual(record["status"], 3, record)
        finally:
            session.invoke("download_del", {"appId": app_id})
        self.set_limit_through_the_page(False)

    # -- category, search and more pages --------------------------------------

    def scroll_to_end(self, selector):
        js("const e = document.querySelector(arguments[0]); e.scrollTop = e.scrollHeight;"
           "e.dispatchEvent(new Event('scroll'))", selector)

    def count(self, selector):
        return js("return document.querySelectorAll(arguments[0]).length", selector)

    def test_10_category_page_loads_the_next_page_once_near_its_end(self):
        to_main()
        go("/all-category")
        # Page 2 may follow at once when page 1 leaves nothing to scroll.
        wait_until(lambda: self.count("[data-testid=category-apps] .download-item") >= 24, what="the first page")
        wait_until(lambda: self.count("[data-testid=category-bar] .chip") > 1, what="the category bar")
        time.sleep(0.5)
        screenshot("all-category.png")
        # A first page that fits the window leaves nothing to scroll; the
        # page fills its area by itself, one page at a time.
        wait_until(lambda: js("const e = document.querySelector('.all-category-page');"
                              "return e.scrollHeight > e.clientHeight + 50"), what="a page taller than the window")
        # Settled: the second start (after the category bar) and its fill are over.
        def settled():
            asked = len(catalogue_requests("/api/v1/categories/apps/0"))
            time.sleep(1)
            return asked == len(catalogue_requests("/api/v1/categories/apps/0")) and asked
        wait_until(settled, what="the category page settled")
        shown = self.count("[data-testid=category-apps] .download-item")
        before = len(catalogue_requests("/api/v1/categories/apps/0"))
        # Scrolled to within 50 px of the end, several scroll events at once.
        js("const e = document.querySelector('.all-category-page'); e.scrollTop = e.scrollHeight - e.clientHeight - 40;"
           "for (let i = 0; i < 5; i++) e.dispatchEvent(new Event('scroll'))")
        wait_until(lambda: self.count("[data-testid=category-apps] .download-item") == shown + 24, what="the next page")
        time.sleep(0.5)
        # Five scroll events while the page loaded asked for it once; each page
        # is asked for once, starting with the next one (on a busy machine a
        # late scroll event may already ask for the one after).
        asked = [int(re.search(r"page=(\d+)", p).group(1)) for p in catalogue_requests("/api/v1/categories/apps/0")[before:]]
        first = shown // 24 + 1
        self.assertEqual(asked, list(range(first, first + len(asked))), asked)
        self.assertIn(len(asked), (1, 2), asked)
        screenshot("all-category-scrolled.png")
        # A category with sub-categories, then one of them.
        click("[data-testid=category-bar] .chip[data-cate='4']")
        wait_until(lambda: self.count("[data-testid=sub-categories] .child") == 3, what="the sub-categories")
        click("[data-testid=sub-categories] .child[data-cate='401']")
        wait_until(lambda: js("return document.querySelector('.all-category-page').scrollTop") == 0
                   and catalogue_requests("/api/v1/categories/apps/401"), what="the sub-category")
        wait_until(lambda: "晴空清理" in text_of("[data-testid=category-apps]"), what="the shelf apps")
        self.assertEqual(js("return document.querySelector('[data-testid=category-bar] .chip.active').dataset.cate"), "4")
        click("[data-testid=category-bar] .chip[data-cate='5']")
        wait_until(lambda: self.count("[data-testid=sub-categories]") == 0, what="no sub-category row")

    def test_20_search_with_hits_pages_once_and_ends(self):
        to_main()
        go("/search/晴空?back=true")
        wait_until(lambda: text_of("[data-testid=search-heading]") == "晴空 搜索结果(10)", what="the heading")
        self.assertEqual(self.count("[data-testid=result-row]"), 10)
        wait_until(lambda: self.count("[data-testid=guess] .download-item") == 12, what="the guesses")
        time.sleep(0.5)
        screenshot("search.png")
        before = len(catalogue_requests("/api/v1/search/apps"))
        for _ in range(3):
            self.scroll_to_end(".content")
            time.sleep(0.3)
        # Ten results fill page 1; page 2 is asked once, comes back empty and ends paging.
        asked = catalogue_requests("/api/v1/search/apps")[before:]
        self.assertEqual(len(asked), 1, asked)
        self.assertIn("page=2", asked[0])
        self.assertEqual(self.count("[data-testid=result-row]"), 10)

    def test_21_search_without_hits_shows_the_empty_state(self):
        to_main()
        go("/search/无此应用?back=true")
        wait_until(lambda: text_of("[data-testid=search-empty]") == "暂无“无此应用”的搜索结果，我要反馈",
                   what="the empty state")
        self.assertIsNone(text_of("[data-testid=search-heading]"))
        time.sleep(0.5)
        screenshot("search-empty.png")

    def test_30_more_page_pages_by_ten(self):
        to_main()
        go("/more/NavRecommendBaoKuan?back=true")
        wait_until(lambda: text_of("[data-testid=more-heading]") == "爆款应用", what="the heading")
        wait_until(lambda: self.count("[data-testid=result-row]") == 10, what="the first page")
        time.sleep(0.5)
        screenshot("more.png")
        self.scroll_to_end(".content")
        wait_until(lambda: self.count("[data-testid=result-row]") == 20, what="the second page")

    # -- detail page ----------------------------------------------------------

    def open_detail(self, app_id, name):
        to_main()
        go(f"/detail/{app_id}?back=true")
        wait_until(lambda: text_of("[data-testid=app-name]") == name, what=f"the detail page of {name}")
        wait_until(lambda: not js("return !!document.querySelector('.el-loading-mask:not([style*=\"display: none\"])')"),
                   what="the loading overlay gone")

    def description_height(self):
        return js("return document.querySelector('[data-testid=description]').getBoundingClientRect().height")

    def test_40_four_line_description_clamps_and_expands(self):
        self.open_detail(1086, "远山修复")
        wait_until(lambda: text_of("[data-testid=description-toggle]") == "展开", what="the clamp")
        self.assertEqual(self.description_height(), 78)
        self.assertTrue(text_of("[data-testid=description]").endswith("... 展开"))
        self.assertEqual(self.count("[data-testid=screenshot]"), 3)
        self.assertEqual(js("return [...document.querySelectorAll('[data-testid=screenshot] img')].length"), 2)
        time.sleep(0.5)
        screenshot("detail.png")
        click("[data-testid=description-toggle]")
        wait_until(lambda: text_of("[data-testid=description-toggle]") == "收起", what="expanded")
        self.assertEqual(self.description_height(), 104)
        click("[data-testid=description-toggle]")
        wait_until(lambda: self.description_height() == 78, what="collapsed again")

    def test_40b_cut_texts_end_in_an_ellipsis_and_show_whole_under_the_pointer(self):
        app_id = next(i for i in range(1001, 1100)
                      if session.invoke("app_data", {"appId": i})[1].get("supported_os") == "Windows 7/8/10/11")
        to_main()
        go(f"/detail/{app_id}?back=true")
        wait_until(lambda: text_of("[data-testid=facts]") and "Windows" in text_of("[data-testid=facts]"),
                   what="the facts")
        self.assertEqual(js(CUT_TEXTS), [])
        go("/")
        wait_until(lambda: self.count(".hot-tile .hot-name") == 16, what="the hot tiles")
        self.assertEqual(js(CUT_TEXTS), [])
        deep = os.path.join(desktop.root, "a-download-folder-whose-path-is-longer-than-its-field", "and-deeper-still")
        os.makedirs(deep, exist_ok=True)
        self.assertEqual(session.invoke("setting_save", {"downloadPath": deep, "speedLimit": 0, "speedLimitValue": 1024}),
                         ("ok", None))
        self.assertEqual(session.invoke("setting_hide"), ("ok", None))  # reloads the page with that row
        self.show_setting()
        try:
            self.assertEqual(js(CUT_TEXTS), [])
            screenshot("setting-long-path.png", "setting")
        finally:
            click("[data-testid=close]")
            wait_until(lambda: not windows().get("setting", {}).get("mapped"), what="setting hidden")

    def test_41_unbroken_run_clamps_fast_and_expands(self):
        self.open_detail(1095, "海风加速")
        wait_until(lambda: text_of("[data-testid=description-toggle]") == "展开", what="the clamp")
        self.assertEqual(self.description_height(), 78)
        self.assertEqual(js("const d = document.querySelector('[data-testid=description]');"
                            "return d.scrollWidth <= d.clientWidth"), True)
        click("[data-testid=description-toggle]")
        wait_until(lambda: self.description_height() > 78 * 10, what="the whole run")
        click("[data-testid=description-toggle]")

    def test_42_one_word_and_no_screenshots(self):
        self.open_detail(1073, "晴空清理")
        time.sleep(0.3)
        self.assertEqual(text_of("[data-testid=description]").strip(), "好用")
        self.assertIsNone(text_of("[data-testid=description-toggle]"))
        self.assertEqual(self.count("[data-testid=screenshot]"), 3)
        self.assertEqual(self.count("[data-testid=screenshot] img"), 0)
        self.assertEqual(js("return document.querySelector('[data-testid=strip-next]').classList.contains('off')"), True)
        # Three slides fill the column from edge to edge, 12 px apart.
        strip, shots = js("""const box = (e) => { const b = e.getBoundingClientRect(); return [b.left, b.right, b.height]; };
            return [box(document.querySelector('[data-testid=screenshot-strip] .swiper')),
                    [...document.querySelectorAll('[data-testid=screenshot]')].map(box)]""")
        self.assertAlmostEqual(shots[0][0], strip[0], delta=0.5)
        self.assertAlmostEqual(shots[2][1], strip[1], delta=0.5, msg=(strip, shots))
        self.assertAlmostEqual(shots[1][0] - shots[0][1], 12, delta=0.5)
        self.assertEqual([s[2] for s in shots], [155, 155, 155])
        screenshot("detail-no-screenshots.png")

    def test_43_viewer_opens_on_a_screenshot_and_closes(self):
        self.open_detail(1004, "星河影音")
        wait_until(lambda: self.count("[data-testid=screenshot] img") == 5, what="five screenshots")
        self.assertEqual(js("return document.querySelector('[data-testid=strip-next]').classList.contains('off')"), False)
        js("document.querySelectorAll('[data-testid=screenshot]')[1].click()")
        wait_until(lambda: js("const d = document.querySelector('#frame > [data-testid=dialog]');"
                              "return !!d && d.classList.contains('active')"), what="the viewer in the frame")
        time.sleep(0.5)
        screenshot("detail-preview.png")
        click("[data-testid=preview-close]")
        wait_until(lambda: self.count("[data-testid=preview]") == 0, what="the viewer closed")

    def test_44_similar_app_reloads_the_page_at_the_top(self):
        self.open_detail(1086, "远山修复")
        wait_until(lambda: self.count("[data-testid=similar] .download-item") == 12, what="the similar apps")
        js("const e = document.querySelector('.detail-page .template'); e.scrollTop = e.scrollHeight;"
           "e.dispatchEvent(new Event('scroll'))")
        wait_until(lambda: js("return document.querySelector('[data-testid=compact-header]').classList.contains('shown')"),
                   what="the compact header")
        time.sleep(0.6)
        screenshot("detail-scrolled.png")
        first = js("return document.querySelector('[data-testid=similar] .download-item .item-name').textContent")
        before = session.url()
        js("document.querySelector('[data-testid=similar] .download-item').click()")
        wait_until(lambda: text_of("[data-testid=app-name]") == first, what="the similar app")
        try:
            wait_until(lambda: js("return document.querySelector('.detail-page .template').scrollTop") == 0,
                       timeout=5, what="the page at its top")
        except TimeoutError:
            raise AssertionError(js("const e = document.querySelector('.detail-page .template');"
                                    "return [e.scrollTop, e.scrollHeight, e.clientHeight, location.href]"))
        self.assertNotEqual(session.url(), before)
        self.assertEqual(self.count(".detail-page"), 1)

    # -- update and uninstall pages -------------------------------------------

    def test_50_update_page_lists_the_updates_and_updates_all(self):
        to_main()
        go("/update")
        wait_until(lambda: text_of("[data-testid=update-count]") == "2", timeout=30, what="two updatable programs")
        rows = js("return [...document.querySelectorAll('[data-testid=update-row]')].map((r) => r.dataset.name)")
        self.assertEqual(sorted(rows), ["声浪音乐", "星河影音"])
        row = "[data-testid=update-row][data-name='星河影音']"
        wait_until(lambda: js("return document.querySelector(arguments[0]).classList.contains('state-update')",
                              row + " .download-button"), what="the upgrade button")
        texts = js("return [...document.querySelectorAll(arguments[0] + ' .row-cell')].map((c) => c.textContent.trim())", row)
        self.assertTrue(texts[2].startswith("最新版本："), texts)
        self.assertRegex(texts[3], r"^更新时间：\d{4}-\d{2}-\d{2}$")
        # Every cell sits in one of the seven columns; the name column keeps the remaining width.
        tracks = js("return getComputedStyle(document.querySelector(arguments[0])).gridTemplateColumns", row).split()
        self.assertEqual(len(tracks), 7, tracks)
        self.assertEqual([tracks[0], *tracks[2:]], ["40px", "70px", "120px", "140px", "160px", "56px"], tracks)
        self.assertGreater(float(tracks[1].rstrip("px")), 100, tracks)
        time.sleep(0.5)
        screenshot("update.png")

    def test_51_update_all_fetches_every_update(self):
        to_main()
        go("/update")
        wait_until(lambda: text_of("[data-testid=update-count]") == "2", timeout=30, what="two updatable programs")
        before = len(catalogue_requests("/download/"))
        click("[data-testid=update-all]")
        # Both updates are fetched: their rows leave the upgrade state.
        wait_until(lambda: len({p.split("/")[2] for p in catalogue_requests("/download/")[before:]}) == 2,
                   timeout=30, what="both installers asked for")
        wait_until(lambda: js("return [...document.querySelectorAll('[data-testid=update-row] .download-button')]"
                              ".every((b) => !b.classList.contains('state-update'))"),
                   timeout=30, what="the rows past the upgrade state")
        time.sleep(0.5)
        screenshot("update-all.png")

    def test_60_uninstall_page_uninstalls_one_and_keeps_its_row(self):
        to_main()
        go("/uninstall")
        row = "[data-testid=uninstall-row][data-name='Removable Tool']"
        wait_until(lambda: js("return !!document.querySelector(arguments[0])", row), what="the removable program")
        count = int(text_of("[data-testid=installed-count]"))
        self.assertIn("安装时间：2025-01-02", text_of(row))
        self.assertIn("版本：3.2", text_of(row))
        time.sleep(0.5)
        screenshot("uninstall.png")
        # The row is watched through every change of the page: it must never be missing on the way.
        js("""window.__rowMissing = 0;
            window.__rowWatch = new MutationObserver(() => { if (!document.querySelector(arguments[0])) window.__rowMissing++; });
            window.__rowWatch.observe(document.body, {childList: true, subtree: true});""", row)
        click(row + " [data-testid=uninstall]")
        wait_until(lambda: "正在卸载中..." in text_of(row), what="uninstalling")
        wait_until(lambda: text_of(row + " [data-testid=uninstalled]") is not None, timeout=30, what="uninstalled")
        self.assertEqual(js("window.__rowWatch.disconnect(); return window.__rowMissing"), 0,
                         "the row was missing while it uninstalled")
        self.assertRegex(text_of(row + " [data-testid=uninstalled]").strip(), r"^卸载完成，共释放 .+ 空间$")
        wait_until(lambda: text_of("[data-testid=installed-count]") == str(count - 1), what="the count one lower")
        # Gone from the installed list, its row stays at the end with its note.
        last = js("const r = document.querySelectorAll('[data-testid=uninstall-row]'); return r[r.length - 1].dataset.name")
        self.assertEqual(last, "Removable Tool")
        time.sleep(0.5)
        screenshot("uninstall-done.png")
        # An uninstaller that leaves the program in place: the button comes back.
        stubborn = "[data-testid=uninstall-row][data-name='Stubborn Tool']"
        click(stubborn + " [data-testid=uninstall]")
        wait_until(lambda: "正在卸载中..." in text_of(stubborn), what="uninstalling")
        wait_until(lambda: js("return !!document.querySelector(arguments[0])", stubborn + " [data-testid=uninstall]"),
                   timeout=30, what="the button back")
        # Leaving the page refreshes the list once; the next visit has no note.
        go("/update")
        go("/uninstall")
        wait_until(lambda: js("return !!document.querySelector(arguments[0])", stubborn), what="the page again")
        self.assertFalse(js("return !!document.querySelector(arguments[0])", row))


if __name__ == "__main__":
    unittest.main(verbosity=2)
