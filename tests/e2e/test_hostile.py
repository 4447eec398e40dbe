"""End-to-end: what a hostile or unlucky page does to the real program.
Messages nested far past any command's needs, and reloads of the store page
while pictures and commands are still pending; after each the program still
answers. The tests share one running program, in the order of their names."""

import json
import os
import time
import unittest

from desktop import Desktop, wait_until
from test_store import catalogue_post

PROGRAM = os.environ.get("VEMORA_PROGRAM", "build/src/lib/vemora-store")
ARTIFACTS = os.environ.get("VEMORA_E2E_ARTIFACTS", os.path.join(os.getcwd(), "e2e-artifacts"))
DEPTH = 100000

# Posts the raw text arguments[0] to the bridge; answers its raw reply (the
# message's error text).
POST_RAW = """
    const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.vemora.postMessage(arguments[0])
      .then((v) => done('resolved ' + v), (e) => done(e.message));
"""


def nested(depth):
    return "[" * depth + "]" * depth


class Hostile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(ARTIFACTS, exist_ok=True)
        cls.log = open(os.path.join(ARTIFACTS, "hostile.log"), "w")
        cls.desktop = Desktop().start()
        started = cls.desktop.start_store(PROGRAM, log=cls.log)
        cls.program, cls.session = started.process, started.session

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.desktop.close()
        cls.log.close()

    def assert_still_answers(self):
        self.assertIsNone(self.program.poll(), "the program ended")
        self.assertEqual(self.session.invoke("is_start"), ("ok", True))

    def test_01_deeply_nested_arguments_are_refused(self):
        message = '{"kind":"invoke","cmd":"is_start","args":' + nested(DEPTH) + "}"
        self.assertEqual(self.session.execute_async(POST_RAW, message),
                         "0bridge message nested deeper than 256 levels")
        self.assert_still_answers()
        # Within the bound a message is read as before.
        message = '{"kind":"invoke","cmd":"is_start","args":{"deep":' + nested(200) + "}}"
        self.assertEqual(self.session.execute_async(POST_RAW, message), "1true")

    def test_02_a_deeply_nested_event_payload_is_refused(self):
        message = json.dumps({"kind": "emit", "event": "probe", "payload": nested(DEPTH)})
        self.assertEqual(self.session.execute_async(POST_RAW, message),
                         "0event payload nested deeper than 256 levels")
        self.assert_still_answers()

    def test_03_reloads_while_pictures_and_commands_are_pending(self):
        # Replies that come late, for pages that have gone, while the page
        # goes quiet long enough for WebKit to let its script context go and
        # then speaks again (a new context): the late replies must not touch
        # the context their message came in.
        base = self.desktop.catalogue
        catalogue_post(base, "/__dev/fault", {"mode": "slow_body", "path_prefix": "/static/", "head_delay_ms": 20000})
        catalogue_post(base, "/__dev/fault", {"mode": "slow_body", "path_prefix": "/api/", "head_delay_ms": 20000})
        pending = """
            const base = arguments[0];
            for (let i = 0; i < 40; i++) {
              const img = document.createElement('img');
              img.src = 'app://localhost/' + base + '/static/icon/' + (1001 + i % 20) + '.png?n=' + Date.now() + i;
              document.body.appendChild(img);
              window.__VEMORA__.invoke('app_data', {appId: 1001 + i % 20}).catch(() => {});
            }
            return true;
        """
        try:
            for _ in range(2):
                wait_until(lambda: self.session.execute("return !!window.__VEMORA__ && !!document.body"),
                           what="the store page")
                self.assertTrue(self.session.execute(pending, base))
                time.sleep(0.5)
                self.session.execute("location.reload(); return true")
                time.sleep(2.5)
            time.sleep(12)  # quiet: WebKit drops its idle script context
            self.assert_still_answers()  # a new context
            time.sleep(12)  # the late replies arrive
            self.assertIsNone(self.program.poll(), "the program ended after the reloads")
        finally:
            catalogue_post(base, "/__dev/fault", {"mode": "off"})
        wait_until(lambda: self.session.execute("return !!window.__VEMORA__"), what="the store page")
        self.assert_still_answers()


if __name__ == "__main__":
    unittest.main()
