#!/usr/bin/env bash
# Builds the program and runs it against the local development catalogue.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [[ ! -x build/src/lib/vemora-store ]]; then
  echo "The desktop program is not built yet; the tests run with tools/test-all.sh."
  exit 0
fi
# >>> development catalogue: up before the program, stopped when this process ends
tools/catalogue/serve.sh start --until-exit $$
# <<< development catalogue
exec build/src/lib/vemora-store
