"""End-to-end: what a hostile page does to the real program. Messages nested
far past any command's needs are refused, and the program still answers.
The tests share one running program, in the order of their names."""

import json
import os
import unittest

from desktop import Desktop

PROGRAM = os.environ.get("VEMORA_PROGRAM", "build/src/lib/vemora-store")
ARTIFACTS = os.environ.get("VEMORA_E2E_ARTIFACTS", os.path.join(os.getcwd(), "e2e-artifacts"))
DEPTH = 100000

# Posts the raw text arguments[0] to the bridge; answers its raw reply.
POST_RAW = """
    const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.vemora.postMessage(arguments[0]).then(done, (e) => done('threw ' + e));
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


if __name__ == "__main__":
    unittest.main()
