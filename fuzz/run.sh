#!/bin/sh
# Builds the fuzz targets with clang and runs each for a bounded time.
#
#   fuzz/run.sh [SECONDS] [TARGET...]      default: 60 seconds, every target
#
# Environment: QM_FUZZ_BUILD (build tree, default build-fuzz at the top),
# QM_FUZZ_JOBS (targets run side by side, default 2), CXX (default clang++).
# Each target starts from its seeds in fuzz/corpus/<target> and keeps what it
# finds in <build>/corpus/<target>; a failing input is saved as
# <build>/artifacts/<target>-crash-... and the script exits 1.  For a release,
# run every target for an hour or more: fuzz/run.sh 3600
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-"encoder_stream decoder_stream roundtrip converters fast_plain"}
build=${QM_FUZZ_BUILD:-$root/build-fuzz}
jobs=${QM_FUZZ_JOBS:-2}

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
rm -rf "$build/artifacts"
mkdir -p "$build/artifacts" "$build/logs"

run_one() {
    t=$1
    mkdir -p "$build/corpus/$t"
    "$build/fuzz_$t" -max_total_time="$secs" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
        "$build/corpus/$t" "$root/fuzz/corpus/$t" >"$build/logs/$t.log" 2>&1
}

status=0
pending=""
for t in $targets; do
    [ -x "$build/fuzz_$t" ] || { echo "no fuzz target $t" >&2; exit 2; }
    run_one "$t" &
    pending="$pending $!:$t"
    if [ "$(echo $pending | wc -w)" -ge "$jobs" ]; then
        for p in $pending; do
            wait "${p%%:*}" || { status=1; echo "FAILED: ${p#*:} (see $build/logs/${p#*:}.log)"; }
        done
        pending=""
    fi
done
for p in $pending; do
    wait "${p%%:*}" || { status=1; echo "FAILED: ${p#*:} (see $build/logs/${p#*:}.log)"; }
done

for t in $targets; do
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log")
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$build/logs/$t.log")
    echo "$t: ${runs:-?} executions in ${took:-?} s"
done
ls "$build/artifacts" | grep . && status=1
exit $status
