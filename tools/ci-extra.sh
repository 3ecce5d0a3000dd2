#!/bin/sh
# The checks beside the main test run: the whole suite in a sanitizer build,
# the command-line tests under valgrind's memcheck, and every fuzz target for
# QM_FUZZ_SECONDS (default 60) seconds.  Installs clang and valgrind with
# apt-get when they are missing.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

need=""
command -v clang++ >/dev/null 2>&1 || need="$need clang"
command -v valgrind >/dev/null 2>&1 || need="$need valgrind"
[ -x /usr/bin/time ] || need="$need time"
if [ -n "$need" ]; then
    echo "installing:$need" >&2
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $need >/dev/null
fi

echo "== sanitizer build and test suite"
tools/sanitize.sh
echo "== command-line tests under memcheck"
tools/memcheck.sh
echo "== fuzz targets, ${QM_FUZZ_SECONDS:-60} s each"
fuzz/run.sh "${QM_FUZZ_SECONDS:-60}"
