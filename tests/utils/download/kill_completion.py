#!/usr/bin/env python3
"""Reliability: a finished download survives SIGKILL at its completion's move.

For each kill point of the move of the finished ".tmp" to its final name
(before its link, between the link and the unlink, after the unlink, each
before the row is written) the probe starts a download in a fresh data
folder and ends itself there by SIGKILL (PROBE_KILL_AT, see
download_probe.cpp). The next run (start-up's reset, then a resume) must
finish the row from the file on disk: status 3, the final name without a
number, the catalogue's MD5, no other file in the download folder and no
second request for the file.

  kill_completion.py PROBE SOURCE_DIR
"""

import hashlib
import json
import os
import signal
import sqlite3
import subprocess
import sys
import tempfile
import urllib.request

APP_ID = 1001
KILL_POINTS = ("before_link", "after_link", "after_unlink")


def get(base, path):
    return json.load(urllib.request.urlopen(base + path, timeout=60))


def md5_of(path):
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest()


def downloads_asked(base):
    return len(get(base, "/__dev/requests?path_prefix=/download/"))


def one_point(probe, base, record, point):
    home = tempfile.mkdtemp(prefix="vemora-kill-at-")
    try:
        downloads = os.path.join(home, "Downloads")
        os.makedirs(downloads)
        env = dict(os.environ, XDG_DATA_HOME=home, PROBE_DOWNLOADS=downloads)
        subprocess.run([probe, "init", base, "0", str(APP_ID)], env=env, check=True, stdout=subprocess.DEVNULL)
        killed = subprocess.run([probe, "fresh", base, str(APP_ID)], env=dict(env, PROBE_KILL_AT=point),
                                stdout=subprocess.DEVNULL, timeout=120)
        if killed.returncode != -signal.SIGKILL:
            return "the probe was not killed at %s (exit %d)" % (point, killed.returncode)
        store = os.path.join(home, "Talvik", "VemoraStore", "Store.dat")
        (partial,) = sqlite3.connect(store).execute("SELECT local_path FROM download WHERE app_id = ?",
                                                    (APP_ID,)).fetchone()
        final = partial[:-len(".tmp")]
        left = sorted(os.listdir(downloads))
        asked = downloads_asked(base)
        resumed = subprocess.run([probe, "resume", base, str(APP_ID)], env=env, stdout=subprocess.DEVNULL, timeout=120)
        status, path = sqlite3.connect(store).execute(
            "SELECT status, local_path FROM download WHERE app_id = ? ", (APP_ID,)).fetchone()
        problems = []
        if resumed.returncode != 0:
            problems.append("resume ended with %d" % resumed.returncode)
        if status != 3 or path != final:
            problems.append("row %d %s, not 3 %s" % (status, path, final))
        if os.path.exists(path) and md5_of(path) != record["md5"]:
            problems.append("md5 differs")
        if sorted(os.listdir(downloads)) != [os.path.basename(final)]:
            problems.append("download folder holds %s" % sorted(os.listdir(downloads)))
        if downloads_asked(base) != asked:
            problems.append("the file was fetched again")
        print("%s: left %s -> %s" % (point, left, "; ".join(problems) or "finished from its file"), flush=True)
        return "; ".join(problems)
    finally:
        subprocess.run(["rm", "-rf", home])


def main():
    probe, source_dir = sys.argv[1], sys.argv[2]
    server = subprocess.Popen([sys.executable, os.path.join(source_dir, "tools/catalogue/server.py"), "--port", "0"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        base = "http://" + server.stdout.readline().split()[1]
        record = get(base, "/api/v1/apps/%d" % APP_ID)["data"]
        failures = [point for point in KILL_POINTS if one_point(probe, base, record, point)]
        print("kill_completion: %d of %d kill points failed" % (len(failures), len(KILL_POINTS)))
        return 1 if failures else 0
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
