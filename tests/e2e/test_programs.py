"""End-to-end: the installed-program list of the real program. Entries are
written into the registry stand-in with tools/registry/registry.sh, as the
test installers write them; the page asks for the list with program_init
and receives "program_update" with icons; open_installed_app starts the
program's executable through the desktop's handler, which a recorder
stands in for.

The tests share one running program and run in the order of their names."""

import base64
import os
import struct
import subprocess
import unittest

from desktop import Desktop, wait_until

PROGRAM = os.environ.get("VEMORA_PROGRAM", "build/src/lib/vemora-store")
ARTIFACTS = os.environ.get("VEMORA_E2E_ARTIFACTS", os.path.join(os.getcwd(), "e2e-artifacts"))
SOURCE_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
REGISTRY = os.path.join(SOURCE_ROOT, "tools", "registry", "registry.sh")
UNINSTALL = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
WOW_UNINSTALL = "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
USER_UNINSTALL = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"

desktop = None
program = None
session = None


def reg(*args):
    return subprocess.run([REGISTRY, *args], env=desktop.env, check=True, capture_output=True, text=True).stdout


def drive_file(windows_path, content):
    path = reg("drive", windows_path).strip()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)
    return path


def tiny_png(width, height):
    """A PNG of one colour, written with zlib by hand (no image library)."""
    import zlib

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + b"\x20\x80\xff\xff" * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def install_recording_opener():
    """The desktop's handler for shell scripts records each file it is given."""
    record = os.path.join(desktop.root, "opened.txt")
    script = os.path.join(desktop.root, "record-file")
    with open(script, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{record}"\n')
    os.chmod(script, 0o755)
    applications = os.path.join(desktop.env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    types = ("application/x-ms-dos-executable", "application/x-msdownload", "application/x-shellscript",
             "application/x-executable", "application/octet-stream", "text/plain")
    with open(os.path.join(applications, "vemora-file-recorder.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
                f"Exec={script} %f\nMimeType={';'.join(types)};\n")
    with open(os.path.join(desktop.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n" + "".join(f"{t}=vemora-file-recorder.desktop\n" for t in types))
    return record


def opened_files():
    try:
        with open(os.path.join(desktop.root, "opened.txt")) as f:
            return f.read().split("\n")[:-1]
    except FileNotFoundError:
        return []


def write_programs():
    # An app whose icon is a PNG next to its executable, installed for the
    # user; the machine's 64-bit view lists it too, with stale values, and
    # the user's entry (the later location) wins.
    drive_file("C:\\Program Files\\Atlas\\atlas.exe", b"#!/bin/sh\nexit 0\n")
    drive_file("C:\\Program Files\\Atlas\\atlas.png", tiny_png(24, 16))
    drive_file("C:\\Program Files\\Atlas\\data.bin", b"x" * 300000)
    key = USER_UNINSTALL + "{A7-GUID}"
    reg("set", key, "DisplayName", "REG_SZ", "Atlas 地图")
    reg("set", key, "DisplayVersion", "REG_SZ", "2.1")
    reg("set", key, "Publisher", "REG_SZ", "Atlas Maker")
    reg("set", key, "DisplayIcon", "REG_SZ", '"C:\\Program Files\\Atlas\\atlas.png",0')
    reg("set", key, "InstallDate", "REG_SZ", "20240131")
    reg("set", key, "InstallLocation", "REG_SZ", '"C:\\Program Files\\Atlas"')
    reg("set", key, "EstimatedSize", "REG_DWORD", "1")
    stale = UNINSTALL + "Atlas64"
    reg("set", stale, "DisplayName", "REG_SZ", "Atlas 地图")
    reg("set", stale, "DisplayVersion", "REG_SZ", "1.0")
    # A 32-bit app whose DisplayIcon is its executable (the theme's icon).
    drive_file("C:\\Users\\me\\Apps\\Beaver\\beaver.exe", b"#!/bin/sh\nexit 0\n")
    key = WOW_UNINSTALL + "Beaver"
    reg("set", key, "DisplayName", "REG_SZ", "beaver")
    reg("set", key, "DisplayIcon", "REG_SZ", "C:\\Users\\me\\Apps\\Beaver\\beaver.exe")
    # A system component stays out of the list.
    reg("set", UNINSTALL + "Runtime", "DisplayName", "REG_SZ", "Runtime")
    reg("set", UNINSTALL + "Runtime", "SystemComponent", "REG_DWORD", "1")


def setUpModule():
    global desktop, program, session
    desktop = Desktop().start()
    install_recording_opener()
    write_programs()
    os.makedirs(ARTIFACTS, exist_ok=True)
    with open(os.path.join(ARTIFACTS, "programs.log"), "w") as log:
        started = desktop.start_program(PROGRAM, log=log, trace=True, attach="first")
    program, session = started.process, started.session
    wait_until(session.select_main, what="the store's window")


def tearDownModule():
    if session is not None:
        session.close()
    if desktop is not None:
        desktop.close()


def program_update_after_init():
    """Subscribes to "program_update", calls program_init, answers [reply, payload]."""
    return session.execute_async("""
        const done = arguments[arguments.length - 1];
        const bridge = window.__VEMORA__;
        let reply = null;
        bridge.once('program_update', (event) => setTimeout(() => done([reply, event.payload]), 50))
          .then(() => bridge.invoke('program_init'))
          .then((value) => { reply = ['ok', value]; }, (error) => done([['error', error], null]));
    """)


class Programs(unittest.TestCase):
    def test_01_program_init_sends_the_list_with_icons(self):
        reply, programs = program_update_after_init()
        self.assertEqual(reply, ["ok", None])
        self.assertEqual([p["name"] for p in programs], ["Atlas 地图", "beaver"])
        atlas, beaver = programs
        self.assertEqual(sorted(atlas), sorted(["name", "version", "icon", "install_date", "publisher", "estimate_size",
                                                "update"]))
        self.assertEqual((atlas["version"], atlas["publisher"], atlas["install_date"]), ("2.1", "Atlas Maker", "2024-01-31"))
        self.assertIsNone(atlas["update"])
        # The folder holds more than the registry's 1 KiB: the size is measured.
        self.assertGreater(atlas["estimate_size"], 300000)
        for record in programs:
            prefix = "data:image/png;base64,"
            self.assertTrue(record["icon"].startswith(prefix), record["name"])
            png = base64.b64decode(record["icon"][len(prefix):])
            self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n", record["name"])
        width, height = struct.unpack(">II", base64.b64decode(atlas["icon"][22:])[16:24])
        self.assertEqual((width, height), (24, 16))  # the image file is its own icon
        icons = os.path.join(desktop.env["XDG_DATA_HOME"], "Talvik", "VemoraStore", "icons")
        self.assertEqual(len(os.listdir(icons)), 2)

    def test_02_a_removed_program_leaves_the_list_and_its_icon_the_cache(self):
        reg("delete", WOW_UNINSTALL + "Beaver")
        _, programs = program_update_after_init()
        self.assertEqual([p["name"] for p in programs], ["Atlas 地图"])
        icons = os.path.join(desktop.env["XDG_DATA_HOME"], "Talvik", "VemoraStore", "icons")
        self.assertEqual(len(os.listdir(icons)), 1)

    def test_03_open_installed_app_starts_the_executable(self):
        reg("set", USER_UNINSTALL + "{A7-GUID}", "DisplayIcon", "REG_SZ", '"C:\\Program Files\\Atlas\\atlas.exe",0')
        self.assertEqual(session.invoke("open_installed_app", {"appName": "Nobody"}), ("ok", None))
        self.assertEqual(session.invoke("open_installed_app", {"appName": "Atlas 地图"}), ("ok", None))
        expected = reg("drive", "C:\\Program Files\\Atlas\\atlas.exe").strip()
        wait_until(lambda: opened_files(), what="the opener")
        self.assertEqual(opened_files(), [expected])


if __name__ == "__main__":
    unittest.main()
