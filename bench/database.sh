#!/usr/bin/env bash
# Times the start-up initialisation of "Store.dat" with 10,000 download and
# 5,000 app rows (median of 5 runs) and prints rows per second.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEMORA_DESKTOP=OFF >/dev/null
cmake --build "$build" --target database_bench >/dev/null
"$build/tests/utils/database/database_bench" 2>&1 >/dev/null
