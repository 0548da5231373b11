#!/usr/bin/env bash
# Sets up, builds the test build (AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
# Each step's start time, so a log shows where the time goes.
step() { echo "== $(date -u '+%F %T') $*"; }

step setup
bash scripts/setup-deps.sh

# Modules and the client's folders include downward only; quick, so before the build.
python3 scripts/include-edges.py

# A fresh clone in another folder still hits the compiler cache.
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

jobs=$(nproc)
# Benchmarks are built where they run (scripts/bench.sh); warnings fail the build here.
step build
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF -DQV_WERROR=ON
cmake --build build-test -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$top/scripts/ubsan.supp"
export QT_QPA_PLATFORM=offscreen
cd build-test
# Each test program runs as a few shards (label `program`), not as one sanitizer start-up
# per case. Most tests wait on sockets, servers and timers more than they compute, so
# twice as many run as there are cores; real-time ones claim more slots or run alone.
step tests
ctest --output-on-failure -L program -j "$((2 * jobs))" --timeout 600

# The optimised build users run: glibc's allocator keeps no red zones, so memory a C library
# writes past its end corrupts the heap there, and timing the sanitizers slow down hides
# races. Its own tree (the libraries and programs as shipped, line tables only). On 4 or more
# cores every test program runs there too. On fewer, building the window and dialog suites
# twice would take the command past 40 minutes: there it keeps the programs where the
# optimised build shows most: those that hand memory to FFmpeg, libjpeg, libtiff, poppler or
# PulseAudio, those that keep real time (the streams, the sound, calls through a room),
# and the servers' threads.
opt_programs=(docconv_tests recorder_tests
    qvstream_codec_tests qvstream_format_tests qvstream_handle_tests qvstream_media_tests qvstream_net_tests
    qvstream_play_tests qvmedia_video_tests qvmedia_imgfx_tests qvmedia_render_tests qvmedia_capenc_tests
    qvmedia_audio_tests qvmedia_codecs_tests qvmedia_sound_tests media_video_stream_tests media_audio_stream_tests
    media_audio_room_tests stream_server_tests avserver_tests screen_server_tests outside_screen_tests
    outside_recfile_tests)
cd "$top"
step opt-build
cmake -S . -B build-opt -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_OPT_TESTS=ON -DQV_BUILD_BENCH=OFF
if [ "$jobs" -ge 4 ]; then
    cmake --build build-opt -j "$jobs"
    step opt-tests
    (cd build-opt && ctest --output-on-failure -L program -j "$((2 * jobs))" --timeout 600)
else
    cmake --build build-opt -j "$jobs" --target "${opt_programs[@]}"
    step opt-tests
    (cd build-opt && ctest --output-on-failure -L program \
        -R "^($(IFS='|'; echo "${opt_programs[*]}"))(/|$)" \
        -j "$((2 * jobs))" --timeout 600)
fi

# clang's UndefinedBehaviorSanitizer checks pointer arithmetic that gcc's does not: the
# codec tests (G.722.1 against its reference vectors) run under it too.
step clang-sanitize
bash scripts/clang-sanitize.sh
# Every fuzz target built with clang and libFuzzer (none is run): one that does not link fails
# here. A third full build: on fewer than 4 cores it would take the command past 40 minutes,
# so there it is left to scripts/fuzz.sh (the test build replays every target's seeds).
if [ "$jobs" -ge 4 ]; then
    step fuzz-build
    bash scripts/fuzz.sh --build
fi

# The installed suite: every program finds its libraries, the installed client enters a room on
# the installed servers. The Debian package of the sanitizer build takes minutes to pack and
# check: scripts/check-install.sh without QV_CHECK_DEB=0 does that too.
step install-check
QV_CHECK_DEB=0 bash scripts/check-install.sh build-test

step format-check
bash scripts/format-check.sh
step done
