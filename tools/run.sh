#!/usr/bin/env bash
# Builds the program and runs it against the local development catalogue.
# Without a display ($DISPLAY unset) it runs on a private X server instead,
# writes a screenshot and prints where (--keep leaves it running).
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
# >>> the program: on the user's display, or on a private one when there is none
if [[ -n ${DISPLAY:-} ]]; then
  build/src/lib/vemora-store
else
  tools/headless_run.sh build/src/lib/vemora-store "$@"
fi
# <<< the program
