#!/usr/bin/env bash
# Times the catalogue client: cached app_data, component_data and
# app_data_get_cache answered by the back end (median per call over 10,000
# calls, with their targets, beside a fresh open + select of the row), and
# the record reader's throughput on a 1 MiB catalogue page beside
# nlohmann-json's plain parse.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEMORA_DESKTOP=OFF >/dev/null
cmake --build "$build" --target catalogue_bench >/dev/null
# The refresh task prints "Async check" on standard output; the figures go to standard error.
"$build/tests/api/catalogue_bench" 2>&1 >/dev/null
