"""A small W3C WebDriver client over the standard library, for the one
driver the end-to-end tests talk to (WebKitWebDriver on loopback)."""

import json
import time
import urllib.error
import urllib.request


class WebDriverError(Exception):
    pass


class Session:
    def __init__(self, port, capabilities=None, timeout=60):
        self.base = f"http://127.0.0.1:{port}"
        self.id = None
        deadline = time.monotonic() + timeout
        while True:
            try:
                reply = self._call("POST", "/session", {"capabilities": {"alwaysMatch": capabilities or {}}})
                break
            except (urllib.error.URLError, ConnectionError, WebDriverError):
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.2)
        self.id = reply["sessionId"]

    def _call(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.loads(response.read())["value"]
        except urllib.error.HTTPError as error:
            raise WebDriverError(error.read().decode(errors="replace")) from None

    def command(self, method, path, body=None):
        return self._call(method, f"/session/{self.id}{path}", body)

    def execute(self, script, *args):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.command("POST", "/execute/async", {"script": script, "args": list(args)})

    def invoke(self, name, args=None):
        """Calls a command through the page's bridge: ("ok", reply) or ("error", text)."""
        script = """
            const done = arguments[arguments.length - 1];
            window.__VEMORA__.invoke(arguments[0], arguments[1] === null ? undefined : arguments[1])
              .then((value) => done(['ok', value]), (error) => done(['error', error]));
        """
        return tuple(self.execute_async(script, name, args))

    def select_where(self, accept):
        """Switches to the first window whose page path (location.pathname)
        `accept` takes and returns its handle, or None when no page is there."""
        for handle in self.command("GET", "/window/handles"):
            self.command("POST", "/window", {"handle": handle})
            try:
                path = self.execute("return location.pathname")
            except WebDriverError:
                continue
            if accept(path):
                return handle
        return None

    def select_page(self, path):
        """Switches to the window whose page is at `path`."""
        return self.select_where(lambda found: found == path)

    def select_main(self):
        """Switches to the store's own window, the page that is neither the
        settings page nor the splash."""
        return self.select_where(lambda path: path != "/setting" and not path.startswith("/start"))

    def handles_by_path(self):
        """WebDriver window handles of the pages, keyed by page path."""
        found = {}
        current = self.command("GET", "/window")
        for handle in self.command("GET", "/window/handles"):
            self.command("POST", "/window", {"handle": handle})
            found[self.execute("return location.pathname")] = handle
        self.command("POST", "/window", {"handle": current})
        return found

    def title(self):
        return self.command("GET", "/title")

    def url(self):
        return self.command("GET", "/url")

    def close(self):
        if self.id is not None:
            try:
                self._call("DELETE", f"/session/{self.id}", timeout=5)
            except Exception:
                pass
            self.id = None
