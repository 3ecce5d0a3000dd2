#!/bin/sh
# The checks beside the main test run: the whole suite in a sanitizer build,
# the command-line tests under valgrind's memcheck, and every fuzz target for
# QM_FUZZ_SECONDS (default 60) seconds.  tools/install-deps.sh --ci installs
# clang and valgrind when they are missing.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

tools/install-deps.sh --ci

echo "== sanitizer build and test suite"
tools/sanitize.sh
echo "== command-line tests under memcheck"
tools/memcheck.sh
echo "== fuzz targets, ${QM_FUZZ_SECONDS:-60} s each"
fuzz/run.sh "${QM_FUZZ_SECONDS:-60}"
