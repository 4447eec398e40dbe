"""A private X desktop (Xvfb, openbox, xcompmgr) and the program under test
on it, with temporary HOME and XDG folders so a run never touches the
user's data. Every helper process is started and stopped by its pid."""

import collections
import ctypes
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(predicate, timeout=30, interval=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(interval)


def child_processes(pid):
    """(pid, command name) of every process whose parent is `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            parent = int(stat.rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        if parent == pid:
            found.append((int(entry), name))
    return found


def web_processes(pid):
    """Pids of the web processes the program `pid` started."""
    return [child for child, name in child_processes(pid) if name.startswith("WebKitWebProces")]


def stop(process, grace=5):
    """Ends one process we started, by its pid."""
    if process is None or process.poll() is not None:
        return
    os.kill(process.pid, signal.SIGTERM)
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        os.kill(process.pid, signal.SIGKILL)
        process.wait()


# The program under test as start_program leaves it: its process, the
# WebDriver session attached to it and that driver's process (None without
# one), and its windows by label when start-up was seen ready.
Started = collections.namedtuple("Started", "process session driver windows")

SESSION_CAPABILITIES = {"webkitgtk:browserOptions": {}}


def main_mapped(windows):
    return "main" in windows


def read_line(fd, what):
    """The first line a child writes to the pipe `fd` (then closed)."""
    text = b""
    while not text.endswith(b"\n"):
        chunk = os.read(fd, 256)
        if not chunk:
            raise RuntimeError(what)
        text += chunk
    os.close(fd)
    return text.decode().strip()


class Desktop:
    def __init__(self, width=1920, height=1080):
        self.root = tempfile.mkdtemp(prefix="vemora-e2e-")
        self.size = (width, height)
        self.processes = []
        self.catalogue = None
        self.env = dict(os.environ)
        for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
            path = os.path.join(self.root, name.lower())
            os.makedirs(path, mode=0o700)
            self.env[name] = path
        for name in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "WEBKIT_INSPECTOR_SERVER", "http_proxy", "https_proxy",
                     "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            self.env.pop(name, None)
        # Nothing here reads the accessibility tree.
        self.env["NO_AT_BRIDGE"] = "1"

    def start(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.size[0]}x{self.size[1]}x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write_end)
        self.env["DISPLAY"] = ":" + read_line(read_end, "Xvfb did not report a display")
        self.start_session_bus()
        self.start_window_manager()
        # Without a compositor transparent windows render black.
        self.spawn(["xcompmgr"])
        return self

    def start_session_bus(self):
        """A session bus of the desktop's own, stopped with it by its pid.
        Without one the first client autolaunches a bus for the display, and
        the accessibility bus daemons it activates (at-spi) are nobody's to
        stop; on this one they end when it ends."""
        read_end, write_end = os.pipe()
        self.spawn(["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}",
                    "--address=unix:path=" + os.path.join(self.root, "session-bus")], pass_fds=(write_end,))
        os.close(write_end)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = read_line(read_end, "the session bus did not report its address")

    def start_window_manager(self, attempts=3):
        """openbox, started again should a start not come up: on a loaded
        machine one in many starts never registers with the X server."""
        log_path = os.path.join(self.root, "openbox.log")
        for attempt in range(1, attempts + 1):
            with open(log_path, "ab") as log:
                openbox = self.spawn(["openbox"], stderr=log)
            try:
                wait_until(lambda: "window id" in self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]),
                           timeout=15, what="openbox")
                return
            except TimeoutError:
                exited = openbox.poll()
                stop(openbox)
                if attempt == attempts:
                    with open(log_path, "rb") as log:
                        text = log.read().decode(errors="replace")
                    raise TimeoutError(f"openbox never came up (last exit status {exited}): {text[-2000:]}")

    def spawn(self, argv, env=None, **kwargs):
        process = subprocess.Popen(argv, env=env or self.env, stdout=kwargs.pop("stdout", subprocess.DEVNULL),
                                   stderr=kwargs.pop("stderr", subprocess.DEVNULL), **kwargs)
        self.processes.append(process)
        return process

    def start_catalogue(self):
        """The development catalogue on the port the program was built to
        ask (VEMORA_API_BASE_URL), so builds with different ports can run
        their suites side by side. Its address is also kept as `catalogue`."""
        base = os.environ.get("VEMORA_API_BASE_URL", "http://127.0.0.1:18743")
        port = int(base.rsplit(":", 1)[1].split("/")[0])
        server = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "catalogue", "server.py")
        process = self.spawn(["python3", server, "--port", str(port)], stdout=subprocess.PIPE)
        line = process.stdout.readline().decode()
        if not line.startswith("listening"):
            raise RuntimeError("the development catalogue did not start")
        self.catalogue = base
        return base

    def catalogue_call(self, method, path, body=None):
        """One request to the catalogue started here (a development
        endpoint or an API path), its JSON answer."""
        import urllib.request
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.catalogue + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as response:
            return json.loads(response.read() or b"null")

    def start_program(self, program, log=None, scale=1, trace=False, attach="ready", ready=main_mapped):
        """The program under test on this desktop, as Started.

        log     a file that gets its output (else the output is dropped)
        scale   GDK_SCALE
        trace   the shell's start-up trace (VEMORA_TRACE_STARTUP) in the output
        attach  when a WebKitWebDriver session joins it through its web
                inspector: "ready" once start-up is ready; "first" from its
                first moment, so even the splash page can be reached while it
                plays; None never: the program as a user starts it (under
                automation every window gets a web process of its own, which
                changes the start-up order)
        ready   a test of its windows by label that tells start-up is ready
                (by default: "main" is there), or None not to wait"""
        from webdriver import Session
        if attach not in ("ready", "first", None):
            raise ValueError(f"attach {attach!r}")
        env = dict(self.env)
        if trace:
            env["VEMORA_TRACE_STARTUP"] = "1"
        if scale != 1:
            env["GDK_SCALE"] = str(scale)
        if attach:
            inspector, driver_port = free_port(), free_port()
            env["WEBKIT_INSPECTOR_SERVER"] = f"127.0.0.1:{inspector}"

        def spawn_driver():
            return self.spawn(["WebKitWebDriver", f"--port={driver_port}", f"--target=127.0.0.1:{inspector}"])

        driver = spawn_driver() if attach == "first" else None
        output = {"stdout": log, "stderr": subprocess.STDOUT} if log else {}
        process = self.spawn([os.path.abspath(program)], env=env, **output)
        session = Session(driver_port, SESSION_CAPABILITIES) if attach == "first" else None
        windows = None
        if ready:
            windows = wait_until(lambda: (lambda w: ready(w) and w)(self.windows_by_label(process.pid, scale=scale)),
                                 what="the program's windows")
        if attach == "ready":
            driver = spawn_driver()
            session = Session(driver_port, SESSION_CAPABILITIES)
        return Started(process, session, driver, windows)

    def start_store(self, program, log=None):
        """The development catalogue and the program, with the session on
        the store page at "/" and the splash handed over, as Started."""
        self.start_catalogue()
        started = self.start_program(program, log=log)
        session = started.session
        wait_until(lambda: session.select_page("/"), what="the store page's window")
        wait_until(lambda: session.execute("return !!document.querySelector('[data-page=RecommendPage]')"),
                   what="the recommend page")
        session.invoke("html_status", {"name": "start_leave"})
        session.invoke("html_status", {"name": "start_exit"})
        return started

    def x(self, argv):
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True)
        return result.stdout

    def close(self):
        for process in reversed(self.processes):
            stop(process)
        shutil.rmtree(self.root, ignore_errors=True)

    # Reading windows from X.

    def client_windows(self, pid):
        out = self.x(["xdotool", "search", "--all", "--pid", str(pid), "--name", ""])
        return [int(w) for w in out.split()]

    def window_info(self, window):
        info = self.x(["xwininfo", "-id", str(window)])
        if not info:
            return None
        def field(name):
            match = re.search(name + r":\s+(-?\w+)", info)
            return match.group(1) if match else None
        transient = self.x(["xprop", "-id", str(window), "WM_TRANSIENT_FOR"])
        state = self.x(["xprop", "-id", str(window), "_NET_WM_STATE"])
        return {
            "id": window,
            "title": self.x(["xdotool", "getwindowname", str(window)]).rstrip("\n"),
            "x": int(field("Absolute upper-left X")),
            "y": int(field("Absolute upper-left Y")),
            "width": int(field("Width")),
            "height": int(field("Height")),
            "mapped": field("Map State") == "IsViewable",
            "transient": "window id" in transient,
            "above": "_NET_WM_STATE_ABOVE" in state,
        }

    def windows_by_label(self, pid, scale=1):
        """"main" is the untransient 1086x686 window, "start" the transient
        one of that size, "setting" the transient 600x400 one (sizes in
        logical pixels, times `scale` on the screen)."""
        labels = {}
        for window in self.client_windows(pid):
            info = self.window_info(window)
            if info is None:
                continue
            size = (info["width"], info["height"])
            if size == (1086 * scale, 686 * scale):
                labels["start" if info["transient"] else "main"] = info
            elif size == (600 * scale, 400 * scale) and info["transient"]:
                labels["setting"] = info
        return labels

    def shape_rows(self, window):
        """The window's bounding shape as X holds it: {row: [(first column, past-last column), ...]}."""

        class Rectangle(ctypes.Structure):
            _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                        ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]

        x11 = ctypes.CDLL("libX11.so.6")
        xext = ctypes.CDLL("libXext.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XFree.argtypes = [ctypes.c_void_p]
        xext.XShapeGetRectangles.restype = ctypes.POINTER(Rectangle)
        xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                             ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
        display = x11.XOpenDisplay(self.env["DISPLAY"].encode())
        if not display:
            raise RuntimeError("cannot open the display " + self.env["DISPLAY"])
        shape_bounding = 0
        count, ordering = ctypes.c_int(), ctypes.c_int()
        try:
            found = xext.XShapeGetRectangles(display, window, shape_bounding, ctypes.byref(count),
                                             ctypes.byref(ordering))
            rectangles = [(r.x, r.y, r.width, r.height) for r in found[:count.value]] if found else []
            if found:
                x11.XFree(found)
        finally:
            x11.XCloseDisplay(display)
        rows = collections.defaultdict(list)
        for x, y, width, height in rectangles:
            for row in range(y, y + height):
                rows[row].append((x, x + width))
        return {row: sorted(spans) for row, spans in rows.items()}

    def active_window(self):
        out = self.x(["xdotool", "getactivewindow"]).strip()
        return int(out) if out.isdigit() else None

    def screenshot(self, path, crop=None):
        geometry = ["-crop", "{}x{}+{}+{}".format(*crop)] if crop else []
        subprocess.run(["import", "-window", "root", *geometry, path], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path


def pixels_in(path, box):
    """RGB pixels of the box (width, height, left, top) of a PNG, row by row."""
    width, height, left, top = box
    raw = subprocess.run(["convert", path, "+repage", "-crop", f"{width}x{height}+{left}+{top}", "+repage",
                          "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


def pixel_at(path, x, y):
    return pixels_in(path, (1, 1, x, y))[0]
