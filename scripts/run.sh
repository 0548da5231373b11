#!/usr/bin/env bash
# Sets up and builds the suite, then runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
run=build/bin
echo
if [ -d "$run" ]; then
  echo "Built into $run:"
  ls -1 "$run" | sed 's/^/  /'
fi
echo "Libraries and tools built under build/ (lib/, bench/)."
echo
echo "The conference client is not part of the suite yet; what runs today:"
echo "  scripts/test.sh     every unit and integration test"
echo "  scripts/bench.sh    the benchmarks (transport throughput and others)"
