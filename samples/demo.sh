#!/bin/sh
# Encodes the bundled Big5 and GB samples, shows the seven-bit text, decodes
# it back and checks that every byte came back.  Usage: samples/demo.sh [BUILD]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
q=$build/encoder/qorvin
m=$build/decoder/mirtal
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0

check() { # name original decoded
    if cmp -s "$2" "$3"; then
        echo "== $1: decoded text is identical to the original"
    else
        echo "== $1: DECODED TEXT DIFFERS"
        status=1
    fi
}

echo "== Big5 sample, qorvin -b7 (Big5 in KRV3 plane sections):"
"$q" -b7 <"$here/big5.txt" | tee "$tmp/b7"
"$m" -b <"$tmp/b7" >"$tmp/b7.big5"
check "mirtal -b" "$here/big5.txt" "$tmp/b7.big5"

echo
echo "== GB sample, qorvin -gh (GB in HZ sections):"
"$q" -gh <"$here/gb.txt" | tee "$tmp/gh"
"$m" -g <"$tmp/gh" >"$tmp/gh.gb"
check "mirtal -g" "$here/gb.txt" "$tmp/gh.gb"

echo
echo "== Big5 sample, qorvin -bo (HZ where GB has the character), read as GB by mirtal -g:"
"$q" -bo <"$here/big5.txt" | tee "$tmp/bo"
"$m" -g <"$tmp/bo" >"$tmp/bo.gb"
echo "== as GB, shown in UTF-8:"
python3 -c 'import sys; sys.stdout.write(open(sys.argv[1], "rb").read().decode("gb2312", "replace"))' "$tmp/bo.gb" 2>/dev/null || cat "$tmp/bo.gb"
exit $status
