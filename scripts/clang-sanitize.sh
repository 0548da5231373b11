#!/usr/bin/env bash
# Builds test programs with clang, AddressSanitizer and UndefinedBehaviorSanitizer in
# build-clang and runs their tests. clang's UndefinedBehaviorSanitizer checks what gcc's
# does not (pointer arithmetic beyond an array, for one), so the code that does the most
# arithmetic on its own tables runs here as well as in the gcc test build.
#   scripts/clang-sanitize.sh [test-program ...]   (default: the audio codec tests)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(qvmedia_codecs_tests)

export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQV_SANITIZE=ON -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=OFF >/dev/null
cmake --build build-clang -j "${QV_JOBS:-$(nproc)}" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$top/scripts/ubsan.supp"
export QT_QPA_PLATFORM=offscreen
export QV_SOURCE_DIR="$top" QV_RUN_DIR="$top/build-clang/run"
mkdir -p "$QV_RUN_DIR"
for target in "${targets[@]}"; do
  echo "running $target"
  "build-clang/tests/$target" --gtest_brief=1
done
