#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need, and
# the UI's npm packages. Quick when everything is present: apt runs only
# when dpkg reports a package missing.
#
#   tools/bootstrap.sh [--win32 BUILD_DIR]
#
# With --win32 it also builds the Windows build's libraries from Debian's
# sources into BUILD_DIR (tools/win32-libraries.sh; kept there, rebuilt
# only when a pinned version changes).
set -euo pipefail
cd "$(dirname "$0")/.."
win32_build=""
if [[ ${1:-} == --win32 ]]; then
  [[ -n ${2:-} ]] || { echo "usage: tools/bootstrap.sh [--win32 BUILD_DIR]" >&2; exit 2; }
  win32_build=$2
fi

packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  # libraries
  libwebkit2gtk-4.1-dev libgtk-3-dev libsqlite3-dev nlohmann-json3-dev
  libcurl4-openssl-dev libssl-dev libpng-dev libbrotli-dev libasio-dev libglib2.0-dev libidn2-dev
  libgtest-dev libgmock-dev
  # the pinyin dictionary the program-name order is generated from
  golang-github-mozillazg-go-pinyin-dev
  # fuzzing and sanitizers
  clang libclang-rt-14-dev
  # the C++ formatter (tools/format.sh), at the version the sources follow
  clang-format-14
  # the Windows platform files: cross compiler, GoogleTest's sources and Wine
  # (the wine wrapper is only a recommendation of wine64)
  g++-mingw-w64-x86-64-posix googletest wine64 wine
  # the Windows build of the libraries, from Debian's sources
  # (tools/win32-libraries.sh): unpacking, SQLite's amalgamation, zlib
  dpkg-dev tcl libz-mingw-w64-dev
  # real installers for the Windows suite: NSIS setup programs and
  # installer-service packages, built from sources in tests/win32
  nsis wixl
  # the UI build; the window icon is rendered from the logo's SVG
  nodejs npm librsvg2-bin
  # the UI's fallback font for Chinese text, with a real bold face
  fonts-noto-cjk
  # development catalogue server and scripts
  python3
  # the splash animation: glyph outlines read from Noto Sans CJK with fontTools
  python3-fonttools
  # end-to-end tests: X server, window manager, compositor, fonts, driver
  xvfb xauth openbox xcompmgr fonts-wqy-microhei webkit2gtk-driver
  xdotool x11-utils imagemagick dbus-x11 dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The machine ships its own Node.js and npm; Debian's are only a fallback.
if command -v node >/dev/null && command -v npm >/dev/null; then
  kept=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || kept+=("$p"); done
  missing=("${kept[@]}")
fi

if ((${#missing[@]})); then
  echo "bootstrap: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [[ -f ui/package-lock.json ]]; then
  if [[ ! -d ui/node_modules ]] || [[ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]]; then
    (cd ui && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi

if [[ -n $win32_build ]]; then
  tools/win32-libraries.sh "$win32_build"
fi
