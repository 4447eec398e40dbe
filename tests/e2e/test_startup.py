"""End-to-end test of the start-up order as a user starts the program: no
inspector server and no WebDriver session (under automation every window
gets a web process of its own, which changes the order under test). What
happened is read from the shell's start-up trace (VEMORA_TRACE_STARTUP).

  - "main" and the splash "start" load at once; "setting", which shares the
    store page's web process, loads its page once the store's frame has
    marked its first paint, and loads it once;
  - the splash runs in a web process of its own, which ends with it, while
    "main" and "setting" share one.

The web processes are counted at two moments every run has: once both
first pages have been asked for, while "start" still stands (two: the
store page's and the splash's), and once the settings page has loaded and
"start" has gone (one, shared by "main" and "setting"). The first moment
does not wait for the settings page, which a loaded machine loads only
after the splash has gone."""

import os
import re
import unittest

from desktop import Desktop, stop, wait_until, web_processes

PROGRAM = os.environ.get("VEMORA_PROGRAM", "build/src/lib/vemora-store")
ARTIFACTS = os.environ.get("VEMORA_E2E_ARTIFACTS", os.path.join(os.getcwd(), "e2e-artifacts"))

PAINT = "mark main frame-first-paint"




class StartupOrder(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(ARTIFACTS, exist_ok=True)
        cls.desktop = Desktop().start()
        cls.desktop.start_catalogue()
        cls.log_path = os.path.join(ARTIFACTS, "startup-program.log")
        with open(cls.log_path, "w") as log:
            cls.program = cls.desktop.start_program(PROGRAM, log=log, trace=True, attach=None, ready=None).process
        cls.while_the_splash_stands = cls.count_while_the_splash_stands()

    @classmethod
    def count_while_the_splash_stands(cls):
        """(web processes, whether "start" still stood after they were
        counted), taken as soon as both first pages have been asked for.
        Each page's request comes from its web process, so both are there;
        the splash stands for its animation (3 s) and its exit (0.7 s)
        after that, and a window once gone never comes back, so a count
        followed by "start" still standing was taken while it stood."""
        wait_until(lambda: {"scheme /", "scheme /start/index.html"} <= set(cls.events()), timeout=20,
                   what="the store page and the splash page")
        count = len(web_processes(cls.program.pid))
        return count, "start" in cls.desktop.windows_by_label(cls.program.pid)

    @classmethod
    def tearDownClass(cls):
        stop(cls.program)
        cls.desktop.close()

    @classmethod
    def events(cls):
        """The trace's lines, without their times, in the order written."""
        with open(cls.log_path, errors="replace") as f:
            return [re.sub(r"( \d+)+$", "", line.strip()[len("startup-trace "):])
                    for line in f if line.startswith("startup-trace ")]

    def test_1_setting_loads_once_after_the_store_painted(self):
        wait_until(lambda: "first-message setting" in self.events(), timeout=20, what="the settings page's script")
        events = self.events()
        self.assertIn(PAINT, events)
        main_page, splash_page = events.index("scheme /"), events.index("scheme /start/index.html")
        setting_page = events.index("scheme /setting")
        self.assertLess(main_page, setting_page)
        self.assertLess(splash_page, events.index(PAINT))
        self.assertLess(events.index(PAINT), setting_page)
        self.assertEqual(events.count("scheme /setting"), 1)

    def test_2_the_splash_has_a_web_process_of_its_own(self):
        count, standing = self.while_the_splash_stands
        self.assertTrue(standing, "the splash had gone before the web processes were counted")
        self.assertEqual(count, 2, "the store page and the splash page should have one web process each")
        wait_until(lambda: "first-message setting" in self.events(), timeout=20, what="the settings page's script")
        wait_until(lambda: "start" not in self.desktop.windows_by_label(self.program.pid), timeout=20,
                   what="start to close")
        wait_until(lambda: len(web_processes(self.program.pid)) == 1, timeout=10,
                   what="the splash's web process to end")


if __name__ == "__main__":
    unittest.main()
