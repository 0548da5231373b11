# Compiler settings and helpers shared by every module.

find_program(QV_CCACHE ccache)
if(QV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QV_CCACHE})
endif()

add_compile_options(-Wall -Wextra -fno-omit-frame-pointer)
add_compile_definitions(_FILE_OFFSET_BITS=64)
if(QV_WERROR)
  add_compile_options(-Werror)
endif()

if(QV_SANITIZE)
  # Line tables only (-g1): a sanitizer report names functions, files and lines from them;
  # the full debug information of every type and local costs a seventh of a Qt source's
  # compile and lengthens every link.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -O1 -g1)
  add_link_options(-fsanitize=address,undefined)
  # Sanitizer reports need lines, not the places of optimised locals: gcc's variable
  # tracking costs a sixth of the compile time.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fno-var-tracking)
  endif()
endif()

# The sanitizer builds' programs carry hundreds of megabytes of debug information: LLVM's
# linker links them several times faster than the GNU one.
if(QV_SANITIZE OR QV_TSAN OR QV_OPT_TESTS)
  find_program(QV_LLD ld.lld)
  if(QV_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# The test command's optimised tree runs the code users run (the build type's -O2, glibc's
# allocator) and only reads its line tables: gcc's -g levels and variable tracking change no
# generated code, while full debug information lengthens every compile and link.
if(QV_OPT_TESTS)
  if(QV_SANITIZE OR QV_TSAN OR QV_FUZZ)
    message(FATAL_ERROR "QV_OPT_TESTS is the tree without sanitizers")
  endif()
  add_compile_options(-g1)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fno-var-tracking)
  endif()
endif()

if(QV_TSAN)
  if(QV_SANITIZE OR QV_FUZZ)
    message(FATAL_ERROR "QV_TSAN goes alone: ThreadSanitizer does not combine with the other sanitizers")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1 -g)
  add_link_options(-fsanitize=thread)
endif()
# Test cases every program entry leaves out (GoogleTest patterns, `:` between them):
# scripts/tsan.sh names those that must keep real time, which the sanitizer's slowdown cannot.
set(QV_TEST_EXCLUDE "" CACHE STRING "GoogleTest patterns the test entries leave out")

if(QV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QV_FUZZ needs clang (libFuzzer)")
  endif()
  # Every library is instrumented for coverage; only the fuzz programs link libFuzzer's main.
  # Line tables (-g1) are all a finding's stack needs; the test command builds this tree too.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -Wno-pass-failed
                      -fno-omit-frame-pointer -O1 -g1)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(qv_fuzz_targets)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/targets.txt "")
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# The flags of every test program's own sources. Under the sanitizers the code under test
# keeps -O1 (real-time sound must keep up), in the optimised test tree -O2; the tests themselves are mostly GoogleTest's
# macros, which take twice as long to optimise as to parse, so they are not optimised, and
# carry line tables only (-g1: a report still names the test's file and line).
# The tests' own code keeps AddressSanitizer but not UndefinedBehaviorSanitizer, which checks
# the libraries and programs under test: its checks in unoptimised GoogleTest bodies were
# half of the test build's compile time. The product's sources that a test program compiles
# in (those outside a tests folder) keep it (qv_add_gtest), and so does a program that takes
# ALL_SANITIZERS.
# Every test source is position-independent code, as Qt's libraries ask of the programs that
# link them, so the one precompiled header fits programs with and without Qt.
function(qv_test_compile_options target)
  if(QV_SANITIZE OR QV_OPT_TESTS)
    target_compile_options(${target} PRIVATE -O0 -g1)
  endif()
  if(QV_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
  target_compile_options(${target} PRIVATE -fPIC)
endfunction()

# Every test program reuses one precompiled GoogleTest header, made once by this target
# with the same flags (gcc refuses a header made with other flags: -Winvalid-pch says so).
# Made in the top folder, so no module's folder settings reach it.
function(qv_add_gtest_pch)
  set(src ${CMAKE_BINARY_DIR}/qv_gtest_pch.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// Holds the precompiled GoogleTest header that every test program reuses.\n")
  endif()
  add_executable(qv_gtest_pch EXCLUDE_FROM_ALL ${src})
  target_link_libraries(qv_gtest_pch PRIVATE GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  qv_test_compile_options(qv_gtest_pch)
  target_precompile_headers(qv_gtest_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# The seed replay's main, compiled once for every fuzz target's replay program. Made in the
# top folder, so no module's folder settings reach it.
function(qv_add_fuzz_replay_main)
  add_library(qv_fuzz_replay_main OBJECT ${CMAKE_SOURCE_DIR}/common/testing/FuzzReplayMain.cpp)
endfunction()

# ThreadSanitizer build: the Qt test programs link the hand-off marks of calls and events
# posted across threads (common/testing/TsanQtHandoff.cpp says why). Made in the top folder.
function(qv_add_tsan_qt_handoff)
  if(QV_TSAN)
    find_package(Qt6 REQUIRED COMPONENTS Core)
    add_library(qv_tsan_qt_handoff OBJECT ${CMAKE_SOURCE_DIR}/common/testing/TsanQtHandoff.cpp)
    target_link_libraries(qv_tsan_qt_handoff PRIVATE Qt6::Core)
    target_include_directories(qv_tsan_qt_handoff PRIVATE ${CMAKE_SOURCE_DIR})
    qv_test_compile_options(qv_tsan_qt_handoff)
  endif()
endfunction()

# The common Qt widget headers, precompiled for the Qt libraries and the Qt test programs.
set(QV_QT_PCH_HEADERS <QApplication> <QCoreApplication> <QWidget> <QDialog> <QMenu> <QAction> <QPainter>
  <QImage> <QPixmap> <QString> <QMouseEvent> <QKeyEvent> <QTimer> <QLabel> <QTreeWidget> <QLineEdit>
  <QPushButton>)

# qv_add_pch_holder(<name> [TEST] LIBS ... HEADERS ...): a target made in the top folder, so
# no module's folder settings reach it, that precompiles HEADERS once for the targets that
# reuse it (gcc refuses a header made with other flags). TEST gives it the test sources' flags.
function(qv_add_pch_holder name)
  cmake_parse_arguments(P "TEST" "" "LIBS;HEADERS" ${ARGN})
  set(src ${CMAKE_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// Holds a precompiled header that other targets reuse.\n")
  endif()
  if(P_TEST)
    add_executable(${name} EXCLUDE_FROM_ALL ${src})
    qv_test_compile_options(${name})
  else()
    add_library(${name} OBJECT EXCLUDE_FROM_ALL ${src})
  endif()
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_precompile_headers(${name} PRIVATE ${P_HEADERS})
endfunction()

# The Qt test programs spend half of each source's compile parsing Qt's headers: they reuse
# one header precompiled with GoogleTest and the common Qt widget headers (QTPCH).
set(QV_QT_TEST_PCH_HEADERS <gtest/gtest.h> <gmock/gmock.h> ${QV_QT_PCH_HEADERS})
function(qv_add_qt_test_pch)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  qv_add_pch_holder(qv_qt_test_pch TEST LIBS Qt6::Widgets GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads
    HEADERS ${QV_QT_TEST_PCH_HEADERS})
endfunction()

# The Qt libraries (client UI, common widgets, whiteboard UI, player) reuse one precompiled
# header of the common Qt widget headers, made with the libraries' flags.
function(qv_add_qt_pch)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  qv_add_pch_holder(qv_qt_pch LIBS Qt6::Widgets HEADERS ${QV_QT_PCH_HEADERS})
endfunction()

# qv_qt_pch(<target>): a Qt library reuses the precompiled Qt header.
function(qv_qt_pch target)
  target_precompile_headers(${target} REUSE_FROM qv_qt_pch)
endfunction()

# qv_add_gtest(<name> SOURCES ... [LIBS ...] [ENV ...] [TIMEOUT s] [PROCESSORS n] [SHARDS n] [SERIAL]
#              [ALONE Suite.Case ...] [SOLO Suite.Case ...] [QTPCH] [PCH header ...] [ALL_SANITIZERS])
# One test program per module area. Every TEST becomes its own CTest case (ctest -R
# Suite.Case). The program is also registered as SHARDS entries <name>/<i> labelled
# `program`, each one process over every SHARDS-th case (GoogleTest's sharding): the full
# run (ctest -L program, scripts/test.sh) pays a sanitizer start-up per shard, not per case.
# Without SHARDS the count grows with the program's sources. SERIAL runs each entry with no
# other test beside it (real-time sound that a busy machine would starve). ALONE names the
# cases that need a process of their own (they choose the sound system, which a process
# picks once): they leave the shards and get one `program` entry each. SOLO names cases that
# also keep real time: entries of their own, with no other test beside them.
# QTPCH reuses the precompiled GoogleTest and Qt header; PCH gives the program a precompiled
# header of its own (GoogleTest, Qt and the named headers its sources share).
# ALL_SANITIZERS keeps UndefinedBehaviorSanitizer in the program's own code: the servers'
# tests run out of descriptors, where the sanitizer's first check of a type fails (it needs
# a pipe), so they make those checks beforehand from their own code.
function(qv_add_gtest name)
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "SERIAL;QTPCH;ALL_SANITIZERS" "TIMEOUT;PROCESSORS;SHARDS" "SOURCES;LIBS;ENV;ALONE;SOLO;PCH" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(QV_TSAN AND (T_QTPCH OR T_PCH))
    target_link_libraries(${name} PRIVATE qv_tsan_qt_handoff)
  endif()
  qv_test_compile_options(${name})
  if(QV_SANITIZE)
    if(T_ALL_SANITIZERS)
      target_compile_options(${name} PRIVATE -fsanitize=undefined)
    endif()
    # They compile outside the unity units: a source with options of its own joins none.
    foreach(src IN LISTS T_SOURCES)
      get_property(options SOURCE ${src} PROPERTY COMPILE_OPTIONS)
      if(NOT src MATCHES "(^|/)tests/" AND NOT "-fsanitize=undefined" IN_LIST options)
        set_property(SOURCE ${src} APPEND PROPERTY COMPILE_OPTIONS -fsanitize=undefined)
      endif()
    endforeach()
  endif()
  if(T_PCH)
    target_precompile_headers(${name} PRIVATE ${QV_QT_TEST_PCH_HEADERS} ${T_PCH})
  elseif(T_QTPCH)
    target_precompile_headers(${name} REUSE_FROM qv_qt_test_pch)
  else()
    target_precompile_headers(${name} REUSE_FROM qv_gtest_pch)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Tests that must keep real time claim more of ctest's parallel slots.
  if(NOT T_PROCESSORS)
    set(T_PROCESSORS 1)
  endif()
  # Tests (and their discovery) run through `cmake -E env`, so every variable arrives,
  # also when ctest is run by hand.
  set(env QT_QPA_PLATFORM=offscreen QV_RUN_DIR=${QV_RUN_DIR} QV_SOURCE_DIR=${CMAKE_SOURCE_DIR})
  if(QV_SANITIZE)
    list(APPEND env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0")
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "${CMAKE_COMMAND};-E;env;${env};${T_ENV}")
  if(NOT T_SHARDS)
    list(LENGTH T_SOURCES count)
    math(EXPR T_SHARDS "(${count} + 5) / 6")
  endif()
  # A shard runs many cases: its time limit is that of several.
  math(EXPR limit "${T_TIMEOUT} * 6")
  # The entries pass a filter of their own, which overrides GTEST_FILTER: QV_TEST_EXCLUDE joins it.
  set(skip ${T_ALONE} ${T_SOLO})
  if(QV_TEST_EXCLUDE)
    list(APPEND skip ${QV_TEST_EXCLUDE})
  endif()
  set(filter)
  if(skip)
    list(JOIN skip ":" skip)
    set(filter "--gtest_filter=-${skip}")
  endif()
  math(EXPR last "${T_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${name}/${shard}
      COMMAND ${CMAKE_COMMAND} -E env ${env} ${T_ENV} GTEST_TOTAL_SHARDS=${T_SHARDS} GTEST_SHARD_INDEX=${shard}
              $<TARGET_FILE:${name}> ${filter})
    set_tests_properties(${name}/${shard} PROPERTIES
      TIMEOUT ${limit} PROCESSORS ${T_PROCESSORS} RUN_SERIAL ${T_SERIAL} LABELS program)
  endforeach()
  set(exclude)
  if(QV_TEST_EXCLUDE)
    set(exclude "-${QV_TEST_EXCLUDE}")
  endif()
  foreach(case ${T_ALONE} ${T_SOLO})
    set(serial ${T_SERIAL})
    if(case IN_LIST T_SOLO)
      set(serial TRUE)
    endif()
    add_test(NAME ${name}/${case}
      COMMAND ${CMAKE_COMMAND} -E env ${env} ${T_ENV} $<TARGET_FILE:${name}> --gtest_filter=${case}${exclude})
    set_tests_properties(${name}/${case} PROPERTIES
      TIMEOUT ${T_TIMEOUT} PROCESSORS ${T_PROCESSORS} RUN_SERIAL ${serial} LABELS program)
  endforeach()
  include(GoogleTest)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} PROCESSORS ${T_PROCESSORS} RUN_SERIAL ${T_SERIAL})
endfunction()

# qv_unity_groups(<target> "<source> <source> ..." ...)
# Compiles each quoted group of the target's sources (relative to the current folder) as one
# unit, so the headers they share are parsed and their templates instantiated once. A group
# holds no two sources that define the same file-local name; a source in no group (a new
# one) compiles alone. A unit includes its sources as headers, so gcc's warning about a
# class deriving from a file-local one (every test fixture in an anonymous namespace) does
# not apply to it.
function(qv_unity_groups target)
  if(NOT TARGET ${target})
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  set(index 0)
  foreach(group IN LISTS ARGN)
    math(EXPR index "${index} + 1")
    separate_arguments(files UNIX_COMMAND "${group}")
    foreach(f IN LISTS files)
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${f})
        set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/${f} PROPERTY UNITY_GROUP ${target}_${index})
      endif()
    endforeach()
  endforeach()
endfunction()

# qv_add_bench(<name> SOURCES ... [LIBS ...]): built with the tree, run by scripts/bench.sh.
function(qv_add_bench name)
  if(NOT QV_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# qv_copy_to_run_dir(<target> <source dir> <destination relative to the run dir>)
# Keeps data files (language files, ini files) beside the programs that read them.
function(qv_copy_to_run_dir target src dst)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${src} ${src}/*)
  set(outputs)
  foreach(f IN LISTS files)
    add_custom_command(OUTPUT ${QV_RUN_DIR}/${dst}/${f}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src}/${f} ${QV_RUN_DIR}/${dst}/${f}
      DEPENDS ${src}/${f})
    list(APPEND outputs ${QV_RUN_DIR}/${dst}/${f})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

# qv_add_fuzz_target(<name> SOURCES ... [LIBS ...])
# A fuzz target is one source defining LLVMFuzzerTestOneInput; its seeds are the files of
# <module>/fuzz/corpus/<name>. With QV_FUZZ (clang) it becomes the libFuzzer program
# <build>/fuzz/fuzz_<name>; otherwise the test build links it with a replay main that
# feeds every seed once, as the test fuzz_<name>.
function(qv_add_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(exe fuzz_${name})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  if(QV_FUZZ)
    add_executable(${exe} ${F_SOURCES})
    target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${exe} PRIVATE ${F_LIBS} Threads::Threads)
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(qv_fuzz_targets ${exe})
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz/targets.txt "${exe} ${corpus}\n")
  elseif(QV_BUILD_TESTS)
    add_executable(${exe} ${F_SOURCES})
    target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${exe} PRIVATE qv_fuzz_replay_main ${F_LIBS} Threads::Threads)
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${exe} COMMAND ${exe} ${corpus})
    set(env QV_SOURCE_DIR=${CMAKE_SOURCE_DIR})
    if(QV_SANITIZE)
      list(APPEND env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0")
    endif()
    set_tests_properties(${exe} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300 LABELS program)
  endif()
endfunction()

# qv_add_fuzz_seed_writer(<name> SOURCES ... [LIBS ...]): a program, built on demand only,
# that writes a module's seeds from its real message writers:
# `cmake --build <build> --target <name> && <build>/tools/<name> <module>/fuzz/corpus`.
function(qv_add_fuzz_seed_writer name)
  if(QV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${F_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${F_LIBS} Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endfunction()
