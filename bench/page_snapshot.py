"""A still copy of the store's first page for the content floor of
bench/startup.py (bench/startup_floor.cpp --content DIR).

The store runs once with a WebDriver session. Once its splash has closed,
its content area has been scrolled to its end and back (so whatever the
page builds only near the view is built) and its pictures are in, the page
as it renders then is written to DIR: its markup (`index.html`, scripts and
the frame's shell template taken out, every style sheet's rules in one
style element) and, beside it, each picture it shows, fetched from the
development catalogue as the image cache fetches it, and each file of its
own origin it still names (the logo). The copy names them by relative
paths, so the floor loads nothing but local files: the same markup, style
and pictures at the same sizes, without the store's script, components or
bridge.
"""

import base64
import os
import re
import subprocess
import time
import urllib.request

from desktop import free_port, stop, wait_until
from webdriver import Session

IMAGE_ORIGIN = "app://localhost/"
LOCAL_ORIGIN = "vemora://localhost/"
# A picture or file address in markup or style text; it ends where a quote,
# a bracket, white space or an entity does.
ADDRESS = re.compile(r"(app|vemora)://localhost/([^\"'()\s<>&]*)")

# The page as it renders now: markup without scripts, the frame's shell
# template or style links, the style sheets' rules, and whether every
# picture has arrived.
PAGE_NOW = """
    const copy = document.documentElement.cloneNode(true);
    // Addresses in full (the copy lies elsewhere); pictures without the
    // cross-origin request a file cannot answer; the card the shell draws
    // around the store's page drawn by the page itself.
    const live = [...document.querySelectorAll('[src]')];
    copy.querySelectorAll('[src]').forEach((element, i) => element.setAttribute('src', live[i].src));
    for (const gone of copy.querySelectorAll('script, template, link')) gone.remove();
    for (const element of copy.querySelectorAll('[crossorigin]')) element.removeAttribute('crossorigin');
    copy.removeAttribute('data-shell-card');
    const rules = [];
    for (const sheet of document.styleSheets) for (const rule of sheet.cssRules) rules.push(rule.cssText);
    const style = document.createElement('style');
    style.textContent = rules.join('\\n');
    copy.querySelector('head').append(style);
    const pictures = [...document.images].every((image) => image.complete);
    return {html: '<!DOCTYPE html>' + copy.outerHTML, pictures};
"""

# The content area scrolled a screen at a time to its end and back to the
# top, a frame and a moment at each stop.
SCROLL_THROUGH = """
    const done = arguments[arguments.length - 1];
    const area = document.querySelector('.content');
    const pause = () => new Promise((next) => requestAnimationFrame(() => setTimeout(next, 100)));
    (async () => {
      for (let top = 0; top < area.scrollHeight; top += area.clientHeight) {
        area.scrollTop = top;
        await pause();
      }
      area.scrollTop = 0;
      await pause();
      await pause();
    })().then(done);
"""

# One file of the store's own origin, as base64.
LOCAL_FILE = """
    const done = arguments[arguments.length - 1];
    fetch(arguments[0]).then((answer) => answer.arrayBuffer()).then((bytes) => {
      let text = '';
      for (const byte of new Uint8Array(bytes)) text += String.fromCharCode(byte);
      done(btoa(text));
    }, (error) => done(null));
"""


def attach(desktop, inspector):
    """A WebDriver session on the program's inspector server, on the store
    page at "/", and the driver's process."""
    port = free_port()
    driver = desktop.spawn(["WebKitWebDriver", f"--port={port}", f"--target=127.0.0.1:{inspector}"])
    session = Session(port, {"webkitgtk:browserOptions": {}})
    for handle in session.command("GET", "/window/handles"):
        session.command("POST", "/window", {"handle": handle})
        if session.execute("return location.pathname") == "/":
            return driver, session
    raise RuntimeError("no main window")


def file_name(kind, address, names):
    """The copy's name for a picture (kind "app") or an own file."""
    if (kind, address) not in names:
        extension = os.path.splitext(address.split("?")[0])[1] if kind == "vemora" else ".png"
        names[(kind, address)] = f"{kind}-{len(names)}{extension or '.bin'}"
    return names[(kind, address)]


def fetch_picture(remote):
    with urllib.request.urlopen(remote, timeout=30) as answer:
        return answer.read()


def write(out_dir, html, session):
    """Writes the copy with its files; returns the count of files."""
    names = {}

    def local(match):
        kind, address = match.group(1), match.group(2)
        if kind == "app" and not address:
            return match.group(0)  # an empty picture, as the store shows it
        return file_name(kind, address, names)

    text = ADDRESS.sub(local, html)
    os.makedirs(out_dir, exist_ok=True)
    for (kind, address), name in names.items():
        if kind == "app":
            data = fetch_picture(address)
        else:
            encoded = session.execute_async(LOCAL_FILE, LOCAL_ORIGIN + address)
            if encoded is None:
                raise RuntimeError(f"the store's own file {address} did not load")
            data = base64.b64decode(encoded)
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    with open(os.path.join(out_dir, "index.html"), "w") as f:
        f.write(text)
    return len(names)


def capture(desktop, program, home_env, out_dir, settle_s=2):
    """Runs the store once (its data in `home_env`), writes the copy of its
    first page to `out_dir` `settle_s` seconds after the splash has closed,
    once its pictures are in; returns the count of files beside the page."""
    inspector = free_port()
    env = dict(desktop.env, WEBKIT_INSPECTOR_SERVER=f"127.0.0.1:{inspector}", **home_env)
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    driver = session = None
    try:
        driver, session = attach(desktop, inspector)
        wait_until(lambda: "start" not in desktop.windows_by_label(process.pid), timeout=30, what="start to close")
        time.sleep(settle_s)
        # Down to the end and back, so that whatever the page builds only
        # near the view is in the copy too: the floor holds the whole page.
        session.execute_async(SCROLL_THROUGH)
        page = wait_until(lambda: (lambda p: p["pictures"] and p)(session.execute(PAGE_NOW)), timeout=30,
                          what="the first page's pictures")
        return write(out_dir, page["html"], session)
    finally:
        if session:
            session.close()
        stop(driver)
        stop(process)
