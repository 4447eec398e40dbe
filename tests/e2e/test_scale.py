"""End-to-end: window sizes and positions are physical pixels, logical
pixels times the scale factor (GDK_SCALE=2 on a 3840 x 2160 screen)."""

import os
import unittest

from desktop import Desktop, wait_until
from webdriver import WebDriverError

PROGRAM = os.environ.get("VEMORA_PROGRAM", "build/src/lib/vemora-store")


class Scaled(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(3840, 2160).start()
        started = cls.desktop.start_program(PROGRAM, scale=2)
        cls.program, cls.session = started.process, started.session

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.desktop.close()

    @classmethod
    def windows(cls):
        return cls.desktop.windows_by_label(cls.program.pid, scale=2)

    def test_setting_is_centred_over_main_in_physical_pixels(self):
        main = self.windows()["main"]
        self.assertEqual((main["width"], main["height"]), (2172, 1372))
        self.assertEqual((main["x"], main["y"]), (834, 394))
        self.assertEqual(self.session.invoke("setting_show"), ("ok", None))
        # x = 834 + ((2172 - 1200) >> 1), y = 394 + ((1372 - 800) >> 1)
        wait_until(lambda: (lambda s: s["mapped"] and (s["x"], s["y"]) == (1320, 680))(self.windows()["setting"]),
                   timeout=10, what="setting centred at (1320, 680)")
        try:
            self.session.execute("window.__VEMORA__.invoke('exit'); return 0")
        except WebDriverError:
            pass  # the program may end before the driver has its answer
        self.assertEqual(self.program.wait(30), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
