#!/usr/bin/env python3
"""Real installers for the development catalogue's --installers folder.

  catalogue_installers.py OUT_DIR PROGRAM_EXE MAKENSIS WIXL

Builds, for the seeded catalogue's names and versions, a 64-bit NSIS setup
of the application NSIS_APP at its version and at the version a release
gives it next, and a wixl package of MSI_APP, named as the catalogue
serves them (app{id}_{version}.exe / .msi); PROGRAM_EXE is the program
they install. OUT_DIR/../catalogue_installers.json names them for the
tests. An empty MAKENSIS or WIXL leaves that kind out (its cases skip).
"""

import json
import os
import shutil
import subprocess
import sys
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "catalogue"))
import seed  # noqa: E402

NSIS_APP = 1002  # its record's installer parameters are "/S"
MSI_APP = 1005
# Wine's installer service lists a package whose product name is Chinese
# with an empty DisplayName (seen with wixl's UTF-8 and code page 936
# string tables alike), so the package carries a Latin name, which the
# tests give the catalogue's record too.
MSI_NAME = "Vemora Player"
HERE = os.path.dirname(os.path.abspath(__file__))


def next_version(version):
    """The version /__dev/release gives by default: the last number + 1."""
    parts = version.split(".")
    parts[-1] = str(int(parts[-1]) + 1) if parts[-1].isdigit() else parts[-1] + "1"
    return ".".join(parts)


def filled(template, values):
    with open(os.path.join(HERE, template), encoding="utf-8") as f:
        text = f.read()
    for key, value in values.items():
        text = text.replace("@%s@" % key, value)
    return text


def nsis_setup(makensis, out_dir, program, app, version):
    slug = "app%d" % app["app_id"]
    script = os.path.join(out_dir, "%s_%s.nsi" % (slug, version))
    text = filled("catalogue_setup.nsi", {"NAME": app["app_name"], "VERSION": version,
                                          "PUBLISHER": app["developer"], "SLUG": slug})
    # makensis reads a script with a byte-order mark as UTF-8, whatever the locale.
    with open(script, "w", encoding="utf-8-sig") as f:
        f.write(text)
    out = os.path.join(out_dir, "%s_%s.exe" % (slug, version))
    subprocess.run([makensis, "-V2", "-DOUT=" + out, "-DAPP=" + program, script], check=True)
    os.remove(script)
    return out


def msi_package(wixl, out_dir, program, app):
    slug = "app%d" % app["app_id"]
    codes = {name: "{%s}" % str(uuid.uuid5(uuid.NAMESPACE_URL, "vemora:%s:%s" % (slug, name))).upper()
             for name in ("PRODUCT_CODE", "UPGRADE_CODE", "COMPONENT_CODE")}
    # wixl reads the files a package names beside its source, by relative name.
    work = os.path.join(out_dir, "%s.wixl" % slug)
    os.makedirs(work, exist_ok=True)
    shutil.copy(program, os.path.join(work, "program.exe"))
    source = os.path.join(work, "%s.wxs" % slug)
    values = {"NAME": MSI_NAME, "VERSION": app["version_name"], "PUBLISHER": "Vemora Test Publisher", "SLUG": slug}
    values.update(codes)
    with open(source, "w", encoding="utf-8") as f:
        f.write(filled("catalogue_product.wxs", values))
    out = os.path.join(out_dir, "%s_%s.msi" % (slug, app["version_name"]))
    subprocess.run([wixl, "-a", "x64", "-D", "App=program.exe", "-o", out, source], check=True)
    shutil.rmtree(work)
    return out


def main(argv):
    out_dir, program, makensis, wixl = argv
    os.makedirs(out_dir, exist_ok=True)
    catalogue = seed.build_catalogue("http://127.0.0.1")
    listing = {}
    if makensis:
        app = catalogue.by_id[NSIS_APP]
        version = app["version_name"]
        for v in (version, next_version(version)):
            nsis_setup(makensis, out_dir, program, app, v)
        listing["nsis"] = {"app_id": NSIS_APP, "name": app["app_name"], "version": version,
                           "next_version": next_version(version)}
    if wixl:
        app = catalogue.by_id[MSI_APP]
        msi_package(wixl, out_dir, program, app)
        listing["msi"] = {"app_id": MSI_APP, "name": MSI_NAME, "version": app["version_name"]}
    with open(os.path.join(out_dir, "..", "catalogue_installers.json"), "w", encoding="utf-8") as f:
        json.dump(listing, f, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1:])
