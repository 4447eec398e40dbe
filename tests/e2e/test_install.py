"""End-to-end: one application's whole life in the real program, driven
through the bridge against the development catalogue: it is downloaded and
its installer (a shell script of the catalogue's) runs, the program appears
in "program_update" with its icon, download_open starts it through the
desktop's handler (a recorder stands in), a new release is offered by
update_init, update_all downloads and installs it, and uninstall removes it.

The tests share one running program and run in the order of their names."""

import json
import os
import unittest
import urllib.request

import test_programs
from desktop import Desktop, wait_until

PROGRAM = os.environ.get("VEMORA_PROGRAM", "build/src/lib/vemora-store")
ARTIFACTS = os.environ.get("VEMORA_E2E_ARTIFACTS", os.path.join(os.getcwd(), "e2e-artifacts"))

desktop = None
program = None
session = None
catalogue = None
app = None


def catalogue_call(method, path, body=None):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(catalogue + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as response:
        return json.loads(response.read() or b"null")


def setUpModule():
    global desktop, program, session, catalogue, app
    desktop = Desktop().start()
    test_programs.desktop = desktop  # its registry and opener helpers work on this desktop
    test_programs.install_recording_opener()
    catalogue = desktop.start_catalogue()
    app = catalogue_call("GET", "/api/v1/apps/%d" % catalogue_call("GET", "/__dev/state")["app_ids"][0])["data"]
    os.makedirs(ARTIFACTS, exist_ok=True)
    with open(os.path.join(ARTIFACTS, "install.log"), "w") as log:
        started = desktop.start_program(PROGRAM, log=log, trace=True, attach="first")
    program, session = started.process, started.session
    wait_until(session.select_main, what="the store's window")
    # Every event of interest is kept in the page, in arrival order.
    session.execute_async("""
        const done = arguments[arguments.length - 1];
        window.__seen = [];
        const bridge = window.__VEMORA__;
        Promise.all(['program_update', 'install_error', 'download_progress'].map((name) =>
          bridge.listen(name, (event) => window.__seen.push([name, event.payload])))).then(() => done(true));
    """)
    downloads = os.path.join(desktop.root, "downloads")
    os.makedirs(downloads)
    reply = session.invoke("setting_save", {"downloadPath": downloads, "speedLimit": 0, "speedLimitValue": 1024})
    assert reply == ("ok", None), reply


def tearDownModule():
    if session is not None:
        session.close()
    if desktop is not None:
        desktop.close()


def seen(name):
    return [payload for event, payload in session.execute("return window.__seen") if event == name]


def latest_program(name):
    """The program of that name in the latest "program_update", or None."""
    lists = seen("program_update")
    if not lists:
        return None
    return next((p for p in lists[-1] if p["name"] == name), None)


def download_row():
    reply = session.invoke("download_data")
    assert reply[0] == "ok", reply
    return next((r for r in reply[1] if r["app_id"] == app["app_id"]), None)


class Install(unittest.TestCase):
    def test_01_a_download_with_launch_installs_and_lists_the_program(self):
        self.assertEqual(session.invoke("download_start_smart", {"appId": app["app_id"], "needLaunch": True}),
                         ("ok", None))
        installed = wait_until(lambda: latest_program(app["app_name"]), timeout=60, what="the installed program")
        self.assertEqual(installed["version"], app["version_name"])
        self.assertEqual(installed["publisher"], app["developer"])
        self.assertTrue(installed["icon"].startswith("data:image/png;base64,"))
        # The folder holds more than the EstimatedSize the entry states.
        self.assertGreater(installed["estimate_size"], 16 * 1024)
        self.assertIsNone(installed["update"])
        row = wait_until(lambda: (lambda r: r if r and r["install_status"] == 2 else None)(download_row()),
                         what="the installed row")
        self.assertEqual((row["status"], row["install_program"]), (3, app["app_name"]))
        self.assertEqual(seen("install_error"), [])
        # The push thread sent the row while it was installing.
        self.assertTrue(any(r["app_id"] == app["app_id"] and r["install_status"] == 1
                            for batch in seen("download_progress") for r in batch))

    def test_02_download_open_starts_the_program(self):
        self.assertEqual(session.invoke("download_open", {"appId": app["app_id"]}), ("ok", None))
        expected = test_programs.reg("drive", "C:\\Program Files\\app%d\\app%d.exe" % (app["app_id"], app["app_id"]))
        wait_until(lambda: test_programs.opened_files(), what="the opener")
        self.assertEqual(test_programs.opened_files(), [expected.strip()])

    def test_03_a_new_release_is_offered(self):
        global app
        released = catalogue_call("POST", "/__dev/release", {"app_id": app["app_id"]})
        self.assertNotEqual(released["version_name"], app["version_name"])
        self.assertEqual(session.invoke("update_init"), ("ok", None))
        offered = wait_until(lambda: (lambda p: p if p and p["update"] else None)(latest_program(app["app_name"])),
                             what="the update offer")
        self.assertEqual(offered["version"], app["version_name"])
        self.assertEqual(offered["update"]["version"], released["version_name"])
        self.assertEqual(offered["update"]["app_id"], app["app_id"])
        self.assertEqual(offered["update"]["size"], released["size"])
        app = released

    def test_04_update_all_installs_the_new_release(self):
        self.assertEqual(session.invoke("update_all"), ("ok", None))
        updated = wait_until(lambda: (lambda p: p if p and p["version"] == app["version_name"] else None)(
            latest_program(app["app_name"])), timeout=60, what="the new version installed")
        self.assertTrue(updated["icon"].startswith("data:image/png;base64,"))
        self.assertEqual(download_row()["install_status"], 2)
        # Checked again, nothing newer is offered.
        self.assertEqual(session.invoke("update_init"), ("ok", None))
        wait_until(lambda: (lambda p: p and p["update"] is None)(latest_program(app["app_name"])),
                   what="no offer after the update")

    def test_05_uninstall_removes_the_program(self):
        self.assertEqual(session.invoke("uninstall", {"name": app["app_name"]}),
                         ("ok", {"code": 0, "msg": "", "data": None}))
        wait_until(lambda: seen("program_update") and latest_program(app["app_name"]) is None,
                   what="the program gone from the list")
        folder = test_programs.reg("drive", "C:\\Program Files\\app%d" % app["app_id"]).strip()
        self.assertFalse(os.path.exists(folder))
        self.assertEqual(session.invoke("uninstall", {"name": app["app_name"]}),
                         ("ok", {"code": 0, "msg": "", "data": None}))


if __name__ == "__main__":
    unittest.main()
