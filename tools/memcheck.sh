#!/bin/sh
# Runs the command-line tests with every run of qorvin and mirtal under
# valgrind's memcheck.  The tests pass each program's command line through
# QM_WRAP; any memcheck error (or a definite leak) gives status 99 and fails
# the test.
#
#   tools/memcheck.sh [CTEST-ARGS...]     build tree: QM_BUILD, default build
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QM_BUILD:-$root/build}
command -v valgrind >/dev/null || { echo "memcheck: valgrind is missing" >&2; exit 2; }

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

export QM_WRAP="valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect"
if ! grep -q QM_WRAP "$root/tests/qmtools.py"; then
    echo "memcheck: tests/qmtools.py does not pass QM_WRAP on; cli_tests run unwrapped" >&2
fi
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -R '^(cli_tests|filter_tests|fault_cli_tests)$' "$@"
