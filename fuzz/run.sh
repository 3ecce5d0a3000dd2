#!/bin/sh
# Builds the fuzz targets with clang and runs each for a bounded time, or
# merges what runs found into the kept corpora.
#
#   fuzz/run.sh [SECONDS] [TARGET...]      default: 60 seconds, every target
#   fuzz/run.sh -merge [TARGET...]         add to fuzz/corpus/<target> the inputs
#                                          of <build>/corpus/<target> that bring
#                                          features it lacks
#   fuzz/run.sh -minimise [TARGET...]      fuzz/corpus/<target> made again: its
#                                          seeds and regressions, and a small set
#                                          of the kept and found inputs that
#                                          brings every feature they lack
#
# Environment: QM_FUZZ_BUILD (build tree, default build-fuzz at the top),
# QM_FUZZ_JOBS (targets run side by side, default 2), QM_FUZZ_FORK (worker
# processes per target in libFuzzer's -fork mode: a number for every target,
# or TARGET=N words, "encoder_stream=2 roundtrip=2"; default 1, one process
# without -fork), CXX (default clang++).  Each target starts from
# fuzz/corpus/<target> (its seeds, its regressions and what earlier runs
# found, merged) and keeps what it finds in <build>/corpus/<target>; a
# failing input is saved as <build>/artifacts/<target>-crash-... and the
# script exits 1.  For a release, every target for 70 minutes on 8 cores,
# 10^7 executions each and more (fuzz/README.md):
#   QM_FUZZ_JOBS=5 QM_FUZZ_FORK="encoder_stream=3 roundtrip=2" fuzz/run.sh 4200
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QM_FUZZ_BUILD:-$root/build-fuzz}
jobs=${QM_FUZZ_JOBS:-2}
fork=${QM_FUZZ_FORK:-1}
all="encoder_stream decoder_stream roundtrip converters fast_plain"
# Inputs past this length add nothing that a shorter one with the repeat
# field lacks, and keep the corpora small.
max_len=1024

merge=""
if [ "${1:-}" = "-merge" ] || [ "${1:-}" = "-minimise" ]; then
    merge=$1
    shift
else
    secs=${1:-60}
    [ $# -gt 0 ] && shift
fi
targets=${*:-$all}

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" >/dev/null
cmake --build "$build" -j4 >/dev/null
for t in $targets; do
    [ -x "$build/fuzz_$t" ] || { echo "no fuzz target $t" >&2; exit 2; }
done

if [ -n "$merge" ]; then
    # -merge keeps the kept corpus whole and adds what the build's brings
    # (libFuzzer's -merge=1), so that a commit of it adds files and removes
    # none.  -minimise starts from the seeds and regressions alone, which
    # stay by name (make_seeds.py writes the one, the other are named in
    # reports), and adds a small set of the kept and found inputs that
    # brings every feature they lack (-set_cover_merge=1, a greedy set
    # cover: about half the files and three quarters of the bytes of
    # -merge=1's).
    for t in $targets; do
        kept="$root/fuzz/corpus/$t"
        out="$build/merge/$t"
        rm -rf "$out"
        mkdir -p "$out" "$build/corpus/$t" "$build/logs"
        if [ "$merge" = -merge ]; then
            how=-merge=1
            cp "$kept"/* "$out/"
        else
            how=-set_cover_merge=1
            find "$kept" -maxdepth 1 -type f \( -name 'seed-*' -o -name 'regress-*' \) \
                -exec cp {} "$out/" \;
        fi
        "$build/fuzz_$t" $how -max_len=$max_len -timeout=20 -rss_limit_mb=2048 \
            "$out" "$kept" "$build/corpus/$t" >"$build/logs/$t-merge.log" 2>&1 ||
            { echo "merge of $t failed (see $build/logs/$t-merge.log)" >&2; exit 1; }
        find "$kept" -maxdepth 1 -type f ! -name 'seed-*' ! -name 'regress-*' -delete
        find "$out" -maxdepth 1 -type f ! -name 'seed-*' ! -name 'regress-*' \
            -exec cp {} "$kept/" \;
        echo "$t: $(ls "$kept" | wc -l) inputs, $(cat "$kept"/* | wc -c) bytes in fuzz/corpus/$t"
    done
    exit 0
fi

rm -rf "$build/artifacts"
mkdir -p "$build/artifacts" "$build/logs"

# The workers for target $1 (QM_FUZZ_FORK).
workers() {
    n=1
    for f in $fork; do
        case $f in
            "$1="*) n=${f#*=} ;;
            *=*) ;;
            *) n=$f ;;
        esac
    done
    echo "$n"
}

run_one() {
    t=$1
    mkdir -p "$build/corpus/$t"
    n=$(workers "$t")
    set -- -max_total_time="$secs" -max_len=$max_len -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-"
    [ "$n" -gt 1 ] && set -- "$@" -fork="$n"
    "$build/fuzz_$t" "$@" "$build/corpus/$t" "$root/fuzz/corpus/$t" >"$build/logs/$t.log" 2>&1
}

status=0
pending=""
for t in $targets; do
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
    log="$build/logs/$t.log"
    if [ "$(workers "$t")" -gt 1 ]; then
        # The fork's parent reports "#EXECUTIONS: cov: ..." after each job.
        runs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -1)
        took=$(sed -n 's/^INFO: exiting: .* time: \([0-9]*\)s.*/\1/p' "$log")
    else
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
    fi
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
    echo "$t: ${runs:-?} executions in ${took:-?} s${rss:+, peak RSS $rss MB}"
done
ls "$build/artifacts" | grep . && status=1
exit $status
