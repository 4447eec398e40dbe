"""End-to-end: the store window as a user meets it, driven with real X
pointer events (xdotool) on a private desktop against the development
catalogue: where the pages that a menu click or the back button opens
stand, a quick tap on the header, the search dropdown under a click on a
suggestion's button, and the card's edge after whole-page repaints.

The tests share one running program and run in the order of their names."""

import json
import math
import os
import time
import unittest
import urllib.request

from desktop import Desktop, pixel_at, wait_until
from section_pages import open_page

PROGRAM = os.environ.get("VEMORA_PROGRAM", "build/src/lib/vemora-store")
ARTIFACTS = os.environ.get("VEMORA_E2E_ARTIFACTS", os.path.join(os.getcwd(), "e2e-artifacts"))
SOURCE_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.environ.get("VEMORA_SCREENSHOTS", os.path.join(SOURCE_ROOT, "out"))

desktop = None
program = None
session = None


def setUpModule():
    global desktop, program, session
    desktop = Desktop().start()
    os.makedirs(ARTIFACTS, exist_ok=True)
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(ARTIFACTS, "window-program.log"), "w") as log:
        started = desktop.start_store(PROGRAM, log=log)
    program, session = started.process, started.session
    wait_until(lambda: "start" not in desktop.windows_by_label(program.pid), what="the splash to close")


def tearDownModule():
    if session is not None:
        session.close()
    if desktop is not None:
        desktop.close()


def js(script, *args):
    return session.execute(script, *args)


def main():
    return wait_until(lambda: desktop.windows_by_label(program.pid).get("main"), what="the window main")


def xdotool(*args):
    desktop.x(["xdotool", *[str(a) for a in args]])


def page_origin():
    """Where the page's (0, 0) is on the screen: the window's corner, or inside the margin around its card."""
    window = main()
    inset = (window["width"] - js("return innerWidth")) // 2
    return window["x"] + inset, window["y"] + inset


def screen_point(selector):
    """The screen position of the middle of the first element matching `selector`."""
    x, y = js("const b = document.querySelector(arguments[0]).getBoundingClientRect();"
              "return [Math.round(b.x + b.width / 2), Math.round(b.y + b.height / 2)]", selector)
    left, top = page_origin()
    return left + x, top + y


def tap(selector):
    xdotool("mousemove", "--sync", *screen_point(selector))
    xdotool("click", 1)


def resting_scroll(selector=".content", still=8):
    """The scroll place of `selector` once it has not changed for `still` readings a tenth of a second apart."""
    readings = []

    def rested():
        readings.append(js("return Math.round(document.querySelector(arguments[0]).scrollTop)", selector))
        return len(readings) >= still and len(set(readings[-still:])) == 1

    wait_until(rested, timeout=20, what=f"{selector} at rest (read {readings[-still:]})")
    return readings[-1]


def catalogue_post(path, body):
    request = urllib.request.Request(desktop.catalogue + path, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as response:
        return json.loads(response.read() or b"null")


# Black at 50 % blurred 3 px (a Gaussian of deviation 1.5 px) past a straight
# edge: the darkness of the margin pixel `d` px out from the card, averaged
# over the pixel.
def shadow_alpha(d, samples=16):
    ts = [d + (k + 0.5) / samples for k in range(samples)]
    return sum(0.25 * math.erfc(t / (1.5 * math.sqrt(2))) for t in ts) / samples


class Window(unittest.TestCase):
    def open_recommend(self):
        ms, report, how, _mounted = open_page(session, "recommend")
        self.assertIsNotNone(ms, f"the recommend page did not complete: {report} (reached by {how})")

    def scroll_content_to(self, top):
        js("document.querySelector('.content').scrollTop = arguments[0]", top)
        self.assertGreater(resting_scroll(), top - 100)

    def test_01_a_menu_click_opens_the_page_at_its_top(self):
        for route in ("game", "office"):
            with self.subTest(route=route):
                self.open_recommend()
                self.scroll_content_to(2600)
                tap(f".menu-item[data-route={route}]")
                wait_until(lambda: js("return location.pathname") == f"/{route}", what=f"/{route}")
                self.assertEqual(resting_scroll(), 0)

    def test_02_back_from_a_more_page_opens_the_page_at_its_top(self):
        # The hot apps' more page, wheeled to its end, stands deeper than the
        # recommend page's first paint is long.
        self.open_recommend()
        more = "[data-section=NavRecommendBaoKuan] .section-more"
        js("document.querySelector(arguments[0]).scrollIntoView({block: 'center'})", more)
        resting_scroll()
        tap(more)
        wait_until(lambda: js("return location.pathname") == "/more/NavRecommendBaoKuan", what="the more page")
        wait_until(lambda: js("return document.querySelectorAll('[data-testid=result-row]').length") > 0,
                   what="the more page's rows")
        xdotool("mousemove", "--sync", *screen_point(".content"))
        # The wheel to the page's end, the next pages it loads on the way included.
        for _ in range(6):
            xdotool("click", "--repeat", 25, "--delay", 20, 5)
            resting_scroll()
        self.assertGreater(resting_scroll(), 1500)
        tap(".back-button.active")
        wait_until(lambda: js("return location.pathname") == "/", what="back to the recommend page")
        self.assertEqual(resting_scroll(), 0)

    def header_gap(self):
        """A point of the header's left block that is none of its children: between the search box and the actions."""
        x, y = js("""const block = document.querySelector('.left-block').getBoundingClientRect();
            const box = document.querySelector('.search-box').getBoundingClientRect();
            return [Math.round((box.right + block.right) / 2), Math.round(block.y + block.height / 2)]""")
        self.assertEqual(js("return document.elementFromPoint(arguments[0], arguments[1]).className", x, y),
                         "left-block")
        left, top = page_origin()
        return left + x, top + y

    def position(self):
        window = main()
        return window["x"], window["y"]

    def test_03_a_quick_tap_on_the_header_leaves_the_window_in_place(self):
        before = self.position()
        x, y = self.header_gap()
        for _ in range(3):
            xdotool("mousemove", "--sync", x, y, "mousedown", 1, "mouseup", 1)
            js("return 0")
            try:
                for step in range(1, 11):
                    xdotool("mousemove", "--sync", x + 15 * step, y + 10 * step)
                    time.sleep(0.03)
                time.sleep(0.5)
                self.assertEqual(self.position(), before, "the window followed the pointer after the tap")
            finally:
                # A move that did begin ends with the next click.
                if self.position() != before:
                    xdotool("click", 1)
                    time.sleep(0.3)
                    xdotool("mousemove", "--sync", *self.header_gap())
        # A press held and moved still moves the window.
        xdotool("mousemove", "--sync", x, y, "mousedown", 1)
        time.sleep(0.3)
        for step in range(1, 11):
            xdotool("mousemove", "--sync", x + 10 * step, y + 6 * step)
            time.sleep(0.02)
        xdotool("mouseup", 1)
        wait_until(lambda: self.position() == (before[0] + 100, before[1] + 60), timeout=5, what="the dragged window")

    def test_04_a_click_on_a_suggestion_button_keeps_the_dropdown_open(self):
        folder = os.path.join(desktop.root, "downloads")
        os.makedirs(folder, exist_ok=True)
        self.assertEqual(session.invoke("setting_save", {"downloadPath": folder, "speedLimit": 0,
                                                         "speedLimitValue": 1024}), ("ok", None))
        status, found = session.invoke("search_suggest_data", {"keyword": "pdf", "size": 5, "page": 1})
        self.assertEqual(status, "ok")
        app_id = found[0]["app_id"]
        # The installer trickles, so the download is still running while the dropdown is watched.
        catalogue_post("/__dev/large_file", {"app_id": app_id, "size": 64 << 20})
        catalogue_post("/__dev/fault", {"mode": "slow_body", "path_prefix": "/download/", "chunk": 65536,
                                        "interval_ms": 100})
        tap(".search-field")
        xdotool("windowactivate", "--sync", main()["id"])
        xdotool("type", "--delay", 40, "pdf")
        button = ".suggestion:nth-child(1) .download-button-logic"
        wait_until(lambda: js(f"const b = document.querySelector('{button}'); return b && b.dataset.state") == "start",
                   what="the suggestion's install button")
        try:
            tap(button)
            wait_until(lambda: any(r["app_id"] == app_id and r["status"] in (0, 1)
                                   for r in session.invoke("download_data")[1]), timeout=30, what="the download under way")
            # Well past the input's 150 ms blur delay.
            time.sleep(1)
            self.assertTrue(js("return !!document.querySelector('.search-dropdown')"), "the dropdown closed")
            # Leaving it with the pointer closes it.
            xdotool("mousemove", "--sync", *screen_point(".menu-item[data-route=ai]"))
            wait_until(lambda: js("return !document.querySelector('.search-dropdown')"), what="the dropdown closed")
        finally:
            session.invoke("download_del", {"appId": app_id})
            catalogue_post("/__dev/fault", {"mode": "off"})

    def margins(self, name):
        """The darkness (0 clear, 1 black) of the three margin pixels, nearest the card first, at the middle
        of each edge of the window's card, against the desktop just outside the window."""
        window = main()
        path = desktop.screenshot(os.path.join(OUT, name))
        x, y, w, h = window["x"], window["y"], window["width"], window["height"]
        mid_x, mid_y = x + w // 2, y + h // 2
        edges = {
            "left": ([(x + 2 - d, mid_y) for d in range(3)], (x - 8, mid_y)),
            "right": ([(x + w - 3 + d, mid_y) for d in range(3)], (x + w + 8, mid_y)),
            "top": ([(mid_x, y + 2 - d) for d in range(3)], (mid_x, y - 8)),
            "bottom": ([(mid_x, y + h - 3 + d) for d in range(3)], (mid_x, y + h + 8)),
        }
        found = {}
        for edge, (points, outside) in edges.items():
            background = pixel_at(path, *outside)
            darkness = []
            for point in points:
                pixel = pixel_at(path, *point)
                darkness.append(round(1 - sum(pixel) / max(1, sum(background)), 3))
            found[edge] = darkness
        return found

    def assert_shadow(self, found):
        expected = [round(shadow_alpha(d), 3) for d in range(3)]
        for edge, darkness in found.items():
            for d, (seen, wanted) in enumerate(zip(darkness, expected)):
                self.assertAlmostEqual(seen, wanted, delta=0.04,
                                       msg=f"{edge} edge, {d} px out: {darkness} against {expected}")

    def test_05_the_card_edge_keeps_its_shadow_through_whole_page_repaints(self):
        self.open_recommend()
        xdotool("mousemove", "--sync", 5, 5)
        time.sleep(0.5)
        first = self.margins("card-edge-first.png")
        # Fifty repaints of everything the page shows: its body's style
        # changes, and each change is painted before the next.
        session.execute_async("""
            const done = arguments[arguments.length - 1];
            const body = document.body;
            let left = 50;
            const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
            (async () => {
              while (left-- > 0) {
                body.style.backgroundColor = left % 2 ? 'rgba(255, 255, 255, 0.01)' : '';
                await frame();
                await new Promise((resolve) => setTimeout(resolve, 30));
              }
              done(0);
            })();
        """)
        time.sleep(0.5)
        after = self.margins("card-edge-after-50.png")
        self.assert_shadow(first)
        self.assert_shadow(after)
