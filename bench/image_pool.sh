#!/usr/bin/env bash
# Times app_data and category_data alone and beside 100 hanging pictures
# (medians per call; see bench/image_pool_bench.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEMORA_DESKTOP=OFF >/dev/null
cmake --build "$build" --target image_pool_bench >/dev/null
"$build/tests/api/image_pool_bench" 2>&1 >/dev/null
