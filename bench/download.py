#!/usr/bin/env python3
"""Download benchmark on loopback against the development catalogue.

Figures (medians of N interleaved runs, default 5):
  1. One 1 GiB download, unlimited, to a verified file (the program's
     download path through tests' download_probe: smart start, streamed
     transfer hashed while written, rename) beside `curl -o` followed by
     `md5sum` of the same file. Target: at most 1.1x curl's time.
  2. CPU seconds per GiB of the same runs, ours against curl + md5sum.
  3. With a limit of 2048 KiB/s: one download, then three started together;
     the bytes written from second 2 to second 17 (15 s) over the limit.
     Target: within 5 %.
Prints the figures and the ratios; it never fails on a miss.

  bench/download.py [--probe build/tests/utils/download/download_probe] [--runs 5] [--size BYTES]
The catalogue is started on a free port, which the probe is given.
"""

import argparse
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
LIMIT_KIB = 2048


def post(base, path, value):
    request = urllib.request.Request(base + path, data=json.dumps(value).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    return json.load(urllib.request.urlopen(request, timeout=300))


def timed(argv, env=None):
    """(wall seconds, CPU seconds of the child and its children)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.monotonic()
    subprocess.run(argv, env=env, check=True, stdout=subprocess.DEVNULL)
    wall = time.monotonic() - started
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


class Store:
    """A private data folder and download folder for the probe."""

    def __init__(self, probe, base, kib, app_ids):
        self.home = tempfile.mkdtemp(prefix="vemora-bench-")
        self.downloads = os.path.join(self.home, "Downloads")
        os.makedirs(self.downloads)
        self.env = dict(os.environ, XDG_DATA_HOME=self.home, PROBE_DOWNLOADS=self.downloads)
        self.probe = probe
        subprocess.run([probe, "init", base, str(kib)] + [str(i) for i in app_ids], env=self.env, check=True,
                       stdout=subprocess.DEVNULL)

    def bytes_on_disk(self):
        total = 0
        for name in os.listdir(self.downloads):
            total += os.path.getsize(os.path.join(self.downloads, name))
        return total

    def close(self):
        shutil.rmtree(self.home, ignore_errors=True)


def unlimited(probe, base, url, md5, runs, size):
    ours, curls, ours_cpu, curl_cpu = [], [], [], []
    scratch = tempfile.mkdtemp(prefix="vemora-curl-")
    try:
        for run in range(runs):
            store = Store(probe, base, 0, [1001])
            wall, cpu = timed([probe, "fresh", base, "1001"], env=store.env)
            store.close()
            ours.append(wall)
            ours_cpu.append(cpu)
            target = os.path.join(scratch, "f.exe")
            started = time.monotonic()
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            subprocess.run(["curl", "-s", "-o", target, url], check=True)
            digest = subprocess.run(["md5sum", target], check=True, capture_output=True, text=True).stdout.split()[0]
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            curls.append(time.monotonic() - started)
            curl_cpu.append((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime))
            os.remove(target)
            if digest != md5:
                print("curl's file does not match the md5", file=sys.stderr)
            print("  run %d: ours %.2f s (%.2f CPU s), curl + md5sum %.2f s (%.2f CPU s)"
                  % (run + 1, ours[-1], ours_cpu[-1], curls[-1], curl_cpu[-1]), flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    gib = size / float(1 << 30)
    o, c = statistics.median(ours), statistics.median(curls)
    oc, cc = statistics.median(ours_cpu) / gib, statistics.median(curl_cpu) / gib
    print("%g MiB unlimited, verified: ours %.2f s, curl -o + md5sum %.2f s, ratio %.2fx (target <= 1.10x)"
          % (size / float(1 << 20), o, c, o / c))
    print("CPU per GiB: ours %.2f s, curl + md5sum %.2f s, ratio %.2fx" % (oc, cc, oc / cc))


def limited(probe, base, app_ids, runs):
    limit = LIMIT_KIB * 1024
    for label, ids in (("one download", app_ids[:1]), ("three together", app_ids)):
        ratios = []
        for run in range(runs):
            store = Store(probe, base, LIMIT_KIB, ids)
            proc = subprocess.Popen([probe, "fresh", base] + [str(i) for i in ids], env=store.env,
                                    stdout=subprocess.DEVNULL)
            started = time.monotonic()
            time.sleep(2)
            first = store.bytes_on_disk()
            mark = time.monotonic()
            time.sleep(15)
            last = store.bytes_on_disk()
            seconds = time.monotonic() - mark
            proc.kill()
            proc.wait()
            store.close()
            ratios.append((last - first) / seconds / limit)
            print("  %s run %d: %.0f B/s over %.1f s after %.1f s" % (label, run + 1, (last - first) / seconds,
                                                                    seconds, mark - started), flush=True)
        ratio = statistics.median(ratios)
        print("limit 2048 KiB/s, %s: total %.3fx the limit (%+.1f %%, target within 5 %%)"
              % (label, ratio, (ratio - 1) * 100))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", default=os.path.join(ROOT, "build/tests/utils/download/download_probe"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--size", type=int, default=1 << 30)
    parser.add_argument("--skip-limited", action="store_true")
    args = parser.parse_args()
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools/catalogue/server.py"), "--port", "0"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        base = "http://" + server.stdout.readline().split()[1]
        record = post(base, "/__dev/large_file", {"app_id": 1001, "size": args.size})
        for app_id in (1002, 1003):
            post(base, "/__dev/large_file", {"app_id": app_id, "size": 256 << 20})
        unlimited(args.probe, base, record["app_url"], record["md5"], args.runs, args.size)
        if not args.skip_limited:
            limited(args.probe, base, [1001, 1002, 1003], args.runs)
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
