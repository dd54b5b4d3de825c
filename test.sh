#!/usr/bin/env bash
# Sets up what is missing, then, each stage timed:
#   build, tests          - build/ (RelWithDebInfo), the whole ctest suite
#   sanitizer build/tests - build-asan/: the same suite under AddressSanitizer
#                           and UndefinedBehaviorSanitizer (no benchmarks)
#   fuzz build/smoke      - build-fuzz/ (clang): every picture loader fuzzed for
#                           a short while (tests/fuzz/smoke.sh)
# Arguments go to both ctest runs (e.g. -R bmp). TRAMIVO_CORPUS_DIR names the
# picture corpus when it is not ../shared/testdata; with CI=true it must exist.
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh

jobs=$(nproc)
times=()
stage() {
    local name=$1 start=$SECONDS
    shift
    echo "== $name"
    "$@"
    times+=("$(printf '%-18s %4d s' "$name" $((SECONDS - start)))")
}
report_times() {
    printf '%s\n' "== times" "${times[@]}"
}
trap report_times EXIT

run_ctest() {
    (cd "$1" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" "${@:2}")
}

stage build ./build.sh
stage tests run_ctest build "$@"

sanitizer_build() {
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTRAMIVO_SANITIZE=ON -DTRAMIVO_BENCH=OFF >/dev/null
    cmake --build build-asan -j"$jobs"
}
stage "sanitizer build" sanitizer_build
stage "sanitizer tests" run_ctest build-asan "$@"

fuzz_build() {
    CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DTRAMIVO_FUZZ=ON >/dev/null
    cmake --build build-fuzz -j"$jobs"
}
stage "fuzz build" fuzz_build
corpus=$(sed -n 's/^TRAMIVO_CORPUS_DIR:PATH=//p' build/CMakeCache.txt)
stage "fuzz smoke" env TRAMIVO_CORPUS_DIR="$corpus" tests/fuzz/smoke.sh build-fuzz
