#!/usr/bin/env python3
"""Fails when a test of the given build has no TIMEOUT of its own: a test
without one can turn a fault into a run that never ends.

  tools/check_test_timeouts.py BUILD_DIR
"""

import json
import subprocess
import sys


def tests_without_timeout(build_dir):
    listing = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"], capture_output=True,
                             text=True, check=True).stdout
    missing = []
    for test in json.loads(listing)["tests"]:
        names = {p["name"] for p in test.get("properties", [])}
        if "TIMEOUT" not in names:
            missing.append(test["name"])
    return missing


def main():
    missing = tests_without_timeout(sys.argv[1])
    if missing:
        print(f"tests without a TIMEOUT in {sys.argv[1]}: " + ", ".join(missing), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
