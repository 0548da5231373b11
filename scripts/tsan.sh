#!/usr/bin/env bash
# Builds the test programs whose code runs threads (transport, media engine and control,
# file transfer, streaming, the reference servers, the client's room) with ThreadSanitizer
# in build-tsan and runs them. Only libraries built without it are suppressed
# (scripts/tsan.supp); a report from our own code fails the run.
#   scripts/tsan.sh [test-program ...]   (default: the list below)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(
  qtcpc_tests media_link_tests media_session_tests qvmedia_engine_tests media_control_tests
  filetransfer_tests qvstream_net_tests
  fileserver_tests confserver_tests avserver_tests screen_server_tests stream_server_tests wbserver_tests
  client_tests)
# Test cases that measure real time (sound that must keep up, timed playback) cannot keep
# it under the sanitizer's slowdown; they run in the ordinary test build only.
filter="${QV_TSAN_FILTER:--*Audio*Room*:*GlassToGlass*:*MouthToEar*:*RealTime*}"

export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQV_TSAN=ON -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j "${QV_JOBS:-$(nproc)}" --target "${targets[@]}"

export TSAN_OPTIONS="halt_on_error=0:exitcode=66:second_deadlock_stack=1:suppressions=$top/scripts/tsan.supp"
export QT_QPA_PLATFORM=offscreen
export QV_SOURCE_DIR="$top" QV_RUN_DIR="$top/build-tsan/bin"
failed=()
for target in "${targets[@]}"; do
  echo "running $target"
  if ! "build-tsan/tests/$target" --gtest_brief=1 --gtest_filter="$filter"; then
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "ThreadSanitizer run failed in: ${failed[*]}"
  exit 1
fi
echo "ThreadSanitizer run: ${#targets[@]} test programs clean"
