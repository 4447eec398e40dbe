"""Fault modes of the development catalogue server.

A test switches a fault on for the requests whose path starts with a prefix
(or equals a path) and, optionally, for the next N of them; the first
matching fault that still has requests left is applied to one answer and
its count goes down by one. Faults live until they are used up, cleared, or
the server is reset. The table is shared by the request threads, so every
access goes through its lock.

How each mode changes an answer is in `transform`; the delivery modes
(slow_body, drop_mid_body, endless_body) only change how the bytes are sent,
which the request handler does with `delivery`, and the installer modes
(ignore_range, wrong_range, replaced_file, short_body) change which file and
range an installer request is answered with, which the handler asks
`installer_file` for.
"""

import copy
import email.utils
import hashlib
import json
import threading

MODES = ("malformed_json", "missing_field", "code_not_0", "bad_utf8", "html_404", "html_502",
         "raw_body", "slow_body", "drop_mid_body", "ignore_range", "wrong_range", "replaced_file", "short_body",
         "endless_body")

# The Last-Modified of publication N of a replaced file is this time + N s.
PUBLISHED_AT = 1700000000
# What an endless body sends at most, so a client that never stops reading
# cannot keep the server writing forever.
ENDLESS_LIMIT = 1 << 30

HTML_404 = ("<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>\n"
            "<body><center><h1>404 Not Found</h1></center><hr><center>nginx</center></body></html>\n")
HTML_502 = ("<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n"
            "<center><h1>502 Bad Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n")


class FaultError(ValueError):
    pass


def _int_option(spec, name, default, minimum):
    value = spec.get(name, default)
    if not isinstance(value, int) or isinstance(value, bool) or value < minimum:
        raise FaultError("%s must be an integer >= %d" % (name, minimum))
    return value


def validate(spec):
    """A clean copy of one fault description, or FaultError."""
    if not isinstance(spec, dict):
        raise FaultError("the fault must be a JSON object")
    mode = spec.get("mode")
    if mode not in MODES:
        raise FaultError("mode must be one of: off, " + ", ".join(MODES))
    fault = {"mode": mode}
    if "path" in spec:
        if not isinstance(spec["path"], str):
            raise FaultError("path must be a string")
        fault["path"] = spec["path"]
    else:
        prefix = spec.get("path_prefix", "/")
        if not isinstance(prefix, str):
            raise FaultError("path_prefix must be a string")
        fault["path_prefix"] = prefix
    count = spec.get("count")
    fault["count"] = None if count is None else _int_option(spec, "count", 1, 1)
    if mode == "missing_field":
        field = spec.get("field", "message")
        if not isinstance(field, str) or not field:
            raise FaultError("field must be a non-empty dotted path")
        fault["field"] = field
    elif mode == "code_not_0":
        fault["code"] = _int_option(spec, "code", 1, -2**63)
        if fault["code"] == 0:
            raise FaultError("code must not be 0")
        message = spec.get("message", "服务繁忙，请稍后再试")
        if not isinstance(message, str):
            raise FaultError("message must be a string")
        fault["message"] = message
        fault["null_data"] = bool(spec.get("null_data", False))
    elif mode == "raw_body":
        fault["status"] = _int_option(spec, "status", 200, 100)
        if not isinstance(spec.get("body", ""), str):
            raise FaultError("body must be a string")
        fault["body"] = spec.get("body", "")
    elif mode == "slow_body":
        fault["chunk"] = _int_option(spec, "chunk", 16, 1)
        fault["interval_ms"] = _int_option(spec, "interval_ms", 100, 0)
        fault["head_delay_ms"] = _int_option(spec, "head_delay_ms", 0, 0)
    elif mode == "drop_mid_body":
        if spec.get("after_bytes") is not None:
            fault["after_bytes"] = _int_option(spec, "after_bytes", 0, 0)
    elif mode == "wrong_range":
        fault["first"] = _int_option(spec, "first", 0, 0)
    elif mode == "replaced_file":
        validator = spec.get("validator", "etag")
        if validator not in ("etag", "last_modified"):
            raise FaultError("validator must be etag or last_modified")
        fault["validator"] = validator
        fault["honour_if_range"] = bool(spec.get("honour_if_range", True))
    elif mode == "short_body":
        if spec.get("length") is not None:
            fault["length"] = _int_option(spec, "length", 0, 0)
    elif mode == "endless_body":
        fault["announce"] = bool(spec.get("announce", False))
        fault["max_bytes"] = _int_option(spec, "max_bytes", ENDLESS_LIMIT, 1)
    return fault


class FaultTable:
    def __init__(self):
        self._lock = threading.Lock()
        self._faults = []
        self._next_id = 1

    def add(self, spec):
        fault = validate(spec)
        with self._lock:
            fault["id"] = self._next_id
            fault["served"] = 0
            self._next_id += 1
            self._faults.append(fault)
            return dict(fault)

    def clear(self):
        with self._lock:
            self._faults = []

    def listing(self):
        with self._lock:
            return [dict(f) for f in self._faults]

    def take(self, path):
        """The fault to apply to a request for `path` (path only, no query), if any."""
        with self._lock:
            for fault in self._faults:
                if not _matches(fault, path):
                    continue
                fault["served"] += 1
                taken = dict(fault)
                if fault["count"] is not None:
                    fault["count"] -= 1
                    if fault["count"] == 0:
                        self._faults.remove(fault)
                return taken
        return None


def _matches(fault, path):
    if "path" in fault:
        return path == fault["path"]
    return path.startswith(fault["path_prefix"])


def _drop_field(node, parts):
    if not parts or node is None:
        return
    head, rest = parts[0], parts[1:]
    if isinstance(node, list):
        if head == "*":
            indices = list(range(len(node)))
        elif head.isdigit() and int(head) < len(node):
            indices = [int(head)]
        else:
            return
        for i in reversed(indices):
            if rest:
                _drop_field(node[i], rest)
            else:
                del node[i]
        return
    if isinstance(node, dict):
        keys = list(node) if head == "*" else [head]
        for key in keys:
            if key not in node:
                continue
            if rest:
                _drop_field(node[key], rest)
            else:
                del node[key]


def json_body(envelope):
    return json.dumps(envelope, ensure_ascii=False, separators=(",", ":")).encode()


def publication(data, number):
    """Publication `number` of an installer: as long as `data`, other bytes.
    The padding comment an installer ends with (from its last "\\n#") is
    drawn with a letter of the number in place of its dashes, so the script
    still runs and the publications differ from the padding's first byte to
    its last."""
    start = data.rfind(b"\n#") + 1
    letter = bytes([ord("A") + (number - 1) % 26])
    return data[:start] + data[start:].replace(b"-", letter)


def installer_file(fault, data, md5, range_header, if_range):
    """What an installer request is answered from under an installer mode:
    (data, validator headers, range header, if_range)."""
    validators = [("ETag", '"%s"' % md5)]
    mode = fault["mode"] if fault else None
    if mode in ("ignore_range", "endless_body"):
        range_header = None
    elif mode == "wrong_range":
        range_header, if_range = "bytes=%d-" % fault["first"], None
    elif mode == "replaced_file" and isinstance(data, bytes):
        data = publication(data, fault["served"])
        if fault["validator"] == "etag":
            validators = [("ETag", '"%s"' % hashlib.md5(data).hexdigest())]
        else:
            validators = [("Last-Modified", email.utils.formatdate(PUBLISHED_AT + fault["served"], usegmt=True))]
        if not fault["honour_if_range"]:
            if_range = None
    elif mode == "short_body":
        data = data[:fault.get("length", len(data) // 2)]
    return data, validators, range_header, if_range


def transform(fault, status, headers, body, envelope):
    """The (status, headers, body) that a content fault turns an answer into."""
    mode = fault["mode"]
    if mode in ("ignore_range", "wrong_range", "replaced_file", "short_body", "endless_body"):
        return status, headers, body
    if mode == "malformed_json":
        return status, headers, body[:len(body) // 2] if len(body) > 1 else b"{"
    if mode == "html_404":
        return 404, [("Content-Type", "text/html")], HTML_404.encode()
    if mode == "html_502":
        return 502, [("Content-Type", "text/html")], HTML_502.encode()
    if mode == "raw_body":
        return fault["status"], [("Content-Type", "application/json; charset=utf-8")], fault["body"].encode()
    if envelope is None:
        return status, headers, body
    if mode == "bad_utf8":
        return status, headers, body.replace(b'"message":"', b'"message":"\xff', 1)
    changed = copy.deepcopy(envelope)
    if mode == "missing_field":
        _drop_field(changed, fault["field"].split("."))
    elif mode == "code_not_0":
        changed["code"] = fault["code"]
        changed["message"] = fault["message"]
        if fault["null_data"]:
            changed["data"] = None
    else:
        return status, headers, body
    return status, headers, json_body(changed)


def delivery(fault, body_length):
    """How the body is sent: ("whole",), ("slow", chunk, interval_s, head_delay_s), ("drop", after)
    or ("endless", announce, max_bytes)."""
    if fault is None:
        return ("whole",)
    if fault["mode"] == "slow_body":
        return ("slow", fault["chunk"], fault["interval_ms"] / 1000.0, fault["head_delay_ms"] / 1000.0)
    if fault["mode"] == "drop_mid_body":
        after = fault.get("after_bytes", body_length // 2)
        return ("drop", min(after, max(body_length - 1, 0)))
    if fault["mode"] == "endless_body":
        return ("endless", fault["announce"], fault["max_bytes"])
    return ("whole",)
