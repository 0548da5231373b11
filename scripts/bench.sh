#!/usr/bin/env bash
# Builds the optimised tree and runs every benchmark (or those named: scripts/bench.sh qtcpc_bench).
set -euo pipefail
cd "$(dirname "$0")/.."
QV_BUILD_BENCH=ON bash scripts/build.sh
for b in build/bench/*; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  echo "== $name"
  "$b" --benchmark_counters_tabular=true
done
