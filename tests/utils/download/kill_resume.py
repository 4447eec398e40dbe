#!/usr/bin/env python3
"""Reliability: a 200 MiB download survives SIGKILL at ten random moments.

Each round starts the download afresh (download_probe fresh), kills the
process with SIGKILL at a random moment of the transfer, starts it again
(download_probe resume: start-up's reset, then a resume) and lets it end.
Every round must end with status 3, a file whose MD5 is the catalogue's,
and every other row of table `download` exactly as it was.

  kill_resume.py PROBE SOURCE_DIR [--rounds N] [--size BYTES] [--seed S]
"""

import argparse
import hashlib
import json
import os
import random
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.request

APP_ID = 1001
LIMIT_KIB = 80 * 1024  # about 2.5 s for 200 MiB, so a kill lands mid-transfer


def post(base, path, value):
    request = urllib.request.Request(base + path, data=json.dumps(value).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    return json.load(urllib.request.urlopen(request, timeout=120))


def md5_of(path):
    digest = hashlib.md5()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("probe")
    parser.add_argument("source_dir")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--size", type=int, default=200 << 20)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    rng = random.Random(args.seed)
    print("kill_resume: seed %d, %d rounds of %d bytes" % (args.seed, args.rounds, args.size), flush=True)

    home = tempfile.mkdtemp(prefix="vemora-kill-")
    downloads = os.path.join(home, "Downloads")
    os.makedirs(downloads)
    env = dict(os.environ, XDG_DATA_HOME=home, PROBE_DOWNLOADS=downloads)
    server = subprocess.Popen([sys.executable, os.path.join(args.source_dir, "tools/catalogue/server.py"),
                               "--port", "0"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        base = "http://" + server.stdout.readline().split()[1]
        record = post(base, "/__dev/large_file", {"app_id": APP_ID, "size": args.size})
        subprocess.run([args.probe, "init", base, str(LIMIT_KIB), str(APP_ID)], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        store = os.path.join(home, "Talvik", "VemoraStore", "Store.dat")
        with sqlite3.connect(store) as db:
            for app_id, status in ((7, 2), (8, 3), (9, 5)):
                db.execute("INSERT INTO download (app_id, app_name, description, icon, size, version_name, app_url, "
                           "status, error, local_path, install_param, install_status, install_program, need_launch, "
                           "created_at, completed_at, md5, file_size) VALUES (?, ?, '', '', 1, 'v', 'http://x/a.exe', "
                           "?, 'e', ?, '', 0, '', 0, ?, 0, '', 0)",
                           (app_id, "other %d" % app_id, status, os.path.join(downloads, "o%d.exe" % app_id), app_id))
        others = lambda: sqlite3.connect(store).execute(
            "SELECT * FROM download WHERE app_id != ? ORDER BY app_id", (APP_ID,)).fetchall()
        before = others()
        failures = 0
        for round_no in range(1, args.rounds + 1):
            started = subprocess.Popen([args.probe, "fresh", base, str(APP_ID)], env=env, stdout=subprocess.DEVNULL)
            moment = rng.uniform(0.2, 2.2)
            time.sleep(moment)
            if started.poll() is None:
                started.send_signal(signal.SIGKILL)
            started.wait()
            row = sqlite3.connect(store).execute("SELECT local_path FROM download WHERE app_id = ?",
                                                 (APP_ID,)).fetchone()
            partial = os.path.getsize(row[0]) if row and os.path.exists(row[0]) else 0
            # Killed before the start recorded anything (a slow start under
            # the sanitizers): nothing is there to resume, and the round
            # starts again uninterrupted.
            verb = "resume" if row else "fresh"
            resumed = subprocess.run([args.probe, verb, base, str(APP_ID)], env=env, stdout=subprocess.DEVNULL,
                                     timeout=300)
            status, path = sqlite3.connect(store).execute(
                "SELECT status, local_path FROM download WHERE app_id = ?", (APP_ID,)).fetchone()
            ok = resumed.returncode == 0 and status == 3 and md5_of(path) == record["md5"] and others() == before
            failures += not ok
            print("round %d: killed at %.2f s with %d bytes on disk%s -> status %d, %s%s"
                  % (round_no, moment, partial, "" if row else ", before the start was recorded", status,
                     "md5 matches" if ok else "FAILED", "" if others() == before else ", other rows changed"),
                  flush=True)
        print("kill_resume: %d of %d rounds failed" % (failures, args.rounds))
        return 1 if failures else 0
    finally:
        server.terminate()
        server.wait()
        subprocess.run(["rm", "-rf", home])


if __name__ == "__main__":
    sys.exit(main())
