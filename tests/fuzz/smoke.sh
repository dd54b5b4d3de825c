#!/usr/bin/env bash
# Runs each fuzz harness (the picture loaders and the scan file loader) for
# a short while:
#   tests/fuzz/smoke.sh [fuzz build folder, default build-fuzz]
# The harnesses are built by CMake with clang in a folder of their own:
#   CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DTRAMIVO_FUZZ=ON \
#       -DCMAKE_BUILD_TYPE=Debug && cmake --build build-fuzz
# (./test.sh does both). FUZZ_SECONDS sets the time per harness (default 30).
# Each starts from the picture corpus folder of its kind when the corpus is
# there (TRAMIVO_CORPUS_DIR, default ../shared/testdata beside the project),
# and always from our own seeds (tests/fuzz/seeds/<kind>; fuzz_by_need, which
# gives every loader the same bytes whole and read by need, starts from all
# the kinds' corpus folders and seeds); what it learns is
# kept in <build folder>/corpus/<kind> for the next run. A crash, a leak, an
# input that takes over a second, or one that needs more than 2 GB is a
# finding: the script then fails and names the file that reproduces it
# (<build folder>/artifacts/<kind>/...), which the harness replays when given
# as its only argument. For a long run of one harness, e.g.:
#   cd build-fuzz && mkdir -p corpus/bmp artifacts/bmp &&
#   nice -n 10 ./fuzz_bmp -rss_limit_mb=2048 -timeout=1 -max_len=65536 -max_total_time=1200 \
#       -artifact_prefix=artifacts/bmp/ corpus/bmp ../tests/fuzz/seeds/bmp
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-30}

kinds=(bmp ico jpeg emf wmf by_need scanfile)
for kind in "${kinds[@]}"; do
    [ -x "$out/fuzz_$kind" ] || {
        echo "no fuzz harness $out/fuzz_$kind: build the fuzz folder first (see $0)" >&2
        exit 1
    }
done

testdata=${TRAMIVO_CORPUS_DIR:-$root/../shared/testdata}
[ -f "$testdata/expected.tsv" ] || testdata=
symbolizer=$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)
[ -z "$symbolizer" ] || export ASAN_SYMBOLIZER_PATH=$symbolizer
export UBSAN_OPTIONS=print_stacktrace=1

# kind, longest input, corpus folders of that kind
declare -A max_len=([bmp]=65536 [ico]=65536 [jpeg]=65536 [emf]=32768 [wmf]=32768 [by_need]=65536 [scanfile]=65536)
corpus_folders() {
    [ -n "$testdata" ] || return 0
    case $1 in
    bmp) echo "$testdata"/bmp/{b,g,q,x} ;;
    ico | jpeg) echo "$testdata/$1" ;;
    emf | wmf) echo "$testdata/metafile" ;;
    by_need) echo "$testdata"/bmp/{b,g,q,x} "$testdata/ico" "$testdata/jpeg" "$testdata/metafile" ;;
    esac
}

# Our own seeds of every kind; fuzz_by_need starts from all of them.
seeds() {
    if [ "$1" = by_need ]; then
        echo "$here"/seeds/{bmp,ico,jpeg,emf,wmf} # the picture kinds
    else
        echo "$here/seeds/$1"
    fi
}

failed=()
for kind in "${kinds[@]}"; do
    mkdir -p "$out/corpus/$kind" "$out/artifacts/$kind" "$out/logs"
    log=$out/logs/$kind.log
    # shellcheck disable=SC2046
    if "$out/fuzz_$kind" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
        -max_len="${max_len[$kind]}" -artifact_prefix="$out/artifacts/$kind/" -print_final_stats=1 \
        "$out/corpus/$kind" $(seeds "$kind") $(corpus_folders "$kind") >"$log" 2>&1; then
        # The last status line: executions, coverage (cov) and features (ft).
        status=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | sed -E 's/^(#[0-9]+)[[:space:]]+[A-Z]+[[:space:]]+/\1 /')
        echo "fuzz_$kind: ok, $status"
    else
        artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
        echo "fuzz_$kind: FINDING${artifact:+ in $artifact} (log: $log)"
        grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$log" | head -n 5 || true
        failed+=("$kind")
    fi
done
if ((${#failed[@]})); then
    echo "fuzzing found faults in: ${failed[*]}" >&2
    exit 1
fi
