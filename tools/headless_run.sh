#!/usr/bin/env bash
# Runs the program on a private X desktop (Xvfb, openbox, xcompmgr) for a
# machine without a display: waits for the store page, writes a screenshot
# and prints where. With --keep the program stays up until Ctrl+C.
#   tools/headless_run.sh PROGRAM [--keep]
set -euo pipefail
program=$1
keep=${2:-}
out_dir=${VEMORA_SCREENSHOT_DIR:-$PWD/out}
mkdir -p "$out_dir"
work=$(mktemp -d /tmp/vemora-run-XXXXXX)
pids=()

cleanup() {
  # Stop what we started, newest first, each by its own pid.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(tr -d '\n' <"$work/display")
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
xcompmgr >"$work/xcompmgr.log" 2>&1 &
pids+=($!)

VEMORA_TRACE_STARTUP=1 "$program" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")

echo "Started on the private display $DISPLAY; waiting for the store page..."
for _ in $(seq 300); do grep -qs 'first-message main' "$work/program.log" && break; sleep 0.1; done
if ! grep -q 'first-message main' "$work/program.log"; then
  echo "The store page did not come up; the program said:" >&2
  cat "$work/program.log" >&2
  exit 1
fi
# The splash window closes when its sequence ends; then "main" shows alone.
for _ in $(seq 150); do
  [[ $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | wc -l) -le 1 ]] && break
  sleep 0.1
done
sleep 1
shot="$out_dir/vemora-store.png"
import -window root "$shot"
echo "Screenshot of the running program: $shot"
if [[ $keep == --keep ]]; then
  echo "Running on $DISPLAY; Ctrl+C ends it."
  wait "$program_pid"
fi
