#!/bin/sh
# Installs the Debian packages that the build, the tests, the table generator,
# the peer tests and the benchmarks need, when any of them is missing.  With
# --ci, also those of the extra CI checks (tools/ci-extra.sh): clang for the
# sanitizer build and the fuzz targets, valgrind for memcheck.  Needs root (or
# sudo) only when something is missing.
#
#   tools/install-deps.sh [--ci]
set -e
ci=""
case "${1:-}" in
    "") ;;
    --ci) ci=1 ;;
    *) echo "usage: $0 [--ci]" >&2; exit 2 ;;
esac

need=""
# Debian package $1 when none of the commands after it is found.
want_cmd() {
    pkg=$1
    shift
    for c in "$@"; do
        command -v "$c" >/dev/null 2>&1 && return 0
    done
    need="$need $pkg"
}
# Debian package $1 when it is not installed (libraries and headers).
want_pkg() {
    dpkg-query -W -f '${Status}' "$1" 2>/dev/null | grep -q "ok installed" || need="$need $1"
}

# The build and the tests.
want_cmd g++ c++
want_cmd gcc cc
want_cmd cmake cmake
want_pkg libgtest-dev
want_pkg libgmock-dev
want_pkg libbenchmark-dev
want_cmd python3 python3
# The Python package (its build and its tests), for Debian's python3.
want_pkg python3-dev
want_pkg pybind11-dev
want_pkg python3-pybind11
want_pkg python3-pytest
want_cmd pkgconf pkg-config
want_cmd groff groff
[ -x /usr/bin/time ] || need="$need time"
# The table generator, the peer tests and the benchmarks.
[ -d /usr/share/unicode ] && ls /usr/share/unicode | grep -qi unihan || need="$need unicode-data"
want_cmd opencc opencc
want_cmd opencc opencc_dict
[ -f /usr/share/opencc/STCharacters.ocd2 ] || need="$need libopencc1.1"
[ -f /usr/share/opencc/s2tw.json ] || need="$need libopencc-data"
want_cmd icu-devtools uconv
# The zh_TW message catalogues as text, for the real-Big5 test.
want_cmd gettext msgunfmt
want_cmd hyperfine hyperfine
# Real text, instruction counts, the chart and GNU parallel of the benchmarks
# and of the parallel test.
[ -f /usr/share/games/fortunes/chinese ] || need="$need fortunes-zh"
want_pkg manpages-zh
want_cmd parallel parallel
want_pkg python3-matplotlib
want_cmd valgrind valgrind
if [ -n "$ci" ]; then
    want_cmd clang clang++
    want_cmd valgrind valgrind
fi

[ -z "$need" ] && exit 0
need=$(echo $need | tr ' ' '\n' | sort -u | tr '\n' ' ')
echo "installing: $need" >&2
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq $need >/dev/null
