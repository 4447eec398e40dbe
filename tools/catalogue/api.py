"""Catalogue endpoints of the development server.

`route(catalogue, method, path, query, body)` answers one request as an
`Answer`: an HTTP status, headers, the body bytes and, for JSON answers,
the envelope object the body was written from (the fault modes rewrite it).
Every JSON answer is the envelope {"code", "message", "data"}; a failure has
a non-zero code and a `data` of the payload's own shape, so the program's
reader gets as far as the code and reports the message.
"""

import json
import re
from urllib.parse import parse_qs, unquote

from seed import COMPONENTS, FAILING_COMPONENTS, page_slice


class Answer:
    def __init__(self, status, headers, body, envelope=None):
        self.status = status
        self.headers = headers
        self.body = body
        self.envelope = envelope


class ApiError(Exception):
    def __init__(self, code, message, data):
        super().__init__(message)
        self.code = code
        self.message = message
        self.data = data


def envelope_answer(data, code=0, message="success", status=200):
    envelope = {"code": code, "message": message, "data": data}
    body = json.dumps(envelope, ensure_ascii=False, separators=(",", ":")).encode()
    return Answer(status, [("Content-Type", "application/json; charset=utf-8")], body, envelope)


def plain_answer(status, text, content_type="text/plain; charset=utf-8"):
    return Answer(status, [("Content-Type", content_type)], text.encode())


def default_record(catalogue):
    """A record with all 42 keys, texts empty, numbers 0, free values null."""
    sample = catalogue.apps[0]
    return {k: (0 if isinstance(v, int) else "" if isinstance(v, str) else None) for k, v in sample.items()}


def query_values(raw_query):
    """First value of each query name: a keyword that smuggles in "&size=" loses to nothing."""
    values = {}
    for name, found in parse_qs(raw_query, keep_blank_values=True).items():
        values[name] = found[0]
    return values


def int_param(query, name, default, empty):
    text = query.get(name)
    if text is None:
        return default
    try:
        return int(text.strip())
    except ValueError:
        raise ApiError(400, "参数错误：%s" % name, empty)


def paging(query, empty, size_default=10):
    page = int_param(query, "page", 1, empty)
    size = max(0, min(int_param(query, "size", size_default, empty), 100))
    return page, size


# -- JSON endpoints -------------------------------------------------------

def categories(cat, query):
    return cat.categories()


def game_categories(cat, query):
    return cat.game_categories()


def category_apps(cat, query, category):
    empty = {"cate_data": []}
    try:
        cate_id = int(category)
    except ValueError:
        raise ApiError(400, "参数错误：category", empty)
    page, size = paging(query, empty, 24)
    return {"cate_data": page_slice(cat.apps_in_category(cate_id), page, size)}


def page_data(items, page, size):
    return {"data": page_slice(items, page, size), "total": len(items)}


def like(cat, query):
    empty = {"data": [], "total": 0}
    page, size = paging(query, empty, 12)
    items = cat.like(int_param(query, "cate_id", 0, empty), int_param(query, "exclude", 0, empty))
    return page_data(items, page, size)


def more(cat, query):
    page, size = paging(query, {"data": [], "total": 0}, 12)
    return page_data(cat.more(), page, size)


def search(cat, query):
    page, size = paging(query, {"data": [], "total": 0})
    return page_data(cat.search(query.get("q", "")), page, size)


def suggestions(cat, query):
    page, size = paging(query, [], 5)
    return [{"app_id": str(a["app_id"])} for a in page_slice(cat.search(query.get("q", "")), page, size)]


def app_detail(cat, query, app_id):
    try:
        app = cat.by_id.get(int(app_id))
    except ValueError:
        app = None
    if app is None:
        raise ApiError(404, "应用不存在", default_record(cat))
    return app


def component_page(cat, query, code):
    empty = {"components": []}
    if code in FAILING_COMPONENTS:
        raise ApiError(*FAILING_COMPONENTS[code], empty)
    page, size = paging(query, empty)
    component = cat.component(code, page, size)
    return {"components": [component] if component else []}


def latest_versions(cat, query):
    codes = [c for c in query.get("component_codes", "").split(",") if c]
    return {"components": [{"component_code": c, "component_version": cat.component_versions[c]}
                           for c in codes if c in COMPONENTS]}


def _version_key(text):
    return [int(part) for part in re.findall(r"\d+", text)]


def version_check(cat, body):
    """Each installed program whose name holds a catalogue name gets that application's verdict."""
    try:
        items = json.loads(body.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        raise ApiError(400, "请求体不是有效的 JSON", {})
    if not isinstance(items, dict):
        raise ApiError(400, "请求体应为对象", {})
    verdicts = {}
    by_length = sorted(cat.apps, key=lambda a: -len(a["app_name"]))
    for key, item in items.items():
        if not isinstance(item, dict):
            continue
        name = str(item.get("display_name", ""))
        installed = str(item.get("display_version", ""))
        app = next((a for a in by_length if a["app_name"] and a["app_name"] in name), None)
        if app is None:
            continue
        verdicts[key] = {"app_id": app["app_id"], "current_version": installed,
                         "latest_version": app["version_name"],
                         "has_update": _version_key(app["version_name"]) > _version_key(installed)}
    return verdicts


JSON_ROUTES = [
    ("GET", re.compile(r"/api/v1/categories"), categories, []),
    ("GET", re.compile(r"/api/v1/categories/type/game"), game_categories, []),
    ("GET", re.compile(r"/api/v1/categories/apps/([^/]+)"), category_apps, {"cate_data": []}),
    ("GET", re.compile(r"/api/v1/apps/recommendations/like"), like, {"data": [], "total": 0}),
    ("GET", re.compile(r"/api/v1/apps/recommendations/more"), more, {"data": [], "total": 0}),
    ("GET", re.compile(r"/api/v1/search/apps"), search, {"data": [], "total": 0}),
    ("GET", re.compile(r"/api/v1/search/suggestions"), suggestions, []),
    ("GET", re.compile(r"/api/v1/apps/components/version/latest"), latest_versions, {"components": []}),
    ("GET", re.compile(r"/api/v1/apps/component/([^/]+)"), component_page, {"components": []}),
    ("GET", re.compile(r"/api/v1/apps/([^/]+)"), app_detail, None),
]


# -- files -----------------------------------------------------------------

STATIC = re.compile(r"/static/(icon|cate)/(\d+)\.png|/static/(cover|shot)/(\d+)/(\d+)\.png"
                    r"|/static/banner/([A-Za-z0-9]+)/(\d+)\.png")
PRIVACY = re.compile(r"/static/privacy/(\d+)\.html")
DOWNLOAD = re.compile(r"/download/(\d+)/([^/]+)")


def static_file(cat, path):
    match = STATIC.fullmatch(path)
    if match:
        kind, key, n = _picture_key(match)
        if kind in ("icon", "cover", "shot") and int(key) not in cat.by_id:
            return None
        if kind == "cate" and int(key) not in cat.cate_names:
            return None
        if kind == "banner" and key not in COMPONENTS:
            return None
        return Answer(200, [("Content-Type", "image/png")], cat.picture(kind, key, n))
    match = PRIVACY.fullmatch(path)
    if match and int(match.group(1)) in cat.by_id:
        app = cat.by_id[int(match.group(1))]
        page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s 隐私政策</title></head>" \
               "<body><h1>%s 隐私政策</h1><p>%s 仅在提供服务所必需的范围内处理您的信息。</p></body></html>" \
               % (app["app_name"], app["app_name"], app["developer"])
        return plain_answer(200, page, "text/html; charset=utf-8")
    return None


def _picture_key(match):
    if match.group(1):
        return match.group(1), match.group(2), 0
    if match.group(3):
        return match.group(3), match.group(4), int(match.group(5))
    return "banner", match.group(6), int(match.group(7))


def installer(cat, path):
    match = DOWNLOAD.fullmatch(path)
    if not match:
        return None
    app = cat.by_id.get(int(match.group(1)))
    if app is None or app["app_url"].rsplit("/", 1)[-1] != match.group(2):
        return None
    return cat.installers[app["app_id"]], app["md5"]


def route(cat, method, path, raw_query, body):
    """The answer to one catalogue request (everything but /__dev/ and installers)."""
    query = query_values(raw_query)
    if path.startswith("/api/"):
        if method == "POST" and path == "/api/v1/apps/version/check":
            try:
                return envelope_answer(version_check(cat, body))
            except ApiError as e:
                return envelope_answer(e.data, e.code, e.message)
        for verb, pattern, handler, empty in JSON_ROUTES:
            match = pattern.fullmatch(path)
            if not match or verb != method:
                continue
            try:
                return envelope_answer(handler(cat, query, *[unquote(g) for g in match.groups()]))
            except ApiError as e:
                return envelope_answer(e.data, e.code, e.message)
        return envelope_answer(None, 404, "接口不存在: %s" % path, status=404)
    if method in ("GET", "HEAD"):
        answer = static_file(cat, path)
        if answer is not None:
            return answer
    return plain_answer(404, "not found\n")

