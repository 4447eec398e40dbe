"""End-to-end tests of the desktop shell: the real program on a private X
desktop, driven through WebKitWebDriver and read back from X.

The tests share one running program and build on each other, in the order
of their names. VEMORA_PROGRAM names the program; VEMORA_E2E_ARTIFACTS the
folder that keeps the screenshots."""

import json
import os
import re
import subprocess
import sys
import time
import unittest
import urllib.request

import grants
from desktop import Desktop, free_port, pixel_at, pixels_in, wait_until

PROGRAM = os.environ.get("VEMORA_PROGRAM", "build/src/lib/vemora-store")
ARTIFACTS = os.environ.get("VEMORA_E2E_ARTIFACTS", os.path.join(os.getcwd(), "e2e-artifacts"))
TITLE = "澄澜应用商店"

desktop = None
initial_windows = None
program = None
session = None


def install_recording_browser():
    """Makes a script that records each URL it is given the desktop's
    handler for web and mail links, so opener calls can be observed."""
    record = os.path.join(desktop.root, "opened.txt")
    script = os.path.join(desktop.root, "record-url")
    with open(script, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{record}"\n')
    os.chmod(script, 0o755)
    applications = os.path.join(desktop.env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "vemora-recorder.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
                f"Exec={script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n")
    with open(os.path.join(desktop.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n" + "".join(
            f"x-scheme-handler/{s}=vemora-recorder.desktop\n" for s in ("http", "https", "mailto")))
    return record


def urlopen_ok(url):
    try:
        with urllib.request.urlopen(url, timeout=2):
            return True
    except OSError:
        return False


def opened_urls():
    try:
        with open(os.path.join(desktop.root, "opened.txt")) as f:
            return f.read().split()
    except FileNotFoundError:
        return []


def dropped_replies(label):
    """Replies the shell dropped for the window `label` (its start-up trace)."""
    with open(os.path.join(ARTIFACTS, "program.log"), errors="replace") as f:
        return sum(1 for line in f if line.startswith(f"startup-trace dropped-reply {label} "))


def rounded_rectangle_row(box, radius, row):
    """The first and past-last columns of `row` whose middles lie in the
    rectangle `box` (left, top, right, bottom) with corners of `radius`."""
    left, top, right, bottom = box

    def covers(column):
        px, py = column + 0.5, row + 0.5
        if not (left <= px <= right and top <= py <= bottom):
            return False
        cx = min(max(px, left + radius), right - radius)
        cy = min(max(py, top + radius), bottom - radius)
        return (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2

    first = next(c for c in range(left, right) if covers(c))
    last = next(c for c in range(right, left, -1) if covers(c))
    return first, last + 1


def setUpModule():
    global desktop, initial_windows, program, session
    desktop = Desktop().start()
    install_recording_browser()
    os.makedirs(ARTIFACTS, exist_ok=True)
    log = open(os.path.join(ARTIFACTS, "program.log"), "w")
    # The trace reports the replies the shell drops (test_07e). The windows
    # are read at once: the splash page closes "start" a few seconds after
    # it loads.
    started = desktop.start_program(
        PROGRAM, log=log, trace=True,
        ready=lambda w: {"main", "start"} <= set(w) and w["main"]["mapped"] and w["start"]["mapped"])
    program, session, initial_windows = started.process, started.session, started.windows


def tearDownModule():
    if session is not None:
        session.close()
    if desktop is not None:
        desktop.close()


class Shell(unittest.TestCase):
    def windows(self):
        return desktop.windows_by_label(program.pid)

    def invoke_in(self, path, name, args=None):
        handles = session.handles_by_path()
        self.assertIn(path, handles)
        current = session.command("GET", "/window")
        session.command("POST", "/window", {"handle": handles[path]})
        try:
            return session.invoke(name, args)
        finally:
            session.command("POST", "/window", {"handle": current})

    def test_01_three_windows_with_sizes_and_titles(self):
        main, start = initial_windows["main"], initial_windows["start"]
        self.assertEqual(main["title"], TITLE)
        self.assertTrue(main["mapped"])
        self.assertEqual((main["width"], main["height"]), (1086, 686))
        # Centred on the 1920 x 1080 screen; "start" at the same place.
        self.assertEqual((main["x"], main["y"]), (417, 197))
        self.assertEqual((start["x"], start["y"]), (main["x"], main["y"]))
        self.assertTrue(start["above"])
        setting = wait_until(lambda: self.windows().get("setting"), what="setting")
        self.assertFalse(setting["mapped"])
        self.assertEqual((setting["width"], setting["height"]), (600, 400))
        self.assertEqual(session.title(), TITLE)
        self.assertEqual(session.url(), "vemora://localhost/")

    def test_01a_every_window_carries_the_program_icon(self):
        # Given once the windows stand (the splash's may be gone by now,
        # and gets it the same way); the first two cardinals of the
        # property are the icon's size.
        def icon_size(window):
            line = desktop.x(["xprop", "-id", str(window), "-notype", "-len", "8", "_NET_WM_ICON"])
            return re.findall(r"\d+", line.split("=", 1)[1]) if "=" in line else None

        for label in ("main", "setting"):
            window = wait_until(lambda: self.windows().get(label), what=label)["id"]
            self.assertEqual(wait_until(lambda: icon_size(window), what=f"the icon of {label}"), ["256", "256"])

    def test_02_is_start_false_then_true_after_start_exit(self):
        before = session.invoke("is_start")
        if before == ("ok", True):
            # A slow machine: the splash page ended its sequence by itself, so
            # "start" must be gone already.
            wait_until(lambda: "start" not in self.windows(), what="start to close")
        else:
            self.assertEqual(before, ("ok", False))
        self.assertEqual(session.invoke("html_status", {"name": "start_exit"}), ("ok", None))
        self.assertEqual(session.invoke("is_start"), ("ok", True))
        wait_until(lambda: "start" not in self.windows(), what="start to close")

    def test_03_unknown_command_is_not_found(self):
        self.assertEqual(session.invoke("Exit"), ("error", "Command Exit not found"))

    def test_04_missing_argument_is_rejected(self):
        self.assertEqual(session.invoke("html_status", {}),
                         ("error", "invalid args `name` for command `html_status`: "
                                   "command html_status missing required key name"))

    def test_04b_byte_and_plain_arguments_reach_the_argument_rules(self):
        script = """
            const done = arguments[arguments.length - 1];
            const call = (args) => window.__VEMORA__.invoke('html_status', args).then((v) => ['ok', v], (e) => ['error', e]);
            Promise.all([call(new Uint8Array([1, 2, 3])), call(new ArrayBuffer(2)), call(5), call(null)]).then(done);
        """
        bytes_text = ("error", "invalid args `name` for command `html_status`: command html_status expected a value "
                               "for key name but the IPC call used a bytes payload")
        missing = ("error", "invalid args `name` for command `html_status`: command html_status missing required key name")
        self.assertEqual([tuple(a) for a in session.execute_async(script)], [bytes_text, bytes_text, missing, missing])

    def test_05_listen_is_granted_to_main_only(self):
        self.assertEqual(self.invoke_in("/setting", "version_data"), ("ok", {"version": "V1.0.2.0"}))
        script = """
            const done = arguments[arguments.length - 1];
            window.__VEMORA__.listen('main_show', () => {})
              .then((unlisten) => done(['ok', typeof unlisten]), (error) => done(['error', error]));
        """
        handles = session.handles_by_path()
        current = session.command("GET", "/window")
        session.command("POST", "/window", {"handle": handles["/setting"]})
        try:
            refused = session.execute_async(script)
        finally:
            session.command("POST", "/window", {"handle": current})
        self.assertEqual(refused, ["error", "Command listen not allowed by ACL"])
        self.assertEqual(session.execute_async(script), ["ok", "function"])

    def test_05a_every_shell_operation_is_refused_to_setting(self):
        session.command("POST", "/window", {"handle": session.handles_by_path()["/setting"]})
        try:
            self.assertEqual(grants.answers(session), grants.REFUSED)
        finally:
            session.command("POST", "/window", {"handle": session.handles_by_path()["/"]})
        self.assertIsNone(program.poll())

    def test_05b_unknown_shell_operation_is_outside_the_grant(self):
        script = """
            const done = arguments[arguments.length - 1];
            window.webkit.messageHandlers.vemora.postMessage(JSON.stringify({kind: 'remove_file'}))
              .then((v) => done('resolved ' + v), (e) => done(e.message));
        """
        # The bridge's raw answer, as the message's error text: "0" for a rejection, then its text.
        self.assertEqual(session.execute_async(script), "0Command remove_file not allowed by ACL")

    def test_06_events_reach_listeners_in_main(self):
        script = """
            const done = arguments[arguments.length - 1];
            window.__VEMORA__.once('probe', (message) => done(message))
              .then(() => window.__VEMORA__.emit('probe', {n: 1}));
        """
        self.assertEqual(session.execute_async(script), {"event": "probe", "payload": {"n": 1}})
        # Ending one of two listeners leaves the other subscribed.
        script = """
            const done = arguments[arguments.length - 1];
            const bridge = window.__VEMORA__;
            const got = [];
            Promise.all([bridge.listen('twice', () => got.push('a')), bridge.listen('twice', (m) => done([...got, m.payload]))])
              .then(([stopA]) => stopA())
              .then(() => bridge.emit('twice', 'b'));
        """
        self.assertEqual(session.execute_async(script), ["b"])

    def test_07_setting_show_then_hide(self):
        main = self.windows()["main"]
        self.assertEqual(session.invoke("setting_show"), ("ok", None))
        centred = (main["x"] + 243, main["y"] + 143)

        def shown_centred():
            setting = self.windows()["setting"]
            return setting["mapped"] and (setting["x"], setting["y"]) == centred and setting

        # The window manager maps first and then applies the position.
        setting = wait_until(shown_centred, timeout=10, what=f"setting shown at {centred}")
        self.assertEqual(setting["title"], TITLE)
        self.assertEqual(session.invoke("setting_hide"), ("ok", None))
        wait_until(lambda: not self.windows()["setting"]["mapped"], what="setting hidden")

    def test_09_second_launch_restores_and_focuses_main(self):
        # Arguments that are not UTF-8 or too long for one message still reach the first instance.
        for name, extra in (("no arguments", []), ("latin-1 name", [b"caf\xe9.txt"]),
                            ("100 KiB of arguments", ["a" * (100 * 1024)])):
            with self.subTest(name):
                self.assertEqual(session.invoke("minimize"), ("ok", None))
                wait_until(lambda: not self.windows()["main"]["mapped"], what="main minimised")
                second = subprocess.run([PROGRAM, *extra], env=desktop.env, timeout=30, capture_output=True)
                self.assertEqual(second.returncode, 0, second.stderr[-2000:])
                main = wait_until(lambda: self.windows()["main"]["mapped"] and self.windows()["main"],
                                  what="main restored")
                wait_until(lambda: desktop.active_window() == main["id"], what="main focused")

    def test_07a_setting_hide_from_its_own_page_drops_the_late_reply(self):
        self.assertEqual(session.invoke("setting_show"), ("ok", None))
        wait_until(lambda: self.windows()["setting"]["mapped"], what="setting shown")
        handles = session.handles_by_path()
        current = session.command("GET", "/window")
        session.command("POST", "/window", {"handle": handles["/setting"]})
        try:
            # The page reloads before the reply comes back; the shell drops it.
            session.execute("window.__VEMORA__.invoke('setting_hide').catch(() => {}); return 0")
        finally:
            session.command("POST", "/window", {"handle": current})
        wait_until(lambda: not self.windows()["setting"]["mapped"], what="setting hidden")
        self.assertEqual(self.invoke_in("/setting", "is_start"), ("ok", True))
        self.assertIsNone(program.poll())

    def test_07e_a_reply_for_a_page_that_was_reloaded_is_dropped(self):
        # A slow catalogue answer; the page reloads while it is on its way.
        base = desktop.start_catalogue()
        fault = {"mode": "slow_body", "path": "/api/v1/categories", "head_delay_ms": 1500, "chunk": 1 << 20, "count": 1}
        request = urllib.request.Request(base + "/__dev/fault", data=json.dumps(fault).encode(), method="POST",
                                         headers={"Content-Type": "application/json"})
        urllib.request.urlopen(request, timeout=5).close()
        before = dropped_replies("main")
        session.execute("""
            localStorage.removeItem('late');
            window.__VEMORA__.invoke('category_data').then(
                () => localStorage.setItem('late', 'resolved'), (e) => localStorage.setItem('late', 'rejected ' + e));
            setTimeout(() => location.reload(), 100);
            return 0;
        """)
        wait_until(lambda: dropped_replies("main") > before, timeout=15, what="the shell to drop the late reply")
        self.assertIsNone(session.execute("return localStorage.getItem('late')"))
        self.assertEqual(session.invoke("is_start"), ("ok", True))

    def test_07b_drag_region_moves_its_window_but_not_from_children(self):
        session.execute("""
            const region = document.createElement('div');
            region.setAttribute('data-drag-region', '');
            region.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:60px;z-index:99999';
            const child = document.createElement('span');
            child.style.cssText = 'position:absolute;left:200px;top:0;width:100px;height:60px';
            region.appendChild(child);
            document.body.appendChild(region);
        """)
        main = self.windows()["main"]

        def drag(origin, from_x, by_x, by_y):
            x, y = origin["x"] + from_x, origin["y"] + 30
            desktop.x(["xdotool", "mousemove", "--sync", str(x), str(y), "mousedown", "1"])
            # The press reaches the window manager through the page and the
            # bridge; a user's hand is never faster than that, and a loaded
            # machine can take a moment.
            time.sleep(0.3)
            for step in range(1, 11):
                desktop.x(["xdotool", "mousemove", "--sync", str(x + by_x * step // 10), str(y + by_y * step // 10)])
                time.sleep(0.02)
            desktop.x(["xdotool", "mouseup", "1"])

        def position():
            window = self.windows()["main"]
            return (window["x"], window["y"])

        drag(main, 250, 120, 80)  # on the child: the page keeps the press
        session.execute("return 0")
        self.assertEqual(position(), (main["x"], main["y"]))
        moved = (main["x"] + 120, main["y"] + 80)
        drag(main, 100, 120, 80)
        try:
            wait_until(lambda: position() == moved, timeout=5, what=f"main dragged to {moved}")
        except TimeoutError:
            # Once more, from where the window stands, should the press have
            # come too late for the first drag on a loaded machine.
            if position() != (main["x"], main["y"]):
                raise
            drag(main, 100, 120, 80)
            wait_until(lambda: position() == moved, timeout=10, what=f"main dragged to {moved}")

    def test_07c_schemes_answer_the_pages(self):
        # A loopback server stands in for a remote image host.
        served = os.path.join(desktop.root, "served")
        os.makedirs(served)
        with open(os.path.join(served, "image.png"), "wb") as f:
            f.write(bytes(range(256)) * 4)
        port = free_port()
        desktop.spawn([sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1", "--directory", served])
        image = f"http://127.0.0.1:{port}/image.png"
        wait_until(lambda: urlopen_ok(image), what="the image server")
        script = """
            const done = arguments[arguments.length - 1];
            const read = (response) => response.arrayBuffer().then((body) =>
                [response.status, response.headers.get('Content-Type'), body.byteLength]);
            Promise.all([fetch('/start/index.html').then(read), fetch('app://localhost/' + arguments[0]).then(read)])
              .then(done, (error) => done(String(error)));
        """
        page, remote = session.execute_async(script, image)
        self.assertEqual(page[:2], [200, "text/html"])
        self.assertEqual((remote[0], remote[2]), (200, 1024))

    def test_07d_opener_takes_web_links_from_main_only(self):
        click = """
            const link = document.createElement('a');
            link.href = arguments[0];
            link.target = '_blank';
            link.textContent = 'link';
            document.body.appendChild(link);
            link.click();
            link.remove();
        """
        handles = session.handles_by_path()
        current = session.command("GET", "/window")
        session.command("POST", "/window", {"handle": handles["/setting"]})
        try:
            session.execute(click, "https://example.com/from-setting")
        finally:
            session.command("POST", "/window", {"handle": current})
        self.assertEqual(session.invoke("open_url", {"url": "file:///etc/passwd"}), ("ok", None))
        # The page's own opener, not the command, is held to web and mail links too.
        opener = """
            const done = arguments[arguments.length - 1];
            window.__VEMORA__.openUrl(arguments[0]).then((v) => done(['ok', v]), (e) => done(['error', e]));
        """
        for refused in ("file:///etc/passwd", "javascript:alert(1)", "vemora-store:x"):
            self.assertEqual(session.execute_async(opener, refused), ["error", f"Not allowed to open url {refused}"])
        self.assertEqual(session.invoke("open_url", {"url": "https://example.com/by-command"}), ("ok", None))
        session.execute(click, "https://example.com/from-main")
        wait_until(lambda: {"https://example.com/by-command", "https://example.com/from-main"} <= set(opened_urls()),
                   what="the opened links")
        self.assertNotIn("https://example.com/from-setting", opened_urls())
        self.assertNotIn("file:///etc/passwd", opened_urls())

    def test_08_screenshot_of_main(self):
        # "start_leave" hands over to "main": focus and the event that lifts
        # the store page's loading veil.
        self.assertEqual(session.invoke("html_status", {"name": "start_leave"}), ("ok", None))
        main = wait_until(lambda: desktop.active_window() == self.windows()["main"]["id"] and self.windows()["main"],
                          what="main focused")
        session.execute_async("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")
        # Taken from the screen, as the compositor shows it (transparent corners).
        path = desktop.screenshot(os.path.join(ARTIFACTS, "main.png"),
                                  crop=(main["width"], main["height"], main["x"], main["y"]))
        # The store's card is drawn: its middle is not what shows through the
        # transparent corner, and nearly every pixel of it differs from that.
        background = pixel_at(path, 0, 0)
        card = pixels_in(path, (main["width"] - 40, main["height"] - 40, 20, 20))
        drawn = sum(1 for p in card if max(abs(a - b) for a, b in zip(p, background)) > 24)
        self.assertGreater(drawn, len(card) * 9 // 10, f"corner colour {background}")

    def test_09d_corner_region_of_the_real_window(self):
        main = self.windows()["main"]
        shape = lambda: desktop.x(["xwininfo", "-shape", "-id", str(main["id"])])  # noqa: E731
        self.assertIn("No window shape defined", shape())
        # A handle that is none of the program's windows changes no window.
        root = int(desktop.x(["xwininfo", "-root"]).split("Window id: ")[1].split()[0], 16)
        for foreign in (root, 12345, main["id"] + 1):
            self.assertEqual(session.invoke("set_window_corner_radius", {"hwndValue": foreign, "radius": 14}),
                             ("error", "GetWindowRect failed"), foreign)
        self.assertIn("No window shape defined", shape())
        # The region read back from X: rows 3 to 683 and columns 2 to 1084 of
        # the 1086 x 686 window, as CreateRoundRectRgn(2, 3, w - 1, h - 2) gives.
        self.assertEqual(session.invoke("set_window_corner_radius", {"hwndValue": main["id"], "radius": 14}),
                         ("ok", None))
        wait_until(lambda: "Window shape extents:  1083x681+2+3" in shape(), timeout=5,
                   what=f"the window's shape (now {shape()!r})")
        # Row by row, the shape is the rounded rectangle: each row one span,
        # within a pixel of the columns whose middles it covers, at all four
        # corners alike.
        rows = desktop.shape_rows(main["id"])
        self.assertEqual(sorted(rows), list(range(3, 684)))
        for row, spans in rows.items():
            self.assertEqual(len(spans), 1, f"row {row}: {spans}")
            first, end = rounded_rectangle_row((2, 3, 1085, 684), 14, row)
            self.assertLessEqual(abs(spans[0][0] - first), 1, f"row {row}: {spans[0]} against {first}-{end}")
            self.assertLessEqual(abs(spans[0][1] - end), 1, f"row {row}: {spans[0]} against {first}-{end}")

    def test_09b_pages_of_other_origins_get_no_command(self):
        session.command("POST", "/url", {"url": "data:text/html,<title>other</title><p>other"})
        try:
            script = """
                const done = arguments[arguments.length - 1];
                const bridge = window.__VEMORA__;
                if (!bridge) return done('no bridge');
                bridge.invoke('is_start').then((value) => done(['ok', value]), (error) => done(['error', error]));
            """
            answer = session.execute_async(script)
            self.assertNotEqual(answer, ["ok", True])
            self.assertNotEqual(answer, ["ok", False])
        finally:
            session.command("POST", "/url", {"url": "vemora://localhost/"})
        self.assertEqual(session.invoke("is_start"), ("ok", True))

    def test_09c_remote_frames_inside_a_page_get_no_command(self):
        # The bridge's handler is reachable from every frame; a remote frame
        # in a page of the local origin must not be answered.
        served = os.path.join(desktop.root, "framed")
        os.makedirs(served)
        with open(os.path.join(served, "frame.html"), "w") as f:
            f.write("""<!DOCTYPE html><script>
                const tell = (text) => parent.postMessage(text, '*');
                const handlers = window.webkit && window.webkit.messageHandlers;
                if (!handlers || !handlers.vemora) tell('no handler');
                else handlers.vemora.postMessage(JSON.stringify(
                    {kind: 'invoke', cmd: 'open_url', args: {url: 'https://example.com/from-frame'}}))
                  .then(() => tell('answered'), (error) => tell('refused ' + error));
            </script>""")
        port = free_port()
        desktop.spawn([sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1", "--directory", served])
        frame = f"http://127.0.0.1:{port}/frame.html"
        wait_until(lambda: urlopen_ok(frame), what="the frame server")
        script = """
            const done = arguments[arguments.length - 1];
            const frame = document.createElement('iframe');
            const finish = (heard) => { frame.remove(); done(heard); };
            // A refused frame never loads, so its silence ends the wait.
            const quiet = setTimeout(() => finish('silent'), 3000);
            window.addEventListener('message', (event) => { clearTimeout(quiet); finish(String(event.data)); });
            frame.src = arguments[0];
            document.body.appendChild(frame);
        """
        self.assertNotEqual(session.execute_async(script, frame), "answered")
        self.assertEqual(session.invoke("open_url", {"url": "https://example.com/after-frame"}), ("ok", None))
        wait_until(lambda: "https://example.com/after-frame" in opened_urls(), what="the marker link")
        self.assertNotIn("https://example.com/from-frame", opened_urls())

    def test_10_alt_f4_ends_the_program_from_main_only(self):
        self.assertEqual(session.invoke("setting_show"), ("ok", None))
        setting = wait_until(lambda: self.windows()["setting"]["mapped"] and self.windows()["setting"],
                             what="setting shown")
        desktop.x(["xdotool", "windowactivate", "--sync", str(setting["id"])])
        desktop.x(["xdotool", "key", "--clearmodifiers", "alt+F4"])
        self.assertEqual(session.invoke("is_start"), ("ok", True))  # still running
        self.assertIsNone(program.poll())
        main = self.windows()["main"]
        desktop.x(["xdotool", "windowactivate", "--sync", str(main["id"])])
        desktop.x(["xdotool", "key", "--clearmodifiers", "alt+F4"])
        self.assertEqual(program.wait(30), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
