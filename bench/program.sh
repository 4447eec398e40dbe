#!/usr/bin/env bash
# Times the installed-program list: the registry scan over 1,000 stand-in
# entries beside a bare loop reading the same files, the in-memory decode,
# dedup and sort, and a refresh of 200 programs with cached icons.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEMORA_DESKTOP=OFF >/dev/null
cmake --build "$build" --target program_bench >/dev/null
# The scan's and the refresh's log lines go to standard output; figures to standard error.
"$build/tests/utils/program/program_bench" 2>&1 >/dev/null
