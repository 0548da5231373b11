#!/usr/bin/env bash
# Builds every fuzz target with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz and runs each for the given seconds (default 60), several at a time.
# New inputs go to build-fuzz/corpus/<target>; crashes, leaks, hangs and running out of
# memory to fuzz-findings/<target>, as do inputs that ran slow (over 10 s; on a busy
# machine often the load, so they are listed apart). Prints executions, coverage and
# findings per target; exits 1 when anything but a slow input was found.
# A target-name regex builds and runs only the targets it matches.
# Fuzzing is not part of scripts/test.sh (the test build replays the seeds), but building is (on 4
# or more cores): `scripts/fuzz.sh --build` builds every target and fuzzes none, so a target that does not
# link fails the test command.
#   scripts/fuzz.sh [seconds] [target-name-regex]
#   scripts/fuzz.sh --build
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build_only=0
if [ "${1:-}" = --build ]; then
  build_only=1
  shift
fi
seconds=${1:-60}
only=${2:-.}
jobs=${QV_FUZZ_JOBS:-$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))}

[ "$build_only" = 1 ] || bash scripts/setup-deps.sh

export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQV_FUZZ=ON -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF >/dev/null
if [ "$build_only" = 1 ] || [ "$only" = . ]; then
  cmake --build build-fuzz -j "${QV_JOBS:-$(nproc)}" --target qv_fuzz_targets
else
  # Only the targets that are to run.
  mapfile -t wanted < <(awk '{print $1}' build-fuzz/fuzz/targets.txt | grep -E -- "$only" || true)
  [ "${#wanted[@]}" -gt 0 ] || { echo "no fuzz target matches $only"; exit 2; }
  cmake --build build-fuzz -j "${QV_JOBS:-$(nproc)}" --target "${wanted[@]}"
fi
if [ "$build_only" = 1 ]; then
  echo "built $(wc -l < build-fuzz/fuzz/targets.txt) fuzz targets in build-fuzz/fuzz/"
  exit 0
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

mkdir -p build-fuzz/logs fuzz-findings
run_one() {
  local name=$1 seeds=$2
  local work=build-fuzz/corpus/$name findings=fuzz-findings/$name
  mkdir -p "$work" "$findings"
  nice -n 10 "build-fuzz/fuzz/$name" "$work" "$seeds" \
    -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" >"build-fuzz/logs/$name.log" 2>&1 || true
}

names=()
while read -r name seeds; do
  [[ -n "$name" && "$name" =~ $only ]] || continue
  names+=("$name")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "fuzzing $name for ${seconds}s"
  run_one "$name" "$seeds" &
done < build-fuzz/fuzz/targets.txt
wait

found=0
printf '%-24s %12s %8s %8s %9s %6s\n' target executions cov ft findings slow
for name in "${names[@]}"; do
  log=build-fuzz/logs/$name.log
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  n=$(find "fuzz-findings/$name" -type f ! -name 'slow-unit-*' | wc -l)
  slow=$(find "fuzz-findings/$name" -type f -name 'slow-unit-*' | wc -l)
  [ "$n" -eq 0 ] || found=1
  printf '%-24s %12s %8s %8s %9s %6s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$n" "$slow"
done
[ "$found" -eq 0 ] || { echo "findings: see fuzz-findings/ and build-fuzz/logs/"; exit 1; }
