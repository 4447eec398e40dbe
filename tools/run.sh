#!/usr/bin/env bash
# Builds the program and runs it against the local development catalogue.
#
#   tools/run.sh [--port N] [--keep]
#
# Only the program and what it needs (the UI bundle, the process helper) are
# built, in build/, whose catalogue address follows the port (18743 by
# default): another port reconfigures build/, which rebuilds only the files
# that hold the address. The catalogue is a fresh one of its own, stopped
# when this script ends; a server this script did not start that already
# answers on the port is reported and the run refused, since the program
# would otherwise talk to it, with whatever state it holds, unnoticed.
# Without a display ($DISPLAY unset) the program runs on a private X server
# instead, writes a screenshot and prints where (--keep leaves it running).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: tools/run.sh [--port N] [--keep]" >&2
  exit 2
}

port=18743
keep=()
while (($#)); do
  case $1 in
    --port)
      [[ ${2:-} =~ ^[0-9]+$ ]] && ((10#$2 >= 1 && 10#$2 <= 65535)) || usage
      port=$((10#$2))
      shift 2
      ;;
    --keep) keep=(--keep); shift ;;
    *) usage ;;
  esac
done

# Anything accepting connections counts, not only a development catalogue.
port_answers() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }

refuse_busy_port() {
  echo "run.sh: something this script did not start already answers on 127.0.0.1:$port," >&2
  if tools/catalogue/serve.sh status --port "$port" >/dev/null 2>&1; then
    echo "  a development catalogue started by tools/catalogue/serve.sh;" >&2
    echo "  stop it with: tools/catalogue/serve.sh stop --port $port" >&2
  else
    echo "  and the program would talk to it instead of a fresh catalogue." >&2
    echo "  See what it is with: ss -ltnp 'sport = :$port'" >&2
  fi
  echo "  Or run on another port: tools/run.sh --port N" >&2
  exit 1
}

# Before the build, so a taken port costs no waiting.
port_answers && refuse_busy_port

tools/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEMORA_API_BASE_URL="http://127.0.0.1:$port" >/dev/null
cmake --build build -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target vemora-store

# >>> development catalogue: up before the program, stopped when this process ends
# --new: a server that came up on the port during the build is refused too.
started=0
tools/catalogue/serve.sh start --new --port "$port" --until-exit $$ || started=$?
((started != 3)) || refuse_busy_port
((started == 0)) || exit 1
# <<< development catalogue
# >>> the program: on the user's display, or on a private one when there is none
if [[ -n ${DISPLAY:-} ]]; then
  build/src/lib/vemora-store
else
  tools/headless_run.sh build/src/lib/vemora-store "${keep[@]}"
fi
# <<< the program
