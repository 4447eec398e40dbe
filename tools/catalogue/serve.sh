#!/usr/bin/env bash
# Starts and stops the development catalogue server by its pid.
#
#   tools/catalogue/serve.sh start [--port N] [--until-exit PID] [--new] [--installers DIR]
#   tools/catalogue/serve.sh stop  [--port N]
#   tools/catalogue/serve.sh status [--port N]
#
# The pid file and the request log live in build/catalogue/ (port 18743 by
# default). With --until-exit the server is stopped as soon as process PID
# has ended, so a caller that exec's into the program still stops it.
# A server that already answers on the port is left alone and not owned;
# with --new that ends the start with status 3 instead of using it.
# --installers DIR serves the real installers in DIR (see server.py).
set -euo pipefail
cd "$(dirname "$0")/../.."

action=${1:-}
shift || true
port=18743
until_exit=""
new=""
installers=()
while (($#)); do
  case $1 in
    --port) port=$2; shift 2 ;;
    --until-exit) until_exit=$2; shift 2 ;;
    --new) new=1; shift ;;
    --installers) installers=(--installers "$2"); shift 2 ;;
    *) echo "serve.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

dir=build/catalogue
pid_file=$dir/server-$port.pid
log_file=$dir/server-$port.log

owned_pid() {
  [[ -f $pid_file ]] || return 1
  local pid
  pid=$(<"$pid_file")
  [[ $pid =~ ^[0-9]+$ ]] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q "catalogue/server.py" \
    && echo "$pid"
}

answering() {
  python3 - "$port" <<'EOF'
import sys, urllib.request
try:
    urllib.request.urlopen("http://127.0.0.1:%s/__dev/state" % sys.argv[1], timeout=2).read()
except Exception:
    sys.exit(1)
EOF
}

start() {
  mkdir -p "$dir"
  if owned_pid >/dev/null || answering; then
    if [[ -n $new ]]; then
      echo "catalogue: a server already answers on 127.0.0.1:$port" >&2
      return 3
    fi
    echo "catalogue: already running on 127.0.0.1:$port"
    return 0
  fi
  python3 tools/catalogue/server.py --port "$port" "${installers[@]}" >"$log_file" 2>&1 &
  local pid=$!
  echo "$pid" >"$pid_file"
  for _ in $(seq 1 100); do
    if grep -q '^listening ' "$log_file" 2>/dev/null; then
      echo "catalogue: $(head -n1 "$log_file") (pid $pid, log $log_file)"
      if [[ -n $until_exit ]]; then
        # Detached watcher: stops this server once the caller has gone.
        (while kill -0 "$until_exit" 2>/dev/null; do sleep 1; done
         kill "$pid" 2>/dev/null || true; rm -f "$pid_file") </dev/null >/dev/null 2>&1 &
        disown
      fi
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "catalogue: did not start; see $log_file" >&2
  kill "$pid" 2>/dev/null || true
  rm -f "$pid_file"
  return 1
}

stop() {
  local pid
  if ! pid=$(owned_pid); then
    rm -f "$pid_file"
    echo "catalogue: not running (no server of ours on port $port)"
    return 0
  fi
  kill "$pid"
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$pid_file"
  echo "catalogue: stopped pid $pid"
}

case $action in
  start) start ;;
  stop) stop ;;
  status) if pid=$(owned_pid); then echo "catalogue: running, pid $pid"; else echo "catalogue: not running"; exit 1; fi ;;
  *) echo "usage: serve.sh start|stop|status [--port N] [--until-exit PID] [--new] [--installers DIR]" >&2; exit 2 ;;
esac
