#!/usr/bin/env bash
# Builds the libFuzzer harnesses of the picture loaders (not part of the CMake
# build) with clang-14, AddressSanitizer and UndefinedBehaviorSanitizer:
#   tests/fuzz/build.sh [output directory, default build-fuzz/fuzz]
# gives fuzz_bmp, fuzz_ico, fuzz_jpeg, fuzz_emf and fuzz_wmf there. Whatever
# compiles is built even when another harness fails (the exit status says so).
# tests/fuzz/smoke.sh runs them all briefly; for a long run of one, e.g.:
#   cd build-fuzz/fuzz && mkdir -p corpus/bmp artifacts/bmp &&
#   nice -n 10 ./fuzz_bmp -rss_limit_mb=2048 -timeout=1 -max_len=65536 -max_total_time=1200 \
#       -artifact_prefix=artifacts/bmp/ corpus/bmp ../../tests/fuzz/seeds/bmp \
#       /work/shared/testdata/bmp/{b,g,q,x}
# A harness given a file instead of folders replays that one input.
# libjpeg and Qt are not instrumented: coverage counts this program's code only.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/build-fuzz/fuzz}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cxx=${CXX:-clang++-14}
if command -v ccache >/dev/null; then
    cxx="ccache $cxx"
    # Paths made relative to a base folder would no longer match the
    # absolute targets of the dependency files.
    unset CCACHE_BASEDIR
fi
make --no-print-directory -k -j"${FUZZ_JOBS:-$(nproc)}" -f "$here/fuzz.mk" \
    ROOT="$root" OUT="$out" CXX="$cxx" all
echo "built in $out"
