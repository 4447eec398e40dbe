"""End-to-end tests of the splash page in the real program: the window
"start" plays the logo animation once and hands over to "main" through
html_status, read from the shell's start-up trace (VEMORA_TRACE_STARTUP);
then the same page, loaded again into "main", is held at single frames for
the screenshots in out/ and fed broken players and data.

The tests build on each other in the order of their names: the first ones
run while "start" still lives."""

import os
import re
import subprocess
import time
import unittest

import grants
from desktop import Desktop, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.environ.get("VEMORA_PROGRAM", "build/src/lib/vemora-store")
ARTIFACTS = os.environ.get("VEMORA_E2E_ARTIFACTS", os.path.join(os.getcwd(), "e2e-artifacts"))
SCREENSHOTS = os.path.join(HERE, "..", "..", "out")
SEQUENCE = ["start_init", "start_leave", "start_exit"]

desktop = None
program = None
session = None
log_path = None
main_handle = None


def trace_moments(pattern, label):
    """(name, seconds) of the start-up trace's lines that `pattern` matches
    (window, name, nanoseconds) for the window `label`, in log order."""
    moments = []
    with open(log_path, errors="replace") as f:
        for line in f:
            match = re.match(pattern, line.strip())
            if match and match.group(1) == label:
                moments.append((match.group(2), int(match.group(3)) / 1e9))
    return moments


def splash_steps(label):
    """(name, seconds) of every html_status call from the window `label`."""
    return trace_moments(r"startup-trace html_status (\S+) (\S+) (\d+)$", label)


def setUpModule():
    global desktop, program, session, log_path
    desktop = Desktop().start()
    os.makedirs(ARTIFACTS, exist_ok=True)
    log_path = os.path.join(ARTIFACTS, "splash-program.log")
    with open(log_path, "w") as log:
        started = desktop.start_program(PROGRAM, log=log, trace=True, attach="first", ready=None)
    program, session = started.process, started.session


def tearDownModule():
    if session is not None:
        session.close()
    if desktop is not None:
        desktop.close()


def splash_mark_list(label):
    """(name, seconds) of the splash page's own marks in the window `label`
    (its steps and "play", the frame the player times the animation from),
    on the page's clock, in the order they reached the shell."""
    return trace_moments(r"startup-trace mark (\S+) splash-(\S+) (\d+)$", label)


def splash_marks(label, after=0):
    """{name: seconds} of the marks past the first `after`; the last of each name counts."""
    return dict(splash_mark_list(label)[after:])


def top_windows():
    out = desktop.x(["xwininfo", "-root", "-children"])
    return {line.split()[0] for line in out.splitlines() if line.strip().startswith("0x")}


def right_click_opens_a_window(x, y):
    """A context menu is a new top-level window (the first menu of the
    process creates its windows)."""
    before = top_windows()
    desktop.x(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "3"])
    time.sleep(0.5)
    opened = {w for w in top_windows() - before if "IsViewable" in desktop.x(["xwininfo", "-id", w])}
    desktop.x(["xdotool", "key", "Escape"])
    return bool(opened)


def pixels(path, box):
    """RGB rows of the box (width, height, left, top) of a PNG."""
    width, height, left, top = box
    raw = subprocess.run(["convert", path, "+repage", "-crop", f"{width}x{height}+{left}+{top}", "+repage", "-depth", "8",
                          "rgb:-"], capture_output=True, check=True).stdout
    return [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]


def ink(rows, test):
    """Bounding box (left, top, right, bottom) and count of the pixels that pass `test`."""
    found = [(x, y) for y, row in enumerate(rows) for x, p in enumerate(row) if test(p)]
    if not found:
        return None, 0
    xs, ys = [x for x, _ in found], [y for _, y in found]
    return (min(xs), min(ys), max(xs), max(ys)), len(found)


def near(pixel, rgb, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, rgb))


class Splash(unittest.TestCase):
    def windows(self):
        return desktop.windows_by_label(program.pid)

    def test_01_right_click_on_the_splash_shows_no_menu(self):
        start = wait_until(lambda: self.windows().get("start"), what="start")
        wait_until(lambda: splash_steps("start"), what="start_init")
        self.assertEqual([name for name, _ in splash_steps("start")], ["start_init"], "the animation ended too early")
        # Off the screen's centre, where the pointer already rests.
        self.assertFalse(right_click_opens_a_window(start["x"] + 300, start["y"] + 200))

    def test_01b_every_shell_operation_is_refused_to_start(self):
        self.assertIsNotNone(session.select_page("/start/index.html"), "the splash page is gone already")
        self.assertEqual(grants.answers(session), grants.REFUSED)

    def test_02_card_loses_active(self):
        handle = session.select_page("/start/index.html")
        self.assertIsNotNone(handle, "the splash page is gone before its fade")
        script = """
            const done = arguments[arguments.length - 1];
            const card = document.getElementById('lottie');
            if (!card.classList.contains('active')) return done(['already', performance.now()]);
            new MutationObserver(() => {
              if (!card.classList.contains('active')) done(['seen', performance.now()]);
            }).observe(card, {attributes: true, attributeFilter: ['class']});
        """
        how, _ = session.execute_async(script)
        self.assertIn(how, ("seen", "already"))

    def test_03_three_calls_in_order_with_their_timing(self):
        wait_until(lambda: len(splash_steps("start")) >= 3, timeout=15, what="start_exit")
        time.sleep(0.3)
        steps = splash_steps("start")
        self.assertEqual([name for name, _ in steps], SEQUENCE)
        (_, leave), (_, exit_) = steps[1:]
        self.assertAlmostEqual(exit_ - leave, 0.7, delta=0.15)
        # The animation is timed by the page's own marks: on a loaded
        # machine a step's message reaches the shell up to a second late,
        # and the animation plays from its first frame, which comes once its
        # data has loaded (seen up to 2 s after the load event). The exit's
        # mark is not waited for: its window closes as the step arrives.
        marks = wait_until(lambda: (lambda m: {"start_init", "play", "start_leave"} <= set(m) and m)(
            splash_marks("start")), timeout=5, what="the splash page's marks")
        self.assertLessEqual(marks["start_init"], marks["play"])
        self.assertAlmostEqual(marks["start_leave"] - marks["play"], 3.0, delta=0.5)

    def test_04_start_is_gone_and_is_start_true(self):
        wait_until(lambda: "start" not in self.windows(), what="start to close")
        session.command("POST", "/window", {"handle": session.select_page("/")})
        self.assertEqual(session.invoke("is_start"), ("ok", True))
        self.assertIsNone(program.poll())

    # The page again, in "main" (same size, same web process), held at frames.

    def load_in_main(self, url):
        global main_handle
        main_handle = main_handle or session.select_page("/")
        session.command("POST", "/window", {"handle": main_handle})
        session.command("POST", "/url", {"url": url})

    def test_05_screenshots_at_frames_0_45_90(self):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        self.load_in_main("vemora://localhost/start/index.html")
        hold = """
            const done = arguments[arguments.length - 1];
            const frame = arguments[0];
            const wait = () => {
              const animation = window.lottie && lottie.getRegisteredAnimations()[0];
              if (!animation || !animation.isLoaded) return setTimeout(wait, 10);
              animation.goToAndStop(frame, true);
              requestAnimationFrame(() => requestAnimationFrame(() =>
                done([document.getElementById('lottie').classList.contains('active'), animation.currentFrame])));
            };
            wait();
        """
        main = self.windows()["main"]
        shots = {}
        for frame in (0, 45, 90):
            active, shown = session.execute_async(hold, frame)
            self.assertTrue(active, "the card faded before the screenshots were taken")
            self.assertEqual(shown, frame)
            shots[frame] = desktop.screenshot(os.path.join(SCREENSHOTS, f"splash-frame-{frame:02d}.png"),
                                              crop=(main["width"], main["height"], main["x"], main["y"]))
        # The card's inside (3 px inset); the composition fits it at half size.
        card = (1080, 680, 3, 3)
        not_white = lambda p: max(p) < 235 or max(p) - min(p) > 40  # noqa: E731
        first = pixels(shots[0], card)
        _, blank = ink(first, not_white)
        self.assertLess(blank, 1080 * 680 // 100, "frame 0 should be nearly blank")
        last = pixels(shots[90], card)
        box, _ = ink(last, not_white)
        self.assertIsNotNone(box)
        centre_x = (box[0] + box[2]) / 2
        self.assertAlmostEqual(centre_x, 540, delta=8, msg=f"content box {box} is not centred")
        # The four tiles at their places in the logo's 2 x 2 grid.
        for (dx, dy), rgb in (((-48, -48), (0xff, 0x5a, 0x36)), ((48, -48), (0x2d, 0x72, 0xff)),
                              ((-48, 48), (0xff, 0xc2, 0x1a)), ((48, 48), (0x22, 0xc5, 0x5e))):
            pixel = last[282 + dy][540 + dx]
            self.assertTrue(near(pixel, rgb), f"tile at {dx},{dy} is {pixel}, not {rgb}")
        # The name (dark, bold) and the slogan (grey) centred under the logo.
        name_box, name_ink = ink(last[410:455], lambda p: max(p) < 110)
        slogan_box, slogan_ink = ink(last[460:500], lambda p: 110 <= max(p) < 200 and max(p) - min(p) < 30)
        self.assertIsNotNone(name_box)
        self.assertIsNotNone(slogan_box)
        self.assertAlmostEqual((name_box[0] + name_box[2]) / 2, 540, delta=6)
        self.assertAlmostEqual((slogan_box[0] + slogan_box[2]) / 2, 540, delta=6)
        self.assertGreater(slogan_box[2] - slogan_box[0], name_box[2] - name_box[0])
        middle = pixels(shots[45], card)
        _, moving = ink(middle, not_white)
        self.assertGreater(moving, blank)

    def test_06_broken_player_or_data_still_hand_over(self):
        # Each case loads a copy of the page that differs only in what the
        # player gets; the three calls must come in order all the same.
        broken = {
            "no player": ("vemora://localhost/start", None, (0, 1.0)),
            "data that does not load": ("/start/", "p.path = 'missing.json'", (0, 6.5)),
            "data the player fails on": ("/start/", "p.path = undefined; p.animationData = {v: '5.12.2', fr: 30,"
                                                    " ip: 0, op: 90, w: 10, h: 10, layers: [{ty: 0, refId: 'gone',"
                                                    " ks: {}, ip: 0, op: 90}]}", (0, 1.0)),
            "an animation that never completes": ("/start/", "p.loop = true", (5.5, 6.5)),
        }
        for case, (where, patch, (earliest, latest)) in broken.items():
            with self.subTest(case):
                before, marks_before = self.main_without_a_splash()
                if patch is None:
                    self.load_in_main(where)
                else:
                    self.write_patched_into_main(where, patch)
                wait_until(lambda: len(splash_steps("main")) >= before + 3, timeout=12, what=f"{case}: start_exit")
                time.sleep(0.3)
                steps = splash_steps("main")[before:]
                self.assertEqual([name for name, _ in steps], SEQUENCE)
                # Timed by the page's own marks, which do not wait for a
                # loaded machine to hand the steps' messages on; the shell
                # turns each into its clock on its own, so two marks of one
                # moment may differ by microseconds: the page's clock counts
                # in milliseconds.
                marks = wait_until(lambda: (lambda m: set(SEQUENCE) <= set(m) and m)(
                    splash_marks("main", marks_before)), timeout=5, what=f"{case}: the page's marks")
                init, leave, exit_ = (marks[name] for name in SEQUENCE)
                left = round(leave - init, 3)
                self.assertTrue(earliest <= left <= latest, f"start_leave {left:.3f} s after start_init")
                self.assertAlmostEqual(exit_ - leave, 0.7, delta=0.15)
                self.assertEqual(session.execute("return document.getElementById('lottie').className"), "")

    def main_without_a_splash(self):
        """Loads the store page, which reports no splash step, into "main"
        and answers how many steps and marks the trace holds. The page there before
        may still be in its own sequence: the frames of test_05 leave the
        splash page, whose stall leaves 6 s after its load and exits 0.7 s
        later, and a loaded machine makes test_05 last about that long, so
        a count taken while it lived could take its late steps for the
        next case's. Once this navigation is done that page is gone, and
        what it sent is in the trace (its messages reach the shell before
        the news that the next page has loaded)."""
        self.load_in_main("vemora://localhost/")
        return len(splash_steps("main")), len(splash_mark_list("main"))

    def write_patched_into_main(self, base, patch):
        """Writes a patched copy of the splash page over the store page in "main"."""
        script = """
            const done = arguments[arguments.length - 1];
            const [base, patch] = arguments;
            fetch('/start/index.html').then((r) => r.text()).then((html) => {
              const wrap = '<script>(function () { var load = lottie.loadAnimation;' +
                ' lottie.loadAnimation = function (p) { ' + patch + '; return load(p) } })()</' + 'script>';
              html = html.replace('<head>', '<head><base href="' + base + '">')
                         .replace('<script src="lottie.min.js"></' + 'script>', (s) => s + wrap);
              done(html.includes(patch));
              setTimeout(() => { document.open(); document.write(html); document.close(); }, 0);
            });
        """
        self.assertTrue(session.execute_async(script, base, patch))


if __name__ == "__main__":
    unittest.main(verbosity=2)
