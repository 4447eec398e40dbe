#!/usr/bin/env bash
# Every test: set-up, the formatting and lint check, the UI's unit tests, the fuzz targets, the normal build
# with all tests (end-to-end included), then the unit tests again under
# AddressSanitizer and UBSan, the threaded ones under ThreadSanitizer, and
# the back end for Windows under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
# An include or a link that runs up a layer fails at once, before any build.
tools/check_layers.py
tools/bootstrap.sh

# Formatting (clang-format, Prettier) and the UI's lint first: a miss fails
# here in a minute, not after the long builds.
tools/format.sh --check

# The UI's own unit tests (bridge wrapper, loading veil, splash sequence).
(cd ui && npm test --silent)

jobs=$(nproc)
logs=$(mktemp -d)

# The catalogue record reader under libFuzzer (clang) for a minute; a crash,
# leak or sanitizer report ends the run with a failure.
CC=clang CXX=clang++ cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$jobs"
mkdir -p build-fuzz/corpus build-fuzz/url_corpus
build-fuzz/record_reader_fuzz -max_total_time=60 -max_len=65536 -print_final_stats=1 \
  build-fuzz/corpus tests/fuzz/corpus
# The URL normaliser the same way, for half a minute.
build-fuzz/url_fuzz -max_total_time=30 -print_final_stats=1 build-fuzz/url_corpus tests/fuzz/url_corpus

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
# Every test carries its own time limit; --timeout is only the fallback.
tools/check_test_timeouts.py build
# The unit tests run once: a flaky one must show.
ctest --test-dir build --output-on-failure --timeout 300 -LE e2e -j "$jobs" | tee "$logs/desktop.txt"
# An end-to-end suite that fails is run once more: the suites drive a real
# X desktop, where a loaded machine now and then loses a window-manager or
# driver step. A real fault fails both runs.
echo "== End-to-end suites"
ctest --test-dir build --output-on-failure --timeout 300 -L e2e --repeat until-pass:2 -j "$jobs" | tee "$logs/e2e.txt"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEMORA_SANITIZE=ON -DVEMORA_DESKTOP=OFF
cmake --build build-asan -j "$jobs"
tools/check_test_timeouts.py build-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --timeout 300 -j "$jobs" | tee "$logs/asan.txt"

# Where threads meet, under ThreadSanitizer: the executables declared with
# LABELS tsan (the download queue, transfers, commands and push threads, the
# program list's icon workers, process waits and installers, the merged
# update checks, the task pools, the idle database connections, the folder
# dialog's claim and the start-up's wait for a lock), so the step stays small.
echo "== ThreadSanitizer: the tests labelled tsan"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEMORA_TSAN=ON -DVEMORA_DESKTOP=OFF
cmake --build build-tsan -j "$jobs" --target tsan_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L tsan | tee "$logs/tsan.txt"

# The back end for Windows, cross-built with mingw-w64 (its libraries from
# Debian's sources, once) and run under Wine against a catalogue of its own.
echo "== The back end for Windows under Wine"
JOBS="$jobs" tools/test-win32.sh | tee "$logs/win32.txt"

# One closing line over every CTest run.
passed=0
failed=0
for log in "$logs"/*.txt; do
  line=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$log" | tail -1)
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
done
echo "ctest: $passed passed, $failed failed"
