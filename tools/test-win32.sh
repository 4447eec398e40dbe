#!/usr/bin/env bash
# The back end for Windows: its libraries cross-built from Debian's sources
# (once, kept in the build folder), the whole back end cross-built with
# mingw-w64, and its tests run under Wine in a private prefix (and HOME),
# on a private X server that is up before the first Wine call. The prefix
# is booted and one Wine session opened before CTest and held to its end,
# so no test pays for the first start or owns the session's processes. The
# back end asks the development catalogue on 127.0.0.1:PORT (18743 by
# default), which the suite starts itself.
#
#   tools/test-win32.sh [--port N] [-- CTEST_ARGUMENTS...]
#
# Prints CTest's summary; the exit code is CTest's.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${WIN32_BUILD_DIR:-build-win32}
jobs=${JOBS:-$(nproc)}
port=18743
usage() {
  echo "usage: tools/test-win32.sh [--port N] [-- CTEST_ARGUMENTS...]" >&2
  exit 2
}
while (($#)); do
  case $1 in
    --port) [[ ${2:-} =~ ^[0-9]+$ ]] || usage; port=$2; shift 2 ;;
    --) shift; break ;;
    *) usage ;;
  esac
done

started=$(date +%s)
tools/bootstrap.sh --win32 "$build"
echo "win32: libraries ready in $(( $(date +%s) - started )) s"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEMORA_API_BASE_URL="http://127.0.0.1:$port" \
  --toolchain "$PWD/cmake/toolchains/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" -j "$jobs"

scratch=$(mktemp -d)
# The X server picks a free display itself and writes its number once it
# accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
session=""
cleanup() {
  [[ -z $session ]] || kill "$session" 2>/dev/null || true
  WINEPREFIX="$scratch/prefix" wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
for _ in $(seq 100); do [[ -s $scratch/display ]] && break; sleep 0.1; done
display=$(tr -d '\n' <"$scratch/display")
[[ -n $display ]] || { echo "win32: the X server did not start"; exit 1; }

export DISPLAY=":$display" HOME="$scratch/home" WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$HOME"
started=$(date +%s)
wineboot --init >/dev/null 2>&1
wineserver -w
# One Wine session for the whole run, opened by a program of ours whose
# output goes to a file: the session's system processes inherit it, and no
# test's output pipe stays open after the test (tests/win32/wine_session.cpp).
wine "$build/tests/win32/wine_session.exe" </dev/null >"$scratch/session.log" 2>&1 &
session=$!
for _ in $(seq 600); do grep -q "^ready" "$scratch/session.log" 2>/dev/null && break; sleep 0.1; done
grep -q "^ready" "$scratch/session.log" || { echo "win32: the Wine session did not start"; exit 1; }
echo "win32: Wine prefix and session ready in $(( $(date +%s) - started )) s"

ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
