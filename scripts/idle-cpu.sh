#!/usr/bin/env bash
# Measures the CPU an idle client takes, per thread.
#   scripts/idle-cpu.sh [seconds]          starts the demo (scripts/run.sh), lets the login
#                                          settle, measures, and ends the demo
#   scripts/idle-cpu.sh --pid PID [seconds] measures a running process
# Per thread: CPU as the kernel's tick counts in /proc/PID/task/*/stat give it, CPU from the
# nanoseconds of /proc/PID/task/*/schedstat, and how often the thread was put on a CPU
# (about its wake-ups) per second; then the total and the machine's load average.
# QV_IDLE_SETTLE (seconds, default 15) is the wait after the client started.
set -euo pipefail
cd "$(dirname "$0")/.."

pid=""
if [ "${1:-}" = --pid ]; then
  pid=$2
  shift 2
fi
seconds=${1:-20}
settle=${QV_IDLE_SETTLE:-15}

demo=""
stop_demo() {
  [ -n "$demo" ] || return 0
  kill -TERM "$demo" 2>/dev/null || true
  wait "$demo" 2>/dev/null || true
  demo=""
}
trap stop_demo EXIT

if [ -z "$pid" ]; then
  mkdir -p build/demo
  env -u DISPLAY -u WAYLAND_DISPLAY bash scripts/run.sh > build/demo/idle-run.log 2>&1 &
  demo=$!
  for _ in $(seq 1 1200); do
    pid=$(pgrep -P "$demo" -x Quvelan || true)
    [ -n "$pid" ] && break
    kill -0 "$demo" 2>/dev/null || { echo "the demo ended; see build/demo/idle-run.log" >&2; exit 1; }
    sleep 0.5
  done
  [ -n "$pid" ] || { echo "the client did not start; see build/demo/idle-run.log" >&2; exit 1; }
  sleep "$settle"
fi

# snapshot: one line per thread: tid ticks runtime-ns timeslices name
snapshot() {
  local task tid stat rest ticks sched
  for task in /proc/"$pid"/task/*; do
    tid=${task##*/}
    stat=$(cat "$task/stat" 2>/dev/null) || continue
    sched=$(cat "$task/schedstat" 2>/dev/null) || continue
    # The name may hold spaces: the fields after it start behind the last ')'.
    rest=${stat##*) }
    ticks=$(echo "$rest" | awk '{ print $12 + $13 }')
    echo "$tid $ticks $(echo "$sched" | awk '{ print $1, $3 }') $(tr ' ' '_' < "$task/comm")"
  done
}

before=$(snapshot)
start=$(date +%s.%N)
sleep "$seconds"
after=$(snapshot)
end=$(date +%s.%N)
hz=$(getconf CLK_TCK)

echo "client pid $pid, $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s"
printf '%-8s %-16s %9s %9s %10s\n' tid name "ticks%" "sched%" "wakes/s"
join <(echo "$before" | sort -k1,1) <(echo "$after" | sort -k1,1) |
  awk -v a="$start" -v b="$end" -v hz="$hz" '
    { dt = b - a
      ticks = ($6 - $2) / hz / dt * 100; ns = ($7 - $3) / 1e9 / dt * 100; wakes = ($8 - $4) / dt
      t1 += ticks; t2 += ns; t3 += wakes
      printf "%-8s %-16s %8.2f%% %8.3f%% %10.1f\n", $1, $5, ticks, ns, wakes }
    END { printf "%-8s %-16s %8.2f%% %8.3f%% %10.1f\n", "total", "", t1, t2, t3 }'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
