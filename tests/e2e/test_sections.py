"""End-to-end tests of the catalogue section pages: the real program on a
private X desktop against the development catalogue, driven through
WebKitWebDriver. Each page must show every section of its table with the
catalogue's rows; colours come from the real pictures through the image
scheme; banners and "更多" navigate. A screenshot of each page at 1x goes to
VEMORA_E2E_OUT (default: out/ at the top of the tree)."""

import colorsys
import os
import re
import sys
import unittest
from urllib.parse import unquote, urlparse

from desktop import Desktop, wait_until
from section_pages import PAGE_ELEMENT, PATHS, expectation, open_page

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "catalogue"))
from seed import build_catalogue  # noqa: E402

PROGRAM = os.environ.get("VEMORA_PROGRAM", "build/src/lib/vemora-store")
ARTIFACTS = os.environ.get("VEMORA_E2E_ARTIFACTS", os.path.join(os.getcwd(), "e2e-artifacts"))
OUT = os.environ.get("VEMORA_E2E_OUT", os.path.join(os.path.dirname(__file__), "..", "..", "out"))

desktop = None
program = None
session = None
base = None


def setUpModule():
    global desktop, program, session, base
    desktop = Desktop().start()
    os.makedirs(ARTIFACTS, exist_ok=True)
    os.makedirs(OUT, exist_ok=True)
    log = open(os.path.join(ARTIFACTS, "sections-program.log"), "w")
    # The splash is handed over at once, so "start" no longer covers "main".
    started = desktop.start_store(PROGRAM, log=log)
    program, session, base = started.process, started.session, desktop.catalogue
    wait_until(lambda: "start" not in desktop.windows_by_label(program.pid), what="the splash to close")


def tearDownModule():
    if session is not None:
        session.close()
    if desktop is not None:
        desktop.close()


def element(css):
    found = session.command("POST", "/element", {"using": "css selector", "value": css})
    return next(iter(found.values()))


def click(css):
    session.command("POST", f"/element/{element(css)}/click", {})


def path_and_query():
    url = urlparse(session.url())
    return unquote(url.path), url.query


def first_rgb(style):
    match = re.search(r"rgba?\((\d+),\s*(\d+),\s*(\d+)", style) or re.search(r"#([0-9a-f]{6})", style)
    if match is None:
        return None
    if len(match.groups()) == 1:
        text = match.group(1)
        return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))
    return tuple(int(v) for v in match.groups())


def hue_distance(a, b):
    d = abs(a - b) % 1.0
    return min(d, 1.0 - d)


class SectionPages(unittest.TestCase):
    def visit(self, page):
        ms, report, how, _mounted = open_page(session, page)
        self.assertIsNotNone(ms, f"{page} did not complete: {report} (reached by {how})")
        return report

    def screenshot(self, page):
        session.execute_async("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")
        main = desktop.windows_by_label(program.pid)["main"]
        return desktop.screenshot(os.path.join(OUT, f"section-{page}.png"),
                                  crop=(main["width"], main["height"], main["x"], main["y"]))

    def test_01_every_page_shows_all_its_sections(self):
        for page in ("ai", "game", "media", "office", "recommend"):
            with self.subTest(page=page):
                report = self.visit(page)
                self.assertEqual(path_and_query()[0], PATHS[page])
                self.assertEqual([r[0] for r in report], [e[0] for e in expectation(page)])
                self.assertEqual([r[1] for r in report], [e[2] for e in expectation(page)])
                # Sections of a page are in document order as the table lists them.
                order = session.execute(
                    "return [...document.querySelectorAll(`[data-page=${arguments[0]}] [data-section]`)]"
                    ".map((e) => e.dataset.section)", PAGE_ELEMENT[page])
                codes = [e[0] for e in expectation(page)]
                self.assertEqual([c for c in order if c in codes], codes)
                # Let the covers and colours arrive before the picture is taken.
                session.execute_async("setTimeout(arguments[0], 1500)")
                self.assertGreater(os.path.getsize(self.screenshot(page)), 0)

    def test_02_colours_come_from_the_real_pictures(self):
        self.visit("ai")
        cards = wait_until(lambda: session.execute("""
            const card = document.querySelector('.ai-card.active');
            const mask = card?.querySelector('.ai-card-mask.shown');
            return mask ? [card.style.backgroundImage, mask.style.backgroundImage] : null;
        """), timeout=20, what="the active card's colour")
        picture, mask = cards
        self.assertIn("app://", picture)
        rgb = first_rgb(mask)
        self.assertIsNotNone(rgb, mask)
        self.assertNotEqual(rgb, (0, 0, 0), "the colour fell back to black: the pixels were not readable")
        h, lightness, _s = colorsys.rgb_to_hls(*(c / 255 for c in rgb))
        self.assertLessEqual(lightness, 0.21)
        # The cover is drawn from one hue: the colour read keeps it.
        match = re.search(r"/static/cover/(\d+)/(\d+)\.png", picture)
        catalogue = build_catalogue(base)
        expected = colorsys.rgb_to_hls(*(c / 255 for c in catalogue.colour_of("cover", match.group(1),
                                                                             int(match.group(2)))))[0]
        self.assertLess(hue_distance(h, expected), 0.05, (rgb, picture))

    def test_03_banner_click_opens_the_detail_page(self):
        self.visit("recommend")
        app_id = session.execute("""
            const slide = document.querySelector('.banner-slide.swiper-slide-active');
            return slide ? slide.getAttribute('data-app') : null;
        """)
        click(".banner-slide.swiper-slide-active .banner-slide-info")
        wait_until(lambda: path_and_query()[0].startswith("/detail/"), what="the detail route")
        path, query = path_and_query()
        if app_id is not None:
            self.assertEqual(path, f"/detail/{app_id}")
        self.assertIn("back=true", query)

    def test_04_more_opens_the_more_page_of_its_section(self):
        for page, code in (("recommend", "HomeFunplay"), ("office", "NavOfficeOfficeSecrets")):
            with self.subTest(page=page):
                self.visit(page)
                session.execute("document.querySelector(`[data-section=${arguments[0]}] .section-more`)"
                                ".scrollIntoView()", code)
                click(f'[data-section="{code}"] .section-more')
                wait_until(lambda: path_and_query()[0] == f"/more/{code}", what="the more route")
                self.assertIn("back=true", path_and_query()[1])

    def test_05_game_tab_more_follows_the_active_tab(self):
        self.visit("game")
        click('.game-tab-title[data-tab="NavGameMobilePC"]')
        click(".game-tabs-more")
        wait_until(lambda: path_and_query()[0] == "/more/NavGameMobilePC", what="the more route of the tab")

    def test_06_a_hovered_row_makes_room_for_its_button(self):
        self.visit("office")
        row = "[data-section=NavOfficeWorkProductivity] .download-item"
        x, y = session.execute("""const box = document.querySelector(arguments[0]).getBoundingClientRect();
            return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];""", row)
        session.command("POST", "/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "duration": 0, "origin": "viewport", "x": x, "y": y}]}]})
        wait_until(lambda: session.execute("return getComputedStyle(document.querySelector(arguments[0])).opacity",
                                           row + " .item-button") == "1", what="the row's button")
        # The name's text ends 5 px before the button; the button keeps the row's padding from its edge.
        gap, inset, padding = session.execute("""
            const row = document.querySelector(arguments[0]);
            const name = row.querySelector('.item-name');
            const button = row.querySelector('.item-button').getBoundingClientRect();
            const text = name.getBoundingClientRect().right - parseFloat(getComputedStyle(name).paddingRight);
            return [button.left - text, row.getBoundingClientRect().right - button.right,
                    parseFloat(getComputedStyle(row).paddingRight)];""", row)
        self.assertAlmostEqual(gap, 5, delta=0.5)
        self.assertAlmostEqual(inset, padding, delta=0.5)
        session.command("DELETE", "/actions")

    def test_07_a_looping_banner_replays_no_mask_fade_as_it_moves(self):
        # The loop moves slides within the page; a mask's fade plays once,
        # when its colour arrives, not again at every move (each replay
        # repaints the whole slide for 0.3 s).
        for page, carousel, mask in (("recommend", ".banner-carousel", ".banner-slide-mask"),
                                     ("game", ".game-swiper-slider", ".game-slide-mask")):
            with self.subTest(page=page):
                self.visit(page)
                wait_until(lambda: session.execute(
                    "return [...document.querySelectorAll(arguments[0])].filter((m) =>"
                    " getComputedStyle(m).opacity === '1' && m.style.backgroundImage.includes('gradient')).length > 1",
                    mask), timeout=20, what="the masks' colours")
                session.execute_async("setTimeout(arguments[0], 400)")
                replayed = session.execute("""
                    const [carousel, mask] = arguments;
                    const slider = document.querySelector(carousel).swiper;
                    const masks = new Set(document.querySelectorAll(mask));
                    let found = 0;
                    for (let i = 0; i < slider.slides.length; i++) {
                      slider.slideNext(0);
                      found += document.getAnimations().filter((a) => masks.has(a.effect?.target)).length;
                    }
                    return found;""", carousel, mask)
                self.assertEqual(replayed, 0)


if __name__ == "__main__":
    unittest.main()
