"""Tests of the development catalogue server, run against a live server on a free port."""

import hashlib
import http.client
import json
import os
import subprocess
import sys
import unittest
from urllib.parse import quote

SERVER = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "catalogue", "server.py")

RECORD_KEYS = [
    ("app_id", int), ("app_type", int), ("pkg_name", str), ("app_name", str), ("version_name", str),
    ("version_code", str), ("video_url", str), ("app_url", str), ("icon", str), ("size", int),
    ("cate_id", int), ("cate_name", str), ("parent_cate_id", int), ("developer", str),
    ("icp_number", str), ("privacy_agreement", str), ("ext_info", object), ("permissions", str),
    ("md5", str), ("description", str), ("changelog", str), ("status", int), ("editor_intro", str),
    ("editor_score", str), ("average_rating", str), ("rating_count", int), ("download_count", int),
    ("booking_count", int), ("app_publish_time", int), ("app_update_time", int), ("is_booking", int),
    ("suitable_age", int), ("tag_ids", str), ("operator", str), ("supported_os", str),
    ("language", str), ("created_at", int), ("updated_at", int), ("snapshots", object),
    ("tags", object), ("filename", str), ("exec_param", str),
]

# Every component code the store pages ask for, with the page size they use.
PAGE_COMPONENTS = [
    ("HomeSearchBarInput", 10), ("HomeSearchBarHot", 6), ("HomeSearchBarRecommend", 6),
    ("HomeHotRecommendBanner", 3), ("HomeHotRecommendBannerRight", 3), ("NavRecommendBaoKuan", 16),
    ("HomeDownloadRankingGroup1", 10), ("HomeDownloadRankingGroup2", 10),
    ("HomeDownloadRankingGroup3", 10), ("HomeFunplay", 8), ("HomeFunplayRecommend", 5),
    ("HomeAI", 8), ("HomeAIRecommend", 3), ("NavRecommendWatchDrama", 8),
    ("NavRecommendOfficeSuite", 3), ("NavRecommendSystemTools", 8), ("NavRecommendVideoMaster", 8),
    ("NavRecommendEduReading", 3), ("NavRecommendBrowserSet", 8), ("AIBanner", 6),
    ("NavAIHelper", 8), ("NavAIOneClickAI", 2), ("NavAIWorkSaver", 8), ("NavAICollection", 8),
    ("NavAICompanion", 3), ("NavAIBoost", 8), ("GameBanner", 4), ("NavGameHotGamesTab", 12),
    ("NavGameGameTab", 12), ("NavGameOnlineGameTab", 12), ("NavGameMobilePC", 12),
    ("NavGameMustPlay", 2), ("NavGameWeeklyHot", 8), ("NavGameClassicGames", 8),
    ("NavGameNewGames", 3), ("NavGameVendorSpecial", 8), ("NavGamePlayerRecommend", 3),
    ("MediaBanner", 5), ("NavVideoVideoMusic", 8), ("NavVideoUnlockVision", 3),
    ("NavVideoTreasureApp", 8), ("NavVideoFamilyWatch", 8), ("NavVideoMusicMV", 2),
    ("NavVideoCelebrityVideo", 8), ("OfficeBanner", 5), ("NavOfficeWorkProductivity", 8),
    ("NavOfficeOfficeBoost", 3), ("NavOfficeOfficeTools", 8), ("NavOfficeNewEmployeeHelper", 8),
    ("NavOfficeBoostTools", 2), ("NavOfficeOfficeSecrets", 12),
]
BANNER_CODES = {"HomeHotRecommendBanner", "HomeHotRecommendBannerRight"}
# Shown in a degraded form on purpose: fewer entries than asked, or a failure.
SHORT_COMPONENTS = {"NavAICompanion": 2}
FAILING_COMPONENTS = {"NavVideoCelebrityVideo"}

server = None
port = None


def setUpModule():
    global server, port
    server = subprocess.Popen([sys.executable, SERVER, "--port", "0"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
    first = server.stdout.readline().strip()
    if not first.startswith("listening 127.0.0.1:"):
        server.kill()
        raise RuntimeError("server did not start: %r" % first)
    port = int(first.rsplit(":", 1)[1])


def tearDownModule():
    server.terminate()
    server.wait(timeout=10)


def request(method, path, body=None, headers=None):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        data = body if isinstance(body, (bytes, type(None))) else json.dumps(body).encode()
        conn.request(method, path, body=data, headers=headers or {})
        answer = conn.getresponse()
        return answer.status, dict(answer.getheaders()), answer.read()
    finally:
        conn.close()


def envelope(path):
    status, _headers, body = request("GET", path)
    return status, json.loads(body)


def dev(method, path, body=None):
    status, _headers, payload = request(method, "/__dev/" + path, body)
    return status, json.loads(payload)


class CatalogueServerTest(unittest.TestCase):
    def setUp(self):
        dev("POST", "reset")

    def base(self):
        return "http://127.0.0.1:%d/" % port

    def ok_data(self, path):
        status, env = envelope(path)
        self.assertEqual(status, 200, path)
        self.assertEqual(list(env), ["code", "message", "data"], path)
        self.assertEqual(env["code"], 0, path)
        self.assertIsInstance(env["message"], str)
        return env["data"]

    def check_record(self, record):
        self.assertEqual([k for k, _ in RECORD_KEYS], list(record))
        for key, kind in RECORD_KEYS:
            if kind is int:
                self.assertIs(type(record[key]), int, key)
            elif kind is str:
                self.assertIsInstance(record[key], str, key)
        for key in ("icon", "app_url", "privacy_agreement"):
            self.assertTrue(record[key].startswith(self.base()), key)
        for kind, least in (("cover", 2), ("screenshot", 0)):
            urls = [s["snapshot_url"] for s in record["snapshots"][kind]]
            self.assertGreaterEqual(len(urls), least)
            self.assertTrue(all(u.startswith(self.base()) for u in urls))
        self.assertTrue(all(set(t) == {"tag_id", "tag_name"} for t in record["tags"]))

    def test_list_endpoints_answer_their_payload_shapes(self):
        cases = [
            ("/api/v1/categories", lambda d: self.assertTrue(
                any(c["children"] for c in d) and any(c["children"] is None for c in d))),
            ("/api/v1/categories/type/game", lambda d: self.assertTrue(
                d and all(c["cate_type"] == 2 for c in d))),
            ("/api/v1/categories/apps/2?size=24&page=1", lambda d: self.assertTrue(
                d["cate_data"] and all(a["parent_cate_id"] == 2 for a in d["cate_data"]))),
            ("/api/v1/categories/apps/0?size=24&page=2", lambda d: self.assertEqual(len(d["cate_data"]), 24)),
            ("/api/v1/categories/apps/0?size=24&page=9", lambda d: self.assertEqual(d["cate_data"], [])),
            ("/api/v1/apps/recommendations/like?cate_id=101&page=1&size=12&exclude=1001",
             lambda d: self.assertTrue(len(d["data"]) == 12 and d["data"][0]["cate_id"] == 101
                                       and 1001 not in [a["app_id"] for a in d["data"]])),
            ("/api/v1/apps/recommendations/more?page=1&size=12",
             lambda d: self.assertEqual((len(d["data"]), d["total"]), (12, 72))),
            ("/api/v1/apps/recommendations/more?page=-1&size=12", lambda d: self.assertEqual(len(d["data"]), 12)),
            ("/api/v1/apps/recommendations/more?page=99&size=12", lambda d: self.assertEqual(d["data"], [])),
            ("/api/v1/search/apps?q=%s&page=1&size=10" % quote("笔记"), lambda d: self.assertTrue(
                "笔记" in d["data"][0]["app_name"] and d["total"] >= 3)),
            ("/api/v1/search/apps?q=%20&page=1&size=10", lambda d: self.assertEqual(d, {"data": [], "total": 0})),
            ("/api/v1/search/apps?q=" + quote("浏览器"), lambda d: self.assertGreaterEqual(d["total"], 3)),
            ("/api/v1/search/suggestions?q=AI&page=1&size=5", lambda d: self.assertTrue(
                len(d) == 5 and all(isinstance(s["app_id"], str) for s in d))),
            ("/api/v1/apps/components/version/latest?component_codes=HomeAI,NoSuchCode", lambda d: self.assertEqual(
                [c["component_code"] for c in d["components"]], ["HomeAI"])),
        ]
        for path, check in cases:
            with self.subTest(path=path):
                check(self.ok_data(path))

    def test_every_record_has_42_fields_and_its_installer(self):
        _status, state = dev("GET", "state")
        self.assertGreaterEqual(len(state["app_ids"]), 60)
        names = set()
        for app_id in state["app_ids"]:
            record = self.ok_data("/api/v1/apps/%d" % app_id)
            self.check_record(record)
            self.assertEqual(record["app_id"], app_id)
            names.add(record["app_name"])
            status, headers, body = request("GET", record["app_url"][len(self.base()) - 1:])
            self.assertEqual((status, len(body)), (200, record["size"]))
            self.assertEqual(hashlib.md5(body).hexdigest(), record["md5"])
            self.assertGreater(record["size"], 100 * 1024)
        self.assertEqual(len(names), len(state["app_ids"]))
        self.assertTrue(all(any("\u4e00" <= ch <= "\u9fff" for ch in n) for n in names))

    def test_pages_have_long_categories_and_the_detail_page_its_cases(self):
        def pages(category):
            counts = []
            for page in range(1, 10):
                counts.append(len(self.ok_data("/api/v1/categories/apps/%d?size=24&page=%d" % (category, page))["cate_data"]))
                if counts[-1] == 0:
                    return counts
        for category in (0, 4, 401):
            with self.subTest(category=category):
                counts = pages(category)
                self.assertGreater(len([c for c in counts if c]), 3)
                self.assertEqual(counts[:3], [24, 24, 24])
        _status, state = dev("GET", "state")
        records = [self.ok_data("/api/v1/apps/%d" % app_id) for app_id in state["app_ids"]]
        shots = {len(r["snapshots"]["screenshot"]) for r in records}
        self.assertTrue({0, 2, 5} <= shots)
        descriptions = [r["description"] for r in records]
        self.assertIn("好用", descriptions)
        unbroken = [d for d in descriptions if len(d) == 10000]
        self.assertEqual(len(unbroken), 1)
        self.assertFalse(any(ch.isspace() for ch in unbroken[0]))
        self.assertTrue(any(200 <= len(d) <= 240 for d in descriptions))  # three and a half lines

    def test_search_with_and_without_hits(self):
        hits = self.ok_data("/api/v1/search/apps?q=%s&page=1&size=10" % quote("晴空"))
        self.assertEqual((len(hits["data"]), hits["total"]), (10, 10))
        self.assertEqual(self.ok_data("/api/v1/search/apps?q=%s&page=2&size=10" % quote("晴空"))["data"], [])
        self.assertEqual(self.ok_data("/api/v1/search/apps?q=%s&page=1&size=10" % quote("无此应用")),
                         {"data": [], "total": 0})

    def test_unknown_application_and_endpoint_fail_with_a_message(self):
        _status, env = envelope("/api/v1/apps/-5")
        self.assertEqual((env["code"], env["message"]), (404, "应用不存在"))
        self.assertEqual(list(env["data"]), [k for k, _ in RECORD_KEYS])
        status, env = envelope("/api/v1/nothing/here")
        self.assertEqual((status, env["code"], env["data"]), (404, 404, None))
        _status, env = envelope("/api/v1/apps/recommendations/more?page=x&size=12")
        self.assertEqual((env["code"], env["data"]), (400, {"data": [], "total": 0}))

    def test_every_page_component_has_entries(self):
        for code, size in PAGE_COMPONENTS:
            if code in FAILING_COMPONENTS:
                continue
            with self.subTest(code=code):
                data = self.ok_data("/api/v1/apps/component/%s?page=1&size=%d" % (code, size))
                component = data["components"][0]
                self.assertEqual(component["component_code"], code)
                self.assertIsInstance(component["component_version"], int)
                entries = component["component_data"]
                self.assertEqual(len(entries), SHORT_COMPONENTS.get(code, size))
                if code in BANNER_CODES:
                    self.assertTrue(all(set(e) == {"app_id", "image_url", "ad_name", "title", "description"}
                                        for e in entries))
                else:
                    for entry in entries:
                        self.check_record(entry)

    def test_degraded_components_are_short_or_fail(self):
        for code in FAILING_COMPONENTS:
            status, env = envelope("/api/v1/apps/component/%s?page=1&size=8" % code)
            self.assertEqual(status, 200)
            self.assertEqual((env["code"], env["data"]), (503, {"components": []}))
            self.assertTrue(env["message"])
        for code, count in SHORT_COMPONENTS.items():
            data = self.ok_data("/api/v1/apps/component/%s?page=1&size=100" % code)
            self.assertEqual(len(data["components"][0]["component_data"]), count)

    def test_showcase_entries_have_their_full_form(self):
        # The game showcase shows up to five covers per entry, the carousels
        # at least one; the banner carousel needs three banners with pictures.
        data = self.ok_data("/api/v1/apps/component/HomeFunplayRecommend?page=1&size=5")
        covers = [len(e["snapshots"]["cover"]) for e in data["components"][0]["component_data"]]
        self.assertEqual(len(covers), 5)
        self.assertIn(5, covers)
        for code, size in (("AIBanner", 6), ("GameBanner", 4), ("MediaBanner", 5), ("OfficeBanner", 5)):
            entries = self.ok_data("/api/v1/apps/component/%s?page=1&size=%d" % (code, size))["components"][0]
            self.assertEqual(len(entries["component_data"]), size, code)
        banner = self.ok_data("/api/v1/apps/component/HomeHotRecommendBanner?page=1&size=3")
        for entry in banner["components"][0]["component_data"]:
            status, headers, body = request("GET", entry["image_url"][len(self.base()) - 1:])
            self.assertEqual((status, headers["Content-Type"], body[:4]), (200, "image/png", b"\x89PNG"))

    def test_component_paging_ends_with_an_empty_page(self):
        code = "NavRecommendBaoKuan"
        pages = [self.ok_data("/api/v1/apps/component/%s?page=%d&size=10" % (code, p))["components"][0]
                 for p in range(1, 6)]
        counts = [len(p["component_data"]) for p in pages]
        self.assertEqual(counts[-1], 0)
        self.assertGreater(counts[0], 0)
        self.assertEqual(self.ok_data("/api/v1/apps/component/NoSuchCode?page=1&size=10"), {"components": []})

    def test_pictures_are_distinct_png_files(self):
        record = self.ok_data("/api/v1/apps/1001")
        other = self.ok_data("/api/v1/apps/1002")
        cases = [record["icon"], other["icon"], record["snapshots"]["cover"][0]["snapshot_url"],
                 record["snapshots"]["screenshot"][0]["snapshot_url"],
                 self.ok_data("/api/v1/categories")[0]["icon_url"],
                 self.ok_data("/api/v1/apps/component/HomeHotRecommendBanner?page=1&size=3")
                 ["components"][0]["component_data"][0]["image_url"]]
        bodies = []
        for url in cases:
            status, headers, body = request("GET", url[len(self.base()) - 1:])
            self.assertEqual((status, headers["Content-Type"]), (200, "image/png"), url)
            self.assertEqual(body[:8], b"\x89PNG\r\n\x1a\n")
            bodies.append(body)
        self.assertEqual(len(set(bodies)), len(bodies))
        self.assertEqual(request("GET", "/static/icon/9.png")[0], 404)

    def test_range_requests_on_installers(self):
        record = self.ok_data("/api/v1/apps/1003")
        path, size = record["app_url"][len(self.base()) - 1:], record["size"]
        whole = request("GET", path)[2]
        cases = [
            (None, 200, None, whole),
            ("bytes=0-99", 206, "bytes 0-99/%d" % size, whole[:100]),
            ("bytes=1000-", 206, "bytes 1000-%d/%d" % (size - 1, size), whole[1000:]),
            ("bytes=-500", 206, "bytes %d-%d/%d" % (size - 500, size - 1, size), whole[-500:]),
            ("bytes=%d-%d" % (size - 10, size + 50), 206, "bytes %d-%d/%d" % (size - 10, size - 1, size), whole[-10:]),
            ("bytes=%d-" % size, 416, "bytes */%d" % size, b""),
            ("bytes=5-1", 200, None, whole),
            ("bytes=0-1,5-9", 200, None, whole),
            ("items=0-9", 200, None, whole),
        ]
        for header, status, content_range, body in cases:
            with self.subTest(range=header):
                got_status, headers, got = request("GET", path, headers={"Range": header} if header else {})
                self.assertEqual(got_status, status)
                self.assertEqual(headers.get("Content-Range"), content_range)
                self.assertEqual(got, body)
        self.assertEqual(request("GET", path.replace(".exe", ".zip"))[0], 404)

    def test_large_files_are_generated_resumable_and_keep_their_md5(self):
        status, record = dev("POST", "large_file", {"app_id": 1004, "size": (3 << 20) + 17})
        self.assertEqual(status, 200)
        self.assertEqual(record["size"], (3 << 20) + 17)
        self.assertEqual(self.ok_data("/api/v1/apps/1004")["md5"], record["md5"])
        path = record["app_url"][len(self.base()) - 1:]
        whole = request("GET", path)[2]
        self.assertEqual(len(whole), record["size"])
        self.assertEqual(hashlib.md5(whole).hexdigest(), record["md5"])
        self.assertNotEqual(whole[:1 << 20], whole[1 << 20:2 << 20])  # no two blocks alike
        status, headers, rest = request("GET", path, headers={"Range": "bytes=1048570-"})
        self.assertEqual((status, headers.get("Content-Range")),
                         (206, "bytes 1048570-%d/%d" % (len(whole) - 1, len(whole))))
        self.assertEqual(rest, whole[1048570:])
        for bad in ({"app_id": 1004, "size": 0}, {"app_id": 1, "size": 10}):
            self.assertNotEqual(dev("POST", "large_file", bad)[0], 200)
        dev("POST", "reset")

    def test_ignore_range_answers_the_whole_installer(self):
        record = self.ok_data("/api/v1/apps/1005")
        path = record["app_url"][len(self.base()) - 1:]
        whole = request("GET", path)[2]
        dev("POST", "fault", {"mode": "ignore_range", "path_prefix": "/download/", "count": 1})
        self.assertEqual(request("GET", path, headers={"Range": "bytes=100-"})[::2], (200, whole))
        self.assertEqual(request("GET", path, headers={"Range": "bytes=100-"})[0], 206)
        dev("POST", "reset")

    def test_wrong_range_answers_from_its_own_first_byte(self):
        record = self.ok_data("/api/v1/apps/1005")
        path = record["app_url"][len(self.base()) - 1:]
        whole = request("GET", path)[2]
        dev("POST", "fault", {"mode": "wrong_range", "first": 100, "path_prefix": "/download/", "count": 1})
        status, headers, body = request("GET", path, headers={"Range": "bytes=1000-"})
        self.assertEqual((status, headers.get("Content-Range"), body),
                         (206, "bytes 100-%d/%d" % (len(whole) - 1, len(whole)), whole[100:]))
        self.assertEqual(request("GET", path, headers={"Range": "bytes=1000-"})[2], whole[1000:])
        dev("POST", "reset")

    def test_if_range_of_another_validator_answers_the_whole_installer(self):
        record = self.ok_data("/api/v1/apps/1006")
        path = record["app_url"][len(self.base()) - 1:]
        status, headers, whole = request("GET", path)
        etag = headers["ETag"]
        self.assertEqual(etag, '"%s"' % record["md5"])
        for if_range, status, body in [(etag, 206, whole[100:]), ('"other"', 200, whole),
                                       ("Tue, 14 Nov 2023 22:13:20 GMT", 200, whole)]:
            with self.subTest(if_range=if_range):
                got = request("GET", path, headers={"Range": "bytes=100-", "If-Range": if_range})
                self.assertEqual((got[0], got[2]), (status, body))
        self.assertEqual([(e["range"], e["if_range"], e["etag"]) for e in dev("GET", "requests")[1][-2:]],
                         [("bytes=100-", '"other"', etag), ("bytes=100-", "Tue, 14 Nov 2023 22:13:20 GMT", etag)])

    def test_replaced_file_is_another_whole_publication_at_every_answer(self):
        record = self.ok_data("/api/v1/apps/1007")
        path = record["app_url"][len(self.base()) - 1:]
        original = request("GET", path)[2]
        dev("POST", "fault", {"mode": "replaced_file", "path_prefix": "/download/"})
        first = request("GET", path)
        second = request("GET", path, headers={"Range": "bytes=1000-", "If-Range": first[1]["ETag"]})
        self.assertEqual(second[0], 200)  # another publication: the Range is ignored
        publications = [first[2], second[2], original]
        self.assertEqual(len(set(publications)), 3)
        self.assertEqual({len(p) for p in publications}, {len(original)})
        for answer in (first, second):
            self.assertEqual(answer[1]["ETag"], '"%s"' % hashlib.md5(answer[2]).hexdigest())
        # Every byte of the padding differs, so no two pieces of publications make one.
        start = original.rfind(b"\n#") + 2
        self.assertTrue(all(a != b for a, b in zip(first[2][start:-1], second[2][start:-1])))
        self.assertEqual(first[2][:start], original[:start])  # the script itself is the same
        dev("POST", "reset")
        dev("POST", "fault", {"mode": "replaced_file", "path_prefix": "/download/", "honour_if_range": False})
        etag = request("GET", path)[1]["ETag"]
        status, headers, body = request("GET", path, headers={"Range": "bytes=1000-", "If-Range": etag})
        self.assertEqual((status, headers["Content-Range"]), (206, "bytes 1000-%d/%d" % (len(original) - 1,
                                                                                        len(original))))
        self.assertNotEqual(headers["ETag"], etag)
        self.assertNotEqual(body, original[1000:])
        dev("POST", "reset")
        dev("POST", "fault", {"mode": "replaced_file", "path_prefix": "/download/", "validator": "last_modified"})
        dates = [request("GET", path)[1] for _ in range(2)]
        self.assertEqual([h.get("Last-Modified") for h in dates],
                         ["Tue, 14 Nov 2023 22:13:21 GMT", "Tue, 14 Nov 2023 22:13:22 GMT"])
        self.assertNotIn("ETag", dates[0])
        self.assertEqual(dev("POST", "fault", {"mode": "replaced_file", "validator": "md5"})[0], 400)
        dev("POST", "reset")

    def test_short_body_answers_a_shorter_file_as_if_it_were_whole(self):
        record = self.ok_data("/api/v1/apps/1008")
        path = record["app_url"][len(self.base()) - 1:]
        whole = request("GET", path)[2]
        dev("POST", "fault", {"mode": "short_body", "path_prefix": "/download/", "length": 1000, "count": 2})
        status, headers, body = request("GET", path)
        self.assertEqual((status, headers["Content-Length"], body), (200, "1000", whole[:1000]))
        status, headers, body = request("GET", path, headers={"Range": "bytes=600-"})
        self.assertEqual((status, headers["Content-Range"], body), (206, "bytes 600-999/1000", whole[600:1000]))
        dev("POST", "fault", {"mode": "short_body", "path_prefix": "/download/", "count": 1})
        self.assertEqual(request("GET", path)[2], whole[:len(whole) // 2])
        dev("POST", "reset")

    def test_endless_body_goes_on_past_the_file(self):
        record = self.ok_data("/api/v1/apps/1009")
        path = record["app_url"][len(self.base()) - 1:]
        whole = request("GET", path)[2]
        limit = len(whole) + 200000
        dev("POST", "fault", {"mode": "endless_body", "path_prefix": "/download/", "max_bytes": limit, "count": 1})
        status, headers, body = request("GET", path, headers={"Range": "bytes=100-"})
        self.assertEqual(status, 200)
        self.assertNotIn("Content-Length", headers)
        self.assertEqual(len(body), limit)
        self.assertEqual(body[:len(whole)], whole)
        self.assertEqual(body[len(whole):], bytes(limit - len(whole)))
        dev("POST", "fault", {"mode": "endless_body", "path_prefix": "/download/", "announce": True, "count": 1})
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        try:
            conn.request("GET", path)
            answer = conn.getresponse()
            self.assertEqual(answer.getheader("Content-Length"), str(len(whole)))
            self.assertEqual(answer.read(), whole)
        finally:
            conn.close()
        dev("POST", "reset")

    def test_fault_modes(self):
        path = "/api/v1/apps/1001"
        normal = request("GET", path)[2]

        def not_json(status, body):
            self.assertEqual(status, 200)
            self.assertRaises(ValueError, json.loads, body)

        def missing(status, body):
            data = json.loads(body)["data"]
            self.assertNotIn("exec_param", data)
            self.assertIn("md5", data)

        def code(status, body):
            env = json.loads(body)
            self.assertEqual((env["code"], env["message"], env["data"]["app_id"]), (7, "维护中", 1001))

        def html(expected):
            return lambda status, body: self.assertEqual(
                (status, body.lstrip()[:1]), (expected, b"<"))

        cases = [
            ({"mode": "malformed_json"}, not_json),
            ({"mode": "missing_field", "field": "data.exec_param"}, missing),
            ({"mode": "code_not_0", "code": 7, "message": "维护中"}, code),
            ({"mode": "bad_utf8"}, lambda status, body: self.assertEqual(
                json.loads(body.decode("utf-8", "replace"))["message"], "\ufffdsuccess")),
            ({"mode": "code_not_0", "null_data": True}, lambda status, body: self.assertEqual(
                json.loads(body), {"code": 1, "message": "服务繁忙，请稍后再试", "data": None})),
            ({"mode": "raw_body", "status": 500, "body": '[0,"",[]]'},
             lambda status, body: self.assertEqual((status, body), (500, b'[0,"",[]]'))),
            ({"mode": "html_404"}, html(404)),
            ({"mode": "html_502"}, html(502)),
            ({"mode": "slow_body", "chunk": 512, "interval_ms": 1},
             lambda status, body: self.assertEqual((status, body), (200, normal))),
        ]
        for spec, check in cases:
            with self.subTest(mode=spec["mode"]):
                status, added = dev("POST", "fault", dict(spec, path_prefix="/api/v1/apps/", count=1))
                self.assertEqual(status, 200, added)
                got_status, _headers, body = request("GET", path)
                check(got_status, body)
                self.assertEqual(request("GET", path)[2], normal, "count 1 applies once")
                self.assertEqual(dev("GET", "requests")[1][-2]["fault"], spec["mode"])

    def test_dropped_connection_cuts_the_body(self):
        record = self.ok_data("/api/v1/apps/1004")
        path = record["app_url"][len(self.base()) - 1:]
        cases = [("/api/v1/apps/1004", {}), (path, {"after_bytes": 4096}), (path, {"after_bytes": 0})]
        for target, options in cases:
            with self.subTest(target=target, **options):
                dev("POST", "fault", dict(options, mode="drop_mid_body", path=target.split("?")[0], count=1))
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
                conn.request("GET", target, headers={"Range": "bytes=100-"})
                answer = conn.getresponse()
                with self.assertRaises(http.client.IncompleteRead) as caught:
                    answer.read()
                conn.close()
                if "after_bytes" in options:
                    self.assertEqual(len(caught.exception.partial), options["after_bytes"])

    def test_faults_match_their_paths_until_cleared(self):
        dev("POST", "fault", {"mode": "html_502", "path_prefix": "/api/v1/categories"})
        self.assertEqual(request("GET", "/api/v1/apps/1001")[0], 200)
        for _ in range(3):
            self.assertEqual(request("GET", "/api/v1/categories")[0], 502)
        self.assertEqual(len(dev("GET", "faults")[1]), 1)
        dev("POST", "fault", {"mode": "off"})
        self.assertEqual(request("GET", "/api/v1/categories")[0], 200)
        for bad in [{"mode": "nope"}, {"mode": "code_not_0", "code": 0}, {"mode": "slow_body", "chunk": 0},
                    {"mode": "html_404", "count": 0}]:
            with self.subTest(spec=bad):
                self.assertEqual(dev("POST", "fault", bad)[0], 400)

    def test_request_log_records_requests_but_not_its_own(self):
        request("GET", "/api/v1/apps/1001")
        request("GET", "/download/1001/x.exe", headers={"Range": "bytes=5-"})
        request("POST", "/api/v1/apps/version/check", {"k": {"key": "k"}})
        dev("GET", "faults")
        log = dev("GET", "requests")[1]
        self.assertEqual([(e["seq"], e["method"], e["path"], e["status"], e["range"]) for e in log], [
            (1, "GET", "/api/v1/apps/1001", 200, None),
            (2, "GET", "/download/1001/x.exe", 404, "bytes=5-"),
            (3, "POST", "/api/v1/apps/version/check", 200, None),
        ])
        self.assertEqual(json.loads(log[2]["body"]), {"k": {"key": "k"}})
        self.assertEqual(len(dev("GET", "requests?path_prefix=/api/")[1]), 2)
        dev("POST", "reset")
        self.assertEqual(dev("GET", "requests")[1], [])

    def test_version_check_answers_known_programs(self):
        latest = self.ok_data("/api/v1/apps/1017")
        items = {
            "old": ("%s 2" % latest["app_name"], "0.0.1", True),
            "same": (latest["app_name"], latest["version_name"], False),
            "unknown": ("Nothing Known", "1.0", None),
        }
        body = {k: {"key": k, "display_name": n, "display_version": v, "publisher": ""}
                for k, (n, v, _u) in items.items()}
        status, _headers, payload = request("POST", "/api/v1/apps/version/check", body,
                                            {"Content-Type": "application/json"})
        data = json.loads(payload)["data"]
        for key, (_n, version, has_update) in items.items():
            with self.subTest(key=key):
                if has_update is None:
                    self.assertNotIn(key, data)
                    continue
                self.assertEqual(data[key], {"app_id": 1017, "current_version": version,
                                             "latest_version": latest["version_name"], "has_update": has_update})
        _s, _h, payload = request("POST", "/api/v1/apps/version/check", b"{oops")
        self.assertEqual(json.loads(payload)["code"], 400)

    def test_touch_and_bump_change_what_the_caches_compare(self):
        before = self.ok_data("/api/v1/apps/1005")
        status, touched = dev("POST", "touch", {"app_id": 1005, "set": {"description": "新的简介"}})
        self.assertEqual(status, 200)
        after = self.ok_data("/api/v1/apps/1005")
        self.assertGreater(after["updated_at"], before["updated_at"])
        self.assertEqual(after["description"], "新的简介")
        latest = "/api/v1/apps/components/version/latest?component_codes=HomeAI"
        version = self.ok_data(latest)["components"][0]["component_version"]
        dev("POST", "bump", {"component_code": "HomeAI"})
        self.assertEqual(self.ok_data(latest)["components"][0]["component_version"], version + 1)
        dev("POST", "reset")
        self.assertEqual(self.ok_data("/api/v1/apps/1005"), before)

    def test_installers_are_shell_scripts_and_a_release_serves_a_new_one(self):
        record = self.ok_data("/api/v1/apps/1002")
        _s, _h, body = request("GET", record["app_url"][len(self.base()) - 1:])
        self.assertTrue(body.startswith(b"#!/bin/sh\n"))
        self.assertIn(("NAME='%s'" % record["app_name"]).encode(), body)
        status, changed = dev("POST", "installer", {"app_id": 1002, "mode": "cancel"})
        self.assertEqual(status, 200)
        self.assertEqual(changed["size"], record["size"])
        self.assertNotEqual(changed["md5"], record["md5"])
        self.assertEqual(dev("POST", "installer", {"app_id": 1002, "mode": "nonsense"})[0], 400)
        status, released = dev("POST", "release", {"app_id": 1002})
        self.assertEqual(status, 200)
        self.assertNotEqual(released["version_name"], record["version_name"])
        self.assertNotEqual(released["app_url"], record["app_url"])
        self.assertGreater(released["updated_at"], record["updated_at"])
        self.assertEqual(self.ok_data("/api/v1/apps/1002"), released)
        _s, _h, body = request("GET", released["app_url"][len(self.base()) - 1:])
        self.assertEqual((len(body), hashlib.md5(body).hexdigest()), (released["size"], released["md5"]))
        self.assertIn(("mode=plain").encode(), body)
        old = request("GET", record["app_url"][len(self.base()) - 1:])[0]
        self.assertEqual(old, 404)



class InstallerFolderTest(unittest.TestCase):
    """--installers DIR: an app's file for its current version is served as
    its installer, its record following the file; a release looks again."""

    def test_an_apps_file_in_the_folder_is_its_installer_at_its_version(self):
        import tempfile
        version = envelope("/api/v1/apps/1001")[1]["data"]["version_name"]
        with tempfile.TemporaryDirectory() as folder:
            files = {"app1001_%s.exe" % version: b"MZ first", "app1001_99.0.msi": b"MSI package"}
            for name, data in files.items():
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
            other = subprocess.Popen([sys.executable, SERVER, "--port", "0", "--installers", folder],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            try:
                other_port = int(other.stdout.readline().strip().rsplit(":", 1)[1])
                base = "http://127.0.0.1:%d" % other_port

                def get(path, method="GET", body=None):
                    conn = http.client.HTTPConnection("127.0.0.1", other_port, timeout=30)
                    conn.request(method, path, body=json.dumps(body).encode() if body else None)
                    answer = conn.getresponse()
                    return answer.read()

                for name, version_name in (("app1001_%s.exe" % version, version), ("app1001_99.0.msi", "99.0")):
                    if version_name == "99.0":
                        get("/__dev/release", "POST", {"app_id": 1001, "version": "99.0"})
                    record = json.loads(get("/api/v1/apps/1001"))["data"]
                    self.assertEqual(record["app_url"], base + "/download/1001/" + name)
                    self.assertEqual(record["size"], len(files[name]))
                    self.assertEqual(record["md5"], hashlib.md5(files[name]).hexdigest())
                    self.assertEqual(get("/download/1001/" + name), files[name])
                # Apps without a file keep their scripts.
                self.assertTrue(get(json.loads(get("/api/v1/apps/1002"))["data"]["app_url"][len(base):])
                                .startswith(b"#!/bin/sh"))
            finally:
                other.terminate()
                other.wait(timeout=10)
                other.stdout.close()


if __name__ == "__main__":
    unittest.main()
