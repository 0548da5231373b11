#!/usr/bin/env bash
# Builds the test programs whose code runs threads (transport, media engine and control,
# the audio stream, file transfer, streaming, the whiteboard session, the reference
# servers, the client's room core) with ThreadSanitizer in build-tsan and runs them. Only
# libraries built without it are suppressed (scripts/tsan.supp); a report from our own
# code fails the run. The client's UI tests are the heaviest build by far and are not in
# the default list yet: `scripts/tsan.sh client_tests`.
#   scripts/tsan.sh [test-program ...]   (default: the list below)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(
  qtcpc_tests media_link_tests media_session_tests qvmedia_engine_tests media_control_tests
  media_audio_stream_tests filetransfer_tests qvstream_format_tests qvstream_net_tests qvstream_play_tests
  qvstream_handle_tests qvstream_media_tests whiteboard_net_tests
  fileserver_tests confserver_tests avserver_tests screen_server_tests stream_server_tests wbserver_tests
  client_core_tests)
# Test cases that measure real time (sound that must keep up, a tone through a sound
# server, timed playback) cannot keep it under the sanitizer's slowdown; they run in the
# ordinary test build only. Every test entry leaves them out (QV_TEST_EXCLUDE), also
# those that pass a filter of their own. The media-share room plays its clip's sound in
# step with its pictures, to within a few frames, at panel and at room level.
exclude="${QV_TSAN_EXCLUDE:-*Audio*Room*:AudioEnginePulse.*:*GlassToGlass*:*MouthToEar*:*RealTime*}"
exclude+=":MediaShareSound.BobsPanelPlaysTheClipsBeatInStepWithItsPictures:MediaShareRoomSound.*"
# The sanitizer keeps the shadow of memory a program has given back, so a server's resident
# size after its watchers left says nothing of the server.
exclude+=":StreamServerProcess.NonReadingWatchersLeaveAndTheServerGivesItsMemoryBack"
jobs="${QV_JOBS:-$(nproc)}"

export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
# Set before the build: the build runs instrumented tools too (the skin painter draws with
# Qt's thread pool), which need the same suppressions as the tests.
export TSAN_OPTIONS="halt_on_error=0:exitcode=66:second_deadlock_stack=1:suppressions=$top/scripts/tsan.supp"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQV_TSAN=ON -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=OFF "-DQV_TEST_EXCLUDE=$exclude" >/dev/null
cmake --build build-tsan -j "$jobs" --target "${targets[@]}"

# The programs run as the test step runs them: a few GoogleTest shards each, and the cases
# that need a process of their own alone, side by side.
pattern="^($(IFS='|'; echo "${targets[*]}"))/"
start=$SECONDS
if ! ctest --test-dir build-tsan -L program -R "$pattern" -j "$jobs" --output-on-failure; then
  echo "ThreadSanitizer run failed ($((SECONDS - start)) s)"
  exit 1
fi
echo "ThreadSanitizer run: ${#targets[@]} test programs clean ($((SECONDS - start)) s)"
