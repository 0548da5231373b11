#!/usr/bin/env bash
# What a call's sound costs the machine: the demo (scripts/run.sh) headless with its own
# PulseAudio server, alice in room 1, then bob, then carol (scripts/demo-client.sh), each
# step measured for QV_BENCH_SECONDS (default 60) after QV_BENCH_SETTLE (default 15) s.
# The whole call runs twice in one go: with the playback stream attributes the clients
# asked for before ("floor", QV_SOUND_FLOOR_ATTRS=1) and with today's ("lean"), and the figures are printed
# side by side. Per step: the sound server's and each client's CPU (the nanoseconds of
# /proc/PID/task/*/schedstat) and wake-ups a second (how often its threads were put on a
# CPU); then each run's "Final latency" lines from the sound server's log and each
# client's playback underflows (the clients' logs).
#   scripts/bench-sound.sh            builds what the demo runs (scripts/build.sh), then runs
#   QV_DEMO_BIN=build/bin scripts/bench-sound.sh   runs a run folder built already
# The desktop's sound server, if one runs, is left alone: the demo gets its own, at real-time
# priority as a desktop's runs (QV_DEMO_PULSE_RT=0: at the demo's normal priority).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
seconds=${QV_BENCH_SECONDS:-60}
export QV_DEMO_PULSE_RT=${QV_DEMO_PULSE_RT:-1}
settle=${QV_BENCH_SETTLE:-15}

if [ -z "${QV_DEMO_BIN:-}" ]; then
  bash scripts/build.sh Quvelan QPlayer Roomhop QVUpgrade QVLink QuvlF QuvlWBMT qvconfserver qvavserver \
    qvfileserver qvwbserver qvscreenserver qvstreamserver qvconfserver_demo qv_upgrade_demo qv_skins \
    qv_language qv_default_ini
  export QV_DEMO_BIN=$top/build/bin
fi
run=$(cd "$QV_DEMO_BIN" && pwd)
demo=$(dirname "$run")/demo
out=$demo/bench-sound
rm -rf "$out"
mkdir -p "$out"

started=()
stop_all() {
  local p
  for p in "${started[@]}"; do
    kill -TERM "$p" 2>/dev/null || true
  done
  for p in "${started[@]}"; do
    wait "$p" 2>/dev/null || true
  done
  started=()
}
trap stop_all EXIT

# The pid of the named child of a process, once it runs.
child() {
  local parent=$1 name=$2 pid=""
  for _ in $(seq 1 1200); do
    pid=$(pgrep -P "$parent" -x "$name" || true)
    [ -n "$pid" ] && { echo "$pid"; return 0; }
    kill -0 "$parent" 2>/dev/null || return 1
    sleep 0.5
  done
  return 1
}

# One line a process: pid, nanoseconds on a CPU and times put on one, summed over its threads.
snapshot() {
  local pid
  for pid in "$@"; do
    cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk -v p="$pid" '{ ns += $1; n += $3 } END { print p, ns, n }'
  done
}

# measure <label> <pid>...: one line "<label> cpu% wakes/s" per process after $seconds.
measure() {
  local label=$1
  shift
  local before after start end
  before=$(snapshot "$@")
  start=$(date +%s.%N)
  sleep "$seconds"
  after=$(snapshot "$@")
  end=$(date +%s.%N)
  join <(echo "$before" | sort -k1,1) <(echo "$after" | sort -k1,1) |
    awk -v dt="$(echo "$end - $start" | bc)" -v label="$label" \
      '{ printf "%s %d %.2f %.0f\n", label, $1, ($4 - $2) / 1e9 / dt * 100, ($5 - $3) / dt }'
}

# One call: attrs is "floor" (QV_SOUND_FLOOR_ATTRS=1) or "lean" (the default).
call() {
  local attrs=$1 floor=0
  [ "$attrs" = floor ] && floor=1
  local runtime
  runtime=$(mktemp -d)
  echo "== $(date -u +%H:%M:%S) the call with the attributes of $attrs (QV_SOUND_FLOOR_ATTRS=$floor)"
  # No sound server of the desktop's is found: the demo starts its own.
  env -u DISPLAY -u WAYLAND_DISPLAY -u PULSE_SERVER -u PULSE_RUNTIME_PATH -u QV_SOUND XDG_RUNTIME_DIR="$runtime" \
    QV_SOUND_FLOOR_ATTRS=$floor QV_TRACE_STDERR=1 bash scripts/run.sh > "$out/alice-$attrs.log" 2>&1 &
  local demo_pid=$!
  started+=("$demo_pid")
  local pulse alice bob carol script pid
  pulse=$(child "$demo_pid" pulseaudio) || { echo "no sound server; see $out/alice-$attrs.log" >&2; exit 1; }
  alice=$(child "$demo_pid" Quvelan) || { echo "alice did not start; see $out/alice-$attrs.log" >&2; exit 1; }
  sleep "$settle"
  measure "$attrs 1" "$pulse" "$alice" >> "$out/figures"
  local pids=("$pulse" "$alice")
  for user in bob carol; do
    echo "$user" | env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$runtime" QV_SOUND_FLOOR_ATTRS=$floor \
      QV_TRACE_STDERR=1 bash scripts/demo-client.sh "$user" > "$out/$user-$attrs.log" 2>&1 &
    script=$!
    started+=("$script")
    pid=$(child "$script" Quvelan) || { echo "$user did not start; see $out/$user-$attrs.log" >&2; exit 1; }
    pids+=("$pid")
    if [ "$user" = bob ]; then bob=$pid; else carol=$pid; fi
    sleep "$settle"
    measure "$attrs $((${#pids[@]} - 1))" "${pids[@]}" >> "$out/figures"
  done
  stop_all
  rm -rf "$runtime"
  cp "$demo/pulseaudio.log" "$out/pulseaudio-$attrs.log"
  echo "$attrs $pulse $alice $bob $carol" >> "$out/pids"
}

: > "$out/figures"
: > "$out/pids"
call floor
call lean

echo
rt=normal
grep -q 'Successfully enabled SCHED_RR' "$out/pulseaudio-lean.log" && rt=real-time
echo "== Sound server and clients, ${seconds} s a step, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)," \
  "the sound server at $rt priority"
printf '%-8s %-7s %22s %22s %22s %22s\n' members attrs "pulseaudio cpu% wake/s" "alice cpu% wake/s" \
  "bob cpu% wake/s" "carol cpu% wake/s"
for members in 1 2 3; do
  for attrs in floor lean; do
    read -r _ pulse alice bob carol < <(grep "^$attrs " "$out/pids")
    line=$(printf '%-8s %-7s' "$members" "$attrs")
    for pid in "$pulse" "$alice" "$bob" "$carol"; do
      cell=$(awk -v a="$attrs" -v m="$members" -v p="$pid" '$1 == a && $2 == m && $3 == p { printf "%6.2f %8.0f", $4, $5 }' \
        "$out/figures")
      line="$line $(printf '%22s' "${cell:--}")"
    done
    echo "$line"
  done
done
echo
for attrs in floor lean; do
  echo "== $attrs: the sound server's Final latency lines, by program (the clients' playback has \"2*\")"
  awk '/application.process.binary = / { split($0, q, "\""); program = q[2] }
       /Final latency/ { sub(/.*Final latency/, "Final latency"); print program ": " $0 }' \
    "$out/pulseaudio-$attrs.log" | sort | uniq -c
done
echo
echo "== Playback underflows over the whole call (each client's trace: \"playback ran dry\")"
for attrs in floor lean; do
  line="   $attrs:"
  for user in alice bob carol; do
    count=$( (grep -o "playback ran dry,[0-9]*" "$out/$user-$attrs.log" || true) | tail -n 1 | cut -d, -f2)
    line="$line $user ${count:-0}"
  done
  echo "$line"
done
echo "(files in $out)"
