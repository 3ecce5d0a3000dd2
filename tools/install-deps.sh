#!/bin/sh
# Installs the Debian packages that the table generator, the peer tests and
# the benchmarks read or run, when any of them is missing.  Needs root (or
# sudo) only when something is missing.
set -e
need=""
[ -d /usr/share/unicode ] && ls /usr/share/unicode | grep -qi unihan || need="$need unicode-data"
command -v opencc >/dev/null 2>&1 || need="$need opencc"
command -v opencc_dict >/dev/null 2>&1 || need="$need opencc"
[ -f /usr/share/opencc/STCharacters.ocd2 ] || need="$need libopencc1.1"
command -v uconv >/dev/null 2>&1 || need="$need icu-devtools"
command -v hyperfine >/dev/null 2>&1 || need="$need hyperfine"
command -v groff >/dev/null 2>&1 || need="$need groff"
command -v pkg-config >/dev/null 2>&1 || need="$need pkgconf"
[ -x /usr/bin/time ] || need="$need time"
[ -z "$need" ] && exit 0
echo "installing:$need" >&2
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq $need >/dev/null
