#!/bin/sh
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build tree of its own and runs the whole test suite there, but for the tests
# labelled "big" (one GiB through the programs; its memory figures mean
# nothing under the sanitizers), install_tests (its consumer programs are
# built without the sanitizer flags and cannot link the instrumented
# library), bare_build_tests (it builds a tree of its own, uninstrumented) and
# ffi_tests (it loads the instrumented shared library into Python, which the
# sanitizers' runtime must come before).
#
#   tools/sanitize.sh [CTEST-ARGS...]     build tree: QM_SAN_BUILD, default build-asan
#                                         tests left out: QM_SAN_EXCLUDE (a ctest -E regex)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QM_SAN_BUILD:-$root/build-asan}
flags="-O1 -g -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j"$(nproc)"

# Any report ends the program with a failure status.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -LE big \
    -E "${QM_SAN_EXCLUDE:-^(install_tests|bare_build_tests|ffi_tests)\$}" "$@"
