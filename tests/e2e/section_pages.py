"""The catalogue section pages as the end-to-end tests and the benchmark
see them: what each page must show from the development catalogue, how to
reach a page through the frame's menu, and how to wait until every section
has its title and rows.

A page's expectation is a list of (section code, row selector, rows, titled):
every element marked data-section="code" must hold `rows` elements matching
the selector and, when titled, a non-empty section title."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "catalogue"))
from seed import COMPONENTS, FAILING_COMPONENTS  # noqa: E402

ROWS = ".section-rows > .download-item"
CARDS = ".fixed-item"

# Plain sections of each page, top to bottom: (code, size, kind).
PLAIN = {
    "recommend": [("HomeAI", 8, "d"), ("HomeAIRecommend", 3, "f"), ("NavRecommendWatchDrama", 8, "d"),
                  ("NavRecommendOfficeSuite", 3, "f"), ("NavRecommendSystemTools", 8, "d"),
                  ("NavRecommendVideoMaster", 8, "d"), ("NavRecommendEduReading", 3, "f"),
                  ("NavRecommendBrowserSet", 8, "d")],
    "ai": [("NavAIHelper", 8, "d"), ("NavAIOneClickAI", 2, "f"), ("NavAIWorkSaver", 8, "d"),
           ("NavAICollection", 8, "d"), ("NavAICompanion", 3, "f"), ("NavAIBoost", 8, "d")],
    "game": [("NavGameMustPlay", 2, "f"), ("NavGameWeeklyHot", 8, "d"), ("NavGameClassicGames", 8, "d"),
             ("NavGameNewGames", 3, "f"), ("NavGameVendorSpecial", 8, "d"), ("NavGamePlayerRecommend", 3, "f")],
    "media": [("NavVideoVideoMusic", 8, "d"), ("NavVideoUnlockVision", 3, "f"), ("NavVideoTreasureApp", 8, "d"),
              ("NavVideoFamilyWatch", 8, "d"), ("NavVideoMusicMV", 2, "f"), ("NavVideoCelebrityVideo", 8, "d")],
    "office": [("NavOfficeWorkProductivity", 8, "d"), ("NavOfficeOfficeBoost", 3, "f"),
               ("NavOfficeOfficeTools", 8, "d"), ("NavOfficeNewEmployeeHelper", 8, "d"),
               ("NavOfficeBoostTools", 2, "f"), ("NavOfficeOfficeSecrets", 12, "d")],
}

MENU = {"recommend": "推荐必装", "game": "游戏娱乐", "ai": "AI专区", "media": "视频影音", "office": "办公效率"}
PATHS = {"recommend": "/", "ai": "/ai", "game": "/game", "media": "/media", "office": "/office"}
PAGE_ELEMENT = {"recommend": "RecommendPage", "ai": "AiPage", "game": "GamePage", "media": "MediaPage",
                "office": "OfficePage"}


def available(code, size):
    """Entries the development catalogue gives a section asking for `size`."""
    if code in FAILING_COMPONENTS:
        return 0
    return min(size, COMPONENTS[code][4])


def plain(code, size, kind):
    shown = available(code, min(size, 3) if kind == "f" else size)
    return (code, CARDS if kind == "f" else ROWS, shown, code not in FAILING_COMPONENTS)


TABS = ["NavGameHotGamesTab", "NavGameGameTab", "NavGameOnlineGameTab", "NavGameMobilePC"]

SHOWCASE = {
    "recommend": [("HomeHotRecommendBanner", ".banner-card", 3, False),
                  ("NavRecommendBaoKuan", ".hot-tile", 16, True),
                  ("Top热榜", ".ranking-row", 12, True),
                  ("HomeFunplay", ROWS, 8, True),
                  ("HomeFunplayRecommend", ".showcase-row", 5, True)],
    "ai": [("AIBanner", ".ai-card", 6, False)],
    "game": [("GameBanner", ".game-thumb", 4, False)] + [(code, ".download-item", 12, False) for code in TABS],
    "media": [("MediaBanner", CARDS, 5, False)],
    "office": [("OfficeBanner", CARDS, 5, False)],
}


def expectation(page):
    return SHOWCASE[page] + [plain(*s) for s in PLAIN[page]]


# Resolves [ms, report, how, mounted ms] once every section of the page is
# complete, measured from the call (the menu click is its first step);
# [null, ...] after `timeout` ms. Checked on every animation frame.
WAIT_SCRIPT = """
const [menuName, pageName, expected, timeout, path] = arguments;
const done = arguments[arguments.length - 1];
const start = performance.now();
function report() {
  const page = document.querySelector(`[data-page="${pageName}"]`);
  if (!page) return null;
  return expected.map(([code, selector, rows, titled]) => {
    const el = page.querySelector(`[data-section="${code}"]`);
    if (!el) return [code, -1, ''];
    const title = el.querySelector('.section-title')?.textContent.trim() ?? '';
    return [code, el.querySelectorAll(selector).length, title];
  });
}
function complete(r) {
  return r && r.every(([code, rows, title], i) => rows === expected[i][2] && (!expected[i][3] || title !== ''));
}
function go() {
  const leaf = [...document.querySelectorAll('body *')].find(
    (e) => e.children.length === 0 && e.textContent.trim() === menuName);
  if (leaf) { leaf.click(); return 'menu'; }
  history.pushState(null, '', path);
  window.dispatchEvent(new PopStateEvent('popstate', { state: null }));
  return 'history';
}
const how = menuName ? go() : 'none';
let mounted = null;
function check() {
  const r = report();
  if (r && mounted === null) mounted = performance.now() - start;
  if (complete(r)) return done([performance.now() - start, r, how, mounted]);
  if (performance.now() - start > timeout) return done([null, r, how, mounted]);
  requestAnimationFrame(check);
}
check();
"""


def open_page(session, page, timeout_ms=15000, click=True):
    """Opens `page` through the menu: [ms or None, per-section report, how it was reached,
    ms until the page element was first seen]."""
    expected = [list(e) for e in expectation(page)]
    return session.execute_async(WAIT_SCRIPT, MENU[page] if click else "", PAGE_ELEMENT[page], expected,
                                 timeout_ms, PATHS[page])
