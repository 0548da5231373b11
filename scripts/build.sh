#!/usr/bin/env bash
# Sets up and builds the optimised run folder build/bin.
#   scripts/build.sh                 everything but the tests
#   scripts/build.sh <target>...     only those targets (what they need comes along)
# Benchmarks join the tree when QV_BUILD_BENCH=ON is in the environment (scripts/bench.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${QV_BUILD_BENCH:-OFF}

echo "== Checking the Debian packages the build needs"
bash scripts/setup-deps.sh

# A fresh clone in another folder still hits the compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime

# Configured once; later runs leave it to ninja, which re-runs CMake itself when a
# CMakeLists.txt changed. A build/ configured otherwise (another build type, sanitizers) is
# configured again as this script's own, so the demo never runs a build it did not make.
cache=build/CMakeCache.txt
if [ ! -f build/build.ninja ] || ! grep -qx "CMAKE_BUILD_TYPE:STRING=RelWithDebInfo" "$cache" ||
   ! grep -qx "QV_BUILD_TESTS:BOOL=OFF" "$cache" || ! grep -qx "QV_BUILD_BENCH:BOOL=$bench" "$cache" ||
   grep -qxE "QV_(SANITIZE|TSAN):BOOL=ON" "$cache"; then
  echo "== Configuring build/ (optimised, without tests, benchmarks $bench)"
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH="$bench" -DQV_SANITIZE=OFF -DQV_TSAN=OFF >/dev/null
fi

jobs=$(nproc)
if [ $# -gt 0 ]; then
  echo "== Building $* into build/bin ($jobs jobs)"
  cmake --build build -j "$jobs" --target "$@"
else
  echo "== Building everything into build/bin ($jobs jobs)"
  cmake --build build -j "$jobs"
fi
