#!/usr/bin/env python3
"""Development catalogue server: a seeded stand-in for the real catalogue.

Run:  python3 tools/catalogue/server.py [--port N]
Listens on 127.0.0.1 only, port 18743 by default; --port 0 picks a free
port. The first line on standard output is "listening 127.0.0.1:PORT".
Every request is logged to standard error as "METHOD TARGET STATUS [fault]".
Stop it by its pid (SIGTERM or SIGINT). Python 3 standard library only.

The catalogue (seed.py) is rebuilt from a fixed seed at every start: 11
categories (one of them the game tree), 72 featured applications with Chinese
names and a shelf of 76 more in one sub-category (the long category pages and
the detail page's description cases), every component code the store pages
ask for, pictures drawn as PNG on
demand, and one installer file per application whose `size` and `md5` are in
its record. Record addresses (icon, screenshots, covers, app_url) are
absolute http://127.0.0.1:PORT/... URLs of this server.

Catalogue endpoints (answers are {"code", "message", "data"}, code 0 = ok):
  GET  /api/v1/categories                          [Category] (with children)
  GET  /api/v1/categories/type/game                [Category] of the games
  GET  /api/v1/categories/apps/{id}?size&page      {"cate_data": [record]}; id 0 = all
  GET  /api/v1/apps/recommendations/like?cate_id&page&size&exclude   {"data", "total"}
  GET  /api/v1/apps/recommendations/more?page&size {"data", "total"}
  GET  /api/v1/search/apps?q&page&size             {"data", "total"}; substring match
  GET  /api/v1/search/suggestions?q&page&size      [{"app_id": "1001"}] (ids as text)
  GET  /api/v1/apps/{id}                           the 42-field record; unknown: code 404
  GET  /api/v1/apps/component/{code}?page&size     {"components": [Component]};
                                                   NavAICompanion has only 2 entries and
                                                   NavVideoCelebrityVideo always fails
                                                   (code 503), for the pages' degraded forms
  GET  /api/v1/apps/components/version/latest?component_codes=a,b
                                                   {"components": [{code, version}]}
  POST /api/v1/apps/version/check                  {key: {app_id, current_version,
                                                   latest_version, has_update}} for each
                                                   sent program whose display_name holds
                                                   a catalogue name
  GET  /static/icon/{id}.png, /static/cate/{id}.png, /static/cover/{id}/{n}.png,
       /static/shot/{id}/{n}.png, /static/banner/{code}/{n}.png, /static/privacy/{id}.html
  GET  /download/{id}/{file}.exe                   installer bytes with an ETag; single
                                                   Range requests answer 206 +
                                                   Content-Range, 416 past the end; an
                                                   If-Range of another validator has the
                                                   Range ignored (200, the whole file)
Page numbers below 1 read as 1, sizes are capped at 100, a missing page or
size takes the page's usual value; a query name given twice keeps its first
value. A page past the end has an empty list (the program's list and component
commands then answer "没有数据", the category page an empty array).

Development endpoints (plain JSON, never logged, never faulted):
  GET  /__dev/requests[?path_prefix=P]   request log: [{"seq", "method", "path"
                                          (path and query as sent), "status",
                                          "fault", "range", "if_range" (the
                                          request's), "etag" (the answer's),
                                          "body"}]
  POST /__dev/reset                       clears the log and the faults and rebuilds
                                          the catalogue (undoes touch and bump)
  POST /__dev/fault  {"mode", "path_prefix" | "path", "count", ...}   adds a fault;
                                          {"mode": "off"} (or DELETE /__dev/fault) clears all
  GET  /__dev/faults                      the active faults
  POST /__dev/touch  {"app_id", "set": {...}}   sets updated_at and app_update_time
                                          to now (always later than before) and
                                          overwrites the given record fields
  POST /__dev/bump   {"component_code", "version"?}   raises a component's version
  GET  /__dev/state                       {"base_url", "app_ids", "component_codes"}
  POST /__dev/installer {"app_id", "mode"}  gives the application an installer of
                                          that mode (installers.py), same size, new md5
  POST /__dev/release {"app_id", "version"?, "mode"?}  a new version (last number
                                          + 1 by default): new version_name, app_url,
                                          installer, size and md5; updated_at and
                                          app_update_time set to now
  POST /__dev/large_file {"app_id", "size"}  gives the application a generated
                                          installer of "size" bytes, streamed as it
                                          is sent (never held in memory); its record's
                                          size and md5 follow, and updated_at moves on

Real installers (--installers DIR): an application whose DIR holds a file
named after its download, "app{id}_{version}.exe" or ".msi", is served that
file as its installer at its current version (at start, after a reset and
after a release), its record's app_url, size and md5 following the file;
the others keep their scripts.

Fault modes ("path_prefix" matches the path without the query, default "/";
"path" matches it exactly; "count" N applies to the next N matching requests,
absent = until cleared; the first matching fault wins):
  malformed_json   the body cut in half (status and headers kept)
  missing_field    "field": dotted path into the envelope, "*" for every item,
                   default "message" (e.g. "data.exec_param", "data.components.0.component_data")
  code_not_0       "code" (default 1) and "message" replace the envelope's, data kept
                   ("null_data": true sends data null instead)
  bad_utf8         a byte 0xFF put at the start of the envelope's message text
  html_404         status 404 with an HTML page
  html_502         status 502 with an HTML page
  raw_body         the answer is "body" (text, sent as UTF-8) with "status" (200)
  slow_body        body trickled: "chunk" bytes (16) every "interval_ms" (100),
                   after "head_delay_ms" (0) before the status line
  drop_mid_body    full Content-Length announced, "after_bytes" (half) sent, then
                   the connection is shut
  ignore_range     an installer is answered 200 with the whole file, as if the
                   request carried no Range header
  wrong_range      an installer is answered 206 from byte "first" (0) to its end,
                   whatever the request's Range asked (or without one)
  replaced_file    every installer answer is of another publication of the file:
                   as long, other bytes (its padding drawn with another letter),
                   its own "validator" ("etag", the default: the md5 of its bytes;
                   or "last_modified": one second later each time); with
                   "honour_if_range" false, a Range is answered from the new
                   publication whatever the If-Range named
  short_body       an installer is answered from its first "length" bytes (half)
                   only, with that length announced, as if that were the file
  endless_body     an installer is answered 200 with the whole file (Range
                   ignored), then zero bytes until the client goes or "max_bytes"
                   (1 GiB) are sent, without a length and closing the connection
                   at the end; with "announce" true, the file's length is
                   announced all the same
Content faults on a non-JSON answer (pictures, installers) leave it unchanged,
except malformed_json and the HTML pages; the installer modes leave every
other answer unchanged; the delivery modes (slow_body, drop_mid_body,
endless_body) work on every answer, ranged installer answers included.
"""

import argparse
import hashlib
import json
import os
import re
import signal
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

import api
import faults
import installers
import seed
from large_file import LargeFile
from seed import build_catalogue

DEFAULT_PORT = 18743
HOST = "127.0.0.1"


class RequestLog:
    def __init__(self):
        self._lock = threading.Lock()
        self._entries = []

    def add(self, entry):
        with self._lock:
            entry["seq"] = len(self._entries) + 1
            self._entries.append(entry)

    def clear(self):
        with self._lock:
            self._entries = []

    def listing(self, prefix):
        with self._lock:
            return [dict(e) for e in self._entries if urlsplit(e["path"]).path.startswith(prefix)]


RANGE = re.compile(r"bytes=([0-9]*)-([0-9]*)")


def parse_range(header, length):
    """(start, end) inclusive for one satisfiable byte range, "unsatisfiable", or None to ignore it."""
    match = RANGE.fullmatch((header or "").strip())
    if not match or match.group(1) == match.group(2) == "":
        return None
    first, last = match.groups()
    if first == "":
        suffix = int(last)
        return (max(0, length - suffix), length - 1) if suffix and length else "unsatisfiable"
    start = int(first)
    end = int(last) if last else length - 1
    if last and end < start:
        return None
    if start >= length:
        return "unsatisfiable"
    return start, min(end, length - 1)


def installer_answer(data, validators, range_header, if_range=None):
    """The answer of an installer file. An If-Range that names another
    validator than the file's (ETag or Last-Modified, compared as text)
    has the Range ignored, as RFC 9110 says: the whole file is answered."""
    headers = [("Content-Type", "application/octet-stream"), ("Accept-Ranges", "bytes")] + validators
    wanted = parse_range(range_header, len(data))
    if if_range is not None and if_range.strip() not in [value for _name, value in validators]:
        wanted = None
    if wanted is None:
        return api.Answer(200, headers, data)
    if wanted == "unsatisfiable":
        return api.Answer(416, headers + [("Content-Range", "bytes */%d" % len(data))], b"")
    start, end = wanted
    return api.Answer(206, headers + [("Content-Range", "bytes %d-%d/%d" % (start, end, len(data)))],
                      data[start:end + 1])


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VemoraDevCatalogue/1.0"

    def do_GET(self):
        self.serve("GET")

    def do_HEAD(self):
        self.serve("HEAD")

    def do_POST(self):
        self.serve("POST")

    def do_DELETE(self):
        self.serve("DELETE")

    def log_request(self, code="-", size="-"):
        pass  # every request is logged once in serve(), with its fault

    def log_message(self, fmt, *args):
        sys.stderr.write("catalogue: " + (fmt % args) + "\n")

    # -- request plumbing ---------------------------------------------------

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            parts = []
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    self.rfile.readline()
                    return b"".join(parts)
                parts.append(self.rfile.read(size))
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def serve(self, method):
        target = self.path
        parts = urlsplit(target)
        body = self.read_body()
        if parts.path.startswith("/__dev/"):
            answer = self.server.dev(method, parts.path, parts.query, body)
            self.send(method, answer, None)
            return
        catalogue = self.server.catalogue
        fault = self.server.faults.take(parts.path)
        found = api.installer(catalogue, parts.path) if method in ("GET", "HEAD") else None
        if found is not None:
            answer = installer_answer(*faults.installer_file(fault, found[0], found[1], self.headers.get("Range"),
                                                             self.headers.get("If-Range")))
        else:
            answer = api.route(catalogue, method, parts.path, parts.query, body)
        if fault is not None:
            status, headers, payload = faults.transform(fault, answer.status, answer.headers,
                                                        answer.body, answer.envelope)
            answer = api.Answer(status, headers, payload)
        sys.stderr.write("%s %s %d%s\n" % (method, target, answer.status,
                                           " [fault %s]" % fault["mode"] if fault else ""))
        self.server.log.add({"method": method, "path": target, "status": answer.status,
                             "fault": fault["mode"] if fault else None,
                             "range": self.headers.get("Range"), "if_range": self.headers.get("If-Range"),
                             "etag": dict(answer.headers).get("ETag"),
                             "body": body.decode("utf-8", "replace") if method == "POST" else None})
        self.send(method, answer, fault)

    def send(self, method, answer, fault):
        how = faults.delivery(fault, len(answer.body))
        try:
            if how[0] == "slow" and how[3] > 0:
                time.sleep(how[3])
            self.send_response(answer.status)
            for name, value in answer.headers:
                self.send_header(name, value)
            if how[0] != "endless" or how[1]:
                self.send_header("Content-Length", str(len(answer.body)))
            if how[0] == "endless":
                self.send_header("Connection", "close")
                self.close_connection = True
            self.end_headers()
            if method == "HEAD":
                return
            if how[0] == "whole":
                self.write_body(answer.body)
            elif how[0] == "slow":
                self.trickle(answer.body, how[1], how[2])
            elif how[0] == "endless":
                self.write_endlessly(answer.body, how[2])
            else:
                self.write_body(answer.body[:how[1]])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def write_body(self, body):
        if isinstance(body, LargeFile):
            for part in body.chunks():
                self.wfile.write(part)
        else:
            self.wfile.write(body)

    def write_endlessly(self, body, limit):
        """The body, then zero bytes until the client goes or `limit` bytes are sent."""
        self.write_body(body)
        sent = len(body)
        filler = bytes(65536)
        while sent < limit:
            self.wfile.write(filler[:limit - sent])
            sent += len(filler)

    def trickle(self, body, chunk, interval):
        for start in range(0, len(body), chunk):
            if start:
                time.sleep(interval)
            self.write_body(body[start:start + chunk])
            self.wfile.flush()


class CatalogueServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port, installer_dir=None):
        super().__init__((HOST, port), Handler)
        self.base_url = "http://%s:%d" % (HOST, self.server_address[1])
        self.installer_dir = installer_dir
        self.catalogue = self._new_catalogue()
        self.faults = faults.FaultTable()
        self.log = RequestLog()
        self._rebuild_lock = threading.Lock()

    # -- development endpoints ----------------------------------------------

    def dev(self, method, path, raw_query, body):
        try:
            data = json.loads(body.decode("utf-8")) if body.strip() else {}
        except (UnicodeDecodeError, ValueError):
            return dev_answer(400, {"error": "the body must be JSON"})
        try:
            return self._dev(method, path, api.query_values(raw_query), data)
        except faults.FaultError as e:
            return dev_answer(400, {"error": str(e)})

    def _dev(self, method, path, query, data):
        if path == "/__dev/requests" and method == "GET":
            return dev_answer(200, self.log.listing(query.get("path_prefix", "/")))
        if path == "/__dev/reset" and method == "POST":
            self.log.clear()
            self.faults.clear()
            with self._rebuild_lock:
                self.catalogue = self._new_catalogue()
            return dev_answer(200, {"ok": True})
        if path == "/__dev/fault" and (method == "DELETE" or (method == "POST" and data.get("mode") == "off")):
            self.faults.clear()
            return dev_answer(200, {"ok": True})
        if path == "/__dev/fault" and method == "POST":
            return dev_answer(200, self.faults.add(data))
        if path == "/__dev/faults" and method == "GET":
            return dev_answer(200, self.faults.listing())
        if path == "/__dev/touch" and method == "POST":
            return self._touch(data)
        if path == "/__dev/bump" and method == "POST":
            return self._bump(data)
        if path == "/__dev/large_file" and method == "POST":
            return self._large_file(data)
        if path == "/__dev/installer" and method == "POST":
            return self._installer(data)
        if path == "/__dev/release" and method == "POST":
            return self._release(data)
        if path == "/__dev/state" and method == "GET":
            cat = self.catalogue
            return dev_answer(200, {"base_url": self.base_url, "app_ids": sorted(cat.by_id),
                                    "component_codes": sorted(cat.component_versions)})
        return dev_answer(404, {"error": "no such development endpoint"})

    def _touch(self, data):
        app = self.catalogue.by_id.get(data.get("app_id"))
        if app is None:
            return dev_answer(404, {"error": "no such app_id"})
        fields = data.get("set") or {}
        unknown = [k for k in fields if k not in app]
        if unknown:
            return dev_answer(400, {"error": "not record fields: " + ", ".join(unknown)})
        app.update(fields)
        now = max(int(time.time() * 1000), app["updated_at"] + 1)
        app["updated_at"] = now
        app["app_update_time"] = now
        return dev_answer(200, app)

    def _large_file(self, data):
        app = self.catalogue.by_id.get(data.get("app_id"))
        if app is None:
            return dev_answer(404, {"error": "no such app_id"})
        size = data.get("size")
        if not isinstance(size, int) or isinstance(size, bool) or size < 1:
            return dev_answer(400, {"error": "size must be a positive integer"})
        large = LargeFile(app["app_id"], size)
        self.catalogue.installers[app["app_id"]] = large
        app["size"] = size
        app["md5"] = large.md5()
        app["updated_at"] = max(int(time.time() * 1000), app["updated_at"] + 1)
        return dev_answer(200, app)

    def _installer(self, data):
        app = self.catalogue.by_id.get(data.get("app_id"))
        if app is None:
            return dev_answer(404, {"error": "no such app_id"})
        mode = data.get("mode")
        if mode not in installers.MODES:
            return dev_answer(400, {"error": "mode must be one of " + ", ".join(installers.MODES)})
        self._install_script(app, mode, app["size"])
        return dev_answer(200, app)

    def _release(self, data):
        app = self.catalogue.by_id.get(data.get("app_id"))
        if app is None:
            return dev_answer(404, {"error": "no such app_id"})
        parts = app["version_name"].split(".")
        parts[-1] = str(int(parts[-1]) + 1) if parts[-1].isdigit() else parts[-1] + "1"
        version = data.get("version", ".".join(parts))
        if not isinstance(version, str) or not version or "/" in version:
            return dev_answer(400, {"error": "version must be a text without '/'"})
        app["version_name"] = version
        app["version_code"] = str(int(app["version_code"]) + 1) if app["version_code"].isdigit() else "1"
        slug = installers.slug_of(app["app_id"])
        app["app_url"] = self.base_url + "/download/%d/%s_%s.exe" % (app["app_id"], slug, version)
        self._install_script(app, data.get("mode", "plain"), app["size"] + 1024)
        self._use_installer_file(app)
        now = max(int(time.time() * 1000), app["updated_at"] + 1)
        app["updated_at"] = now
        app["app_update_time"] = now
        return dev_answer(200, app)

    def _new_catalogue(self):
        catalogue = build_catalogue(self.base_url)
        for app in catalogue.apps:
            self._use_installer_file(app, catalogue)
        return catalogue

    def _use_installer_file(self, app, catalogue=None):
        """The file of --installers for the app's current version, if any."""
        if not self.installer_dir:
            return
        catalogue = catalogue or self.catalogue
        slug = installers.slug_of(app["app_id"])
        for ext in (".exe", ".msi"):
            name = "%s_%s%s" % (slug, app["version_name"], ext)
            path = os.path.join(self.installer_dir, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    data = f.read()
                catalogue.installers[app["app_id"]] = data
                app["app_url"] = self.base_url + "/download/%d/%s" % (app["app_id"], name)
                app["size"] = len(data)
                app["md5"] = hashlib.md5(data).hexdigest()
                return

    def _install_script(self, app, mode, size):
        index = app["app_id"] - seed.FIRST_APP_ID
        data = installers.script(app["app_id"], index, app["app_name"], app["version_name"], app["developer"], size,
                                 mode)
        self.catalogue.installers[app["app_id"]] = data
        app["size"] = len(data)
        app["md5"] = hashlib.md5(data).hexdigest()

    def _bump(self, data):
        code = data.get("component_code")
        versions = self.catalogue.component_versions
        if code not in versions:
            return dev_answer(404, {"error": "no such component_code"})
        version = data.get("version", versions[code] + 1)
        if not isinstance(version, int) or isinstance(version, bool):
            return dev_answer(400, {"error": "version must be an integer"})
        versions[code] = version
        return dev_answer(200, {"component_code": code, "component_version": version})


def dev_answer(status, value):
    body = json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode()
    return api.Answer(status, [("Content-Type", "application/json; charset=utf-8")], body)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Development catalogue server (127.0.0.1 only).")
    parser.add_argument("--port", type=int, default=DEFAULT_PORT, help="0 picks a free port")
    parser.add_argument("--installers", metavar="DIR", help="real installers to serve (app{id}_{version}.exe or .msi)")
    args = parser.parse_args(argv)
    if args.installers and not os.path.isdir(args.installers):
        sys.stderr.write("catalogue: --installers %s is not a folder\n" % args.installers)
        return 2
    try:
        server = CatalogueServer(args.port, args.installers)
    except OSError as e:
        sys.stderr.write("catalogue: cannot listen on %s:%d: %s\n" % (HOST, args.port, e.strerror))
        return 1
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    sys.stdout.write("listening %s:%d\n" % (HOST, server.server_address[1]))
    sys.stdout.flush()
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
