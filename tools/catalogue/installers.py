"""Installer files of the development catalogue: shell scripts that install.

Every application's installer is a POSIX shell script (it carries its own
"#!/bin/sh" line, so the store can start it directly) padded with a comment
to the size in the application's record; its MD5 is the record's md5. Run
on the store's machine, it plays a Windows installer against the store's
registry stand-in and drive folders (tools/registry/registry.sh, which it
finds at the path of this checkout):

- files under "C:\\Program Files\\<slug>": "<slug>.exe" (the program, a
  stand-in that writes the time it ran to "opened" beside itself),
  "uninst.exe" (the uninstaller) and a data file, together larger than the
  EstimatedSize the entry states;
- the uninstall entry: DisplayName = the catalogue's app_name,
  DisplayVersion, Publisher, InstallDate (YYYYMMDD, YYYY-MM-DD or none, by
  application), EstimatedSize, DisplayIcon "C:\\...\\<slug>.exe",0, a
  quoted InstallLocation, UninstallString and QuietUninstallString ("/S");
  the entry's location is by application (64-bit view, 32-bit view or the
  user's);
- for every fourth application the program file named by DisplayIcon is
  not placed (as with an installer-service product), but a Windows
  Installer product registration whose ProductIcon (a PNG under
  "C:\\Windows\\Installer") names the entry's key gives the icon.

The uninstaller copies itself to a temporary folder, starts the copy and
ends; the copy removes the entry and the folder.

Installer modes (POST /__dev/installer {"app_id", "mode"}):
  plain            installs and ends with 0
  hand_off         ends with 0 at once; a child installs 300 ms later
  busy_parent      short children come and go while it installs, then 0
  cancel           ends with 1602 (cancelled), installs nothing
  cancel_leftover  ends with 1602; a child it started lives 500 ms longer
  fail             ends with 1603, installs nothing
  no_entry         ends with 0, writes files but no entry
  other_version    installs with DisplayVersion = version + ".1"
  hang             waits until the file "C:\\vemora-release-<slug>" exists,
                   then installs and ends with 0
Exit codes above 255 are left for the store's process helper in
$VEMORA_EXIT_CODE_DIR/exit.PID, as the helper expects (Linux keeps only 8
bits of an exit code).
"""

import base64
import os

from png import hue_colour, picture

MODES = ("plain", "hand_off", "busy_parent", "cancel", "cancel_leftover", "fail", "no_entry", "other_version",
         "hang")

REGISTRY_SH = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "registry", "registry.sh"))

UNINSTALL = {
    0: "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    1: "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    2: "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
}
PRODUCTS = "HKLM\\SOFTWARE\\Classes\\Installer\\Products"


def _quote(text):
    """A single-quoted shell word."""
    return "'" + text.replace("'", "'\\''") + "'"


def slug_of(app_id):
    return "app%d" % app_id


def uses_product_icon(index):
    return index % 4 == 3


def entry_key(app_id, index):
    if uses_product_icon(index):
        return "{6E9A%04d-5EED-4000-8000-%012d}" % (app_id % 10000, app_id)
    return slug_of(app_id)


SCRIPT = r"""#!/bin/sh
# VEMORA DEVELOPMENT INSTALLER app_id=@APP_ID@ version=@VERSION@ mode=@MODE@
REG=@REG@
NAME=@NAME@
VERSION=@VERSION_Q@
PUBLISHER=@PUBLISHER@
SLUG=@SLUG@
KEY=@KEY@
LOCATION="C:\\Program Files\\$SLUG"
DIR=$("$REG" drive "$LOCATION") || exit 1

finish() {
  if [ -n "$VEMORA_EXIT_CODE_DIR" ]; then echo "$1" > "$VEMORA_EXIT_CODE_DIR/exit.$$"; fi
  exit $(($1 % 256))
}

files() {
  mkdir -p "$DIR"
@MAKE_EXE@
  head -c 65536 /dev/zero > "$DIR/data.bin"
  cat > "$DIR/uninst.exe" <<'UNINSTALL'
#!/bin/sh
# Copies itself away, starts the copy and ends, as uninstallers do.
if [ "$1" != "--copy" ]; then
  tmp=$(mktemp -d) || exit 1
  cp "$0" "$tmp/Un_A.exe" && chmod +x "$tmp/Un_A.exe" || exit 1
  "$tmp/Un_A.exe" --copy "$@" &
  exit 0
fi
sleep 0.2
UNINSTALL
  cat >> "$DIR/uninst.exe" <<UNINSTALL
"$REG" delete '$KEY_PATH'
@PRODUCT_DELETE@
rm -rf '$DIR'
rm -rf "\$(dirname "\$0")"
exit 0
UNINSTALL
  chmod +x "$DIR/uninst.exe"
}

entry() {
  "$REG" add-key "$KEY_PATH" || exit 1
  "$REG" set "$KEY_PATH" DisplayName REG_SZ "$NAME"
  "$REG" set "$KEY_PATH" DisplayVersion REG_SZ "$1"
  "$REG" set "$KEY_PATH" Publisher REG_SZ "$PUBLISHER"
@INSTALL_DATE@
  "$REG" set "$KEY_PATH" EstimatedSize REG_DWORD 16
@DISPLAY_ICON@
  "$REG" set "$KEY_PATH" InstallLocation REG_SZ "\"$LOCATION\""
  "$REG" set "$KEY_PATH" UninstallString REG_SZ "\"$LOCATION\\uninst.exe\""
  "$REG" set "$KEY_PATH" QuietUninstallString REG_SZ "\"$LOCATION\\uninst.exe\" /S"
}

product_icon() {
  icon_dir=$("$REG" drive "C:\\Windows\\Installer\\$KEY")
  mkdir -p "$icon_dir"
  printf '%s' @ICON_PNG@ | base64 -d > "$icon_dir/icon.png"
  "$REG" add-key "$PRODUCT_PATH"
  "$REG" set "$PRODUCT_PATH" ProductName REG_SZ "$NAME"
  "$REG" set "$PRODUCT_PATH" ProductIcon REG_SZ "C:\\Windows\\Installer\\$KEY\\icon.png"
}

install() {
  files
  entry "$1"
@PRODUCT_CALL@
}

KEY_PATH=@KEY_PATH@
PRODUCT_PATH=@PRODUCT_PATH@
MODE=@MODE@
case "$1" in
  --worker) sleep 0.3; install "$VERSION"; finish 0 ;;
  --linger) sleep 0.5; finish 0 ;;
  --short) sleep 0.05; finish 3 ;;
esac
case "$MODE" in
  plain) install "$VERSION"; finish 0 ;;
  hand_off) "$0" --worker & finish 0 ;;
  busy_parent)
    for i in 1 2 3; do "$0" --short; done
    install "$VERSION"
    finish 0 ;;
  cancel) finish 1602 ;;
  cancel_leftover) "$0" --linger & finish 1602 ;;
  fail) finish 1603 ;;
  no_entry) files; finish 0 ;;
  other_version) install "$VERSION.1"; finish 0 ;;
  hang)
    release=$("$REG" drive "C:\\vemora-release-$SLUG")
    while [ ! -e "$release" ]; do sleep 0.1; done
    install "$VERSION"
    finish 0 ;;
esac
finish 1
"""


# The installed program: a stand-in that runs when the store opens it and
# leaves the time it ran in "opened" beside itself.
STAND_IN = """  cat > "$DIR/$SLUG.exe" <<'PROGRAM'
#!/bin/sh
date +%s > "$(dirname "$0")/opened"
PROGRAM
  chmod +x "$DIR/$SLUG.exe\""""


def main(argv):
    """installers.py APP_ID INDEX NAME VERSION PUBLISHER MODE: the script, unpadded."""
    app_id, index, name, version, publisher, mode = argv
    os.write(1, script(int(app_id), int(index), name, version, publisher, 0, mode))


def script(app_id, index, name, version, publisher, size, mode="plain"):
    """The installer's bytes, padded to `size` when it is larger."""
    if mode not in MODES:
        raise ValueError("no installer mode %r" % mode)
    slug = slug_of(app_id)
    key = entry_key(app_id, index)
    location = UNINSTALL[index % 3]
    product = uses_product_icon(index)
    dates = ['  "$REG" set "$KEY_PATH" InstallDate REG_SZ "$(date +%Y%m%d)"',
             '  "$REG" set "$KEY_PATH" InstallDate REG_SZ "$(date +%Y-%m-%d)"',
             '']
    icon = '  "$REG" set "$KEY_PATH" DisplayIcon REG_SZ "\\"$LOCATION\\\\$SLUG.exe\\",0"'
    make_exe = "  :" if product else STAND_IN
    png = base64.b64encode(picture(32, 32, hue_colour((index * 0.618034) % 1.0))).decode()
    values = {
        "@APP_ID@": str(app_id),
        "@VERSION@": version,
        "@MODE@": mode,
        "@REG@": _quote(REGISTRY_SH),
        "@NAME@": _quote(name),
        "@VERSION_Q@": _quote(version),
        "@PUBLISHER@": _quote(publisher),
        "@SLUG@": _quote(slug),
        "@KEY@": _quote(key),
        "@KEY_PATH@": _quote(location + "\\" + key),
        "@PRODUCT_PATH@": _quote(PRODUCTS + "\\" + key.strip("{}").replace("-", "")),
        "@INSTALL_DATE@": dates[index % 3],
        "@DISPLAY_ICON@": icon,
        "@MAKE_EXE@": make_exe,
        "@PRODUCT_CALL@": "  product_icon" if product else "  :",
        "@PRODUCT_DELETE@": '"$REG" delete \'$PRODUCT_PATH\'' if product else "",
        "@ICON_PNG@": _quote(png),
    }
    text = SCRIPT
    for placeholder, value in values.items():
        text = text.replace(placeholder, value)
    data = text.encode("utf-8")
    if len(data) < size:
        pad = b"\n#" + b"-" * max(0, size - len(data) - 3) + b"\n"
        data += pad[:size - len(data)]
    return data


if __name__ == "__main__":
    import sys
    main(sys.argv[1:])
