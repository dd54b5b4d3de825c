#!/usr/bin/env bash
# Sets up what is missing, then, each stage timed:
#   build, tests          - build/ (RelWithDebInfo), the whole ctest suite
#                           (which checks the format too)
#   tidy                  - clang-tidy-14 with .clang-tidy over build/'s files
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
times=() failed=()
# Runs one stage, timed; a failed stage is noted and the next ones still run.
stage() {
    local name=$1 start=$SECONDS status=0
    shift
    echo "== $name"
    "$@" || status=$?
    local note=
    ((status == 0)) || { note=" FAILED"; failed+=("$name"); }
    times+=("$(printf '%-16s %5d s%s' "$name" $((SECONDS - start)) "$note")")
    return "$status"
}
report() {
    printf '%s\n' "== times" "${times[@]}"
    if ((${#failed[@]})); then
        printf 'failed: %s\n' "${failed[*]}" >&2
        exit 1
    fi
}

run_ctest() {
    (cd "$1" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" "${@:2}")
}
sanitizer_build() {
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTRAMIVO_SANITIZE=ON -DTRAMIVO_BENCH=OFF >/dev/null &&
        cmake --build build-asan -j"$jobs"
}
fuzz_build() {
    CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DTRAMIVO_FUZZ=ON >/dev/null &&
        cmake --build build-fuzz -j"$jobs"
}

if stage build ./build.sh; then
    stage tests run_ctest build "$@" || true
    stage tidy tools/tidy.sh build -j "$jobs" || true
fi
if stage "sanitizer build" sanitizer_build; then
    stage "sanitizer tests" run_ctest build-asan "$@" || true
fi
if stage "fuzz build" fuzz_build; then
    corpus=$(sed -n 's/^TRAMIVO_CORPUS_DIR:PATH=//p' build/CMakeCache.txt 2>/dev/null || true)
    stage "fuzz smoke" env TRAMIVO_CORPUS_DIR="${corpus:-${TRAMIVO_CORPUS_DIR:-}}" tests/fuzz/smoke.sh build-fuzz || true
fi
report
