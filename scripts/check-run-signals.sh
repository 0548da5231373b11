#!/usr/bin/env bash
# Checks that scripts/run.sh ends its client and servers, and itself, within 2 s when the
# script alone gets a signal: scripts/check-run-signals.sh [TERM|INT ...] (default: both).
# Runs without a display; QV_DEMO_BIN (a run folder built already) passes through to run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
signals=("$@")
[ ${#signals[@]} -gt 0 ] || signals=(TERM INT)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=0
# Job control: a background job of a script would otherwise start with SIGINT ignored, and
# bash cannot trap a signal ignored on entry.
set -m

for sig in "${signals[@]}"; do
  echo "== SIG$sig to scripts/run.sh"
  env -u DISPLAY -u WAYLAND_DISPLAY bash scripts/run.sh > "$log" 2>&1 &
  script=$!
  # The client says so once it is in its room (in either language).
  for _ in $(seq 1 6000); do
    grep -qE "entered room|已进入会议室" "$log" && break
    kill -0 "$script" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -qE "entered room|已进入会议室" "$log"; then
    echo "   the demo did not start:"; cat "$log"; kill -TERM "$script" 2>/dev/null || true
    wait "$script" 2>/dev/null || true
    exit 1
  fi
  children=$(pgrep -P "$script" | tr '\n' ' ')
  echo "   script $script, its programs: $children"
  sent=$(date +%s%N)
  kill "-$sig" "$script"
  status=0
  for _ in $(seq 1 1500); do kill -0 "$script" 2>/dev/null || break; sleep 0.01; done
  took=$(( ($(date +%s%N) - sent) / 1000000 ))
  if kill -0 "$script" 2>/dev/null; then
    echo "   FAIL: the script is still running 15 s later"; failed=1
    kill -KILL "$script" 2>/dev/null || true
  elif [ "$took" -gt 2000 ]; then
    echo "   FAIL: the script took $took ms to end (at most 2000)"; failed=1
  else
    echo "   the script ended $took ms after the signal"
  fi
  wait "$script" || status=$?
  left=""
  for pid in $children; do
    if kill -0 "$pid" 2>/dev/null; then left+="$(ps -o pid=,cmd= -p "$pid") "; fi
  done
  if [ -n "$left" ]; then
    echo "   FAIL: still running: $left"; failed=1
    for pid in $children; do kill -KILL "$pid" 2>/dev/null || true; done
  else
    echo "   ok: script ended with status $status, none of its programs is left"
  fi
done
exit $failed
