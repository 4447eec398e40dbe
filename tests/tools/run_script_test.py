"""Tests of tools/run.sh's port handling, on a copy of the script in a
scratch tree: set-up and the build are stand-ins that record how they were
called, and the "program" records whether the catalogue answers on the port
it was built for. The development catalogue is the real one."""

import os
import shutil
import socket
import subprocess
import tempfile
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")

# The build stand-in: records its arguments; the build step writes a program
# that asks the catalogue on the configured port and records the answer.
# With START_CATALOGUE_DURING_BUILD set, a catalogue run.sh did not start
# comes up while it "builds".
CMAKE = r"""#!/usr/bin/env bash
echo "$*" >>"$TREE/cmake.log"
if [[ $1 == --build ]]; then
  mkdir -p build/src/lib
  cat >build/src/lib/vemora-store <<'EOF'
#!/usr/bin/env bash
python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=5).read()' \
  "http://127.0.0.1:$PORT/__dev/state" && echo answered >"$TREE/program.log" || echo silent >"$TREE/program.log"
EOF
  chmod +x build/src/lib/vemora-store
  if [[ -n ${START_CATALOGUE_DURING_BUILD:-} ]]; then tools/catalogue/serve.sh start --port "$PORT" >/dev/null; fi
fi
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class RunScript(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="vemora-run-test-")
        self.addCleanup(shutil.rmtree, self.tree, True)
        tools = os.path.join(self.tree, "tools")
        shutil.copytree(os.path.join(ROOT, "tools", "catalogue"), os.path.join(tools, "catalogue"),
                        ignore=shutil.ignore_patterns("__pycache__"))
        shutil.copy(os.path.join(ROOT, "tools", "run.sh"), tools)
        self.write(os.path.join(tools, "bootstrap.sh"), '#!/bin/sh\necho ran >"$TREE/bootstrap.log"\n')
        self.bin = os.path.join(self.tree, "bin")
        self.write(os.path.join(self.bin, "cmake"), CMAKE)
        self.port = free_port()

    def write(self, path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def read(self, name):
        path = os.path.join(self.tree, name)
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return f.read()

    def serve(self, action):
        subprocess.run([os.path.join(self.tree, "tools", "catalogue", "serve.sh"), action, "--port", str(self.port)],
                       check=action == "start", stdout=subprocess.DEVNULL, timeout=30)

    def run_script(self, *args, **env):
        environment = dict(os.environ, TREE=self.tree, PORT=str(self.port), DISPLAY=":unused",
                           PATH=self.bin + os.pathsep + os.environ["PATH"], PYTHONDONTWRITEBYTECODE="1", **env)
        return subprocess.run([os.path.join(self.tree, "tools", "run.sh"), *args], env=environment, text=True,
                              capture_output=True, timeout=60)

    def test_the_build_and_the_catalogue_follow_the_port(self):
        result = self.run_script("--port", str(self.port))
        self.assertEqual(result.returncode, 0, result.stderr)
        calls = self.read("cmake.log").splitlines()
        self.assertIn("-DVEMORA_API_BASE_URL=http://127.0.0.1:%d" % self.port, calls[0])
        self.assertTrue(calls[1].startswith("--build build "), calls[1])
        self.assertTrue(calls[1].endswith("--target vemora-store"), calls[1])
        self.assertEqual(self.read("program.log"), "answered\n")

    def test_a_bad_option_is_a_usage_error(self):
        for args in (["--port"], ["--port", "abc"], ["--port", "0"], ["--port", "65536"], ["--verbose"]):
            with self.subTest(args=args):
                result = self.run_script(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn("usage: tools/run.sh [--port N] [--keep]", result.stderr)
                self.assertIsNone(self.read("bootstrap.log"))

    def test_a_server_it_did_not_start_is_reported_before_the_build(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", self.port))
            taken.listen()
            result = self.run_script("--port", str(self.port))
        self.assertEqual(result.returncode, 1)
        self.assertIn("already answers on 127.0.0.1:%d" % self.port, result.stderr)
        self.assertIn("ss -ltnp 'sport = :%d'" % self.port, result.stderr)
        self.assertIn("tools/run.sh --port N", result.stderr)
        self.assertIsNone(self.read("bootstrap.log"))
        self.assertIsNone(self.read("cmake.log"))

    def test_a_catalogue_started_by_serve_sh_is_reported_with_how_to_stop_it(self):
        self.serve("start")
        self.addCleanup(self.serve, "stop")
        result = self.run_script("--port", str(self.port))
        self.assertEqual(result.returncode, 1)
        self.assertIn("tools/catalogue/serve.sh stop --port %d" % self.port, result.stderr)
        self.assertIsNone(self.read("cmake.log"))

    def test_a_catalogue_that_comes_up_during_the_build_is_refused_too(self):
        self.addCleanup(self.serve, "stop")
        result = self.run_script("--port", str(self.port), START_CATALOGUE_DURING_BUILD="1")
        self.assertEqual(result.returncode, 1)
        self.assertIn("tools/catalogue/serve.sh stop --port %d" % self.port, result.stderr)
        self.assertIsNone(self.read("program.log"))
        # The catalogue that was there is left alone.
        urllib.request.urlopen("http://127.0.0.1:%d/__dev/state" % self.port, timeout=5).read()


if __name__ == "__main__":
    unittest.main()
