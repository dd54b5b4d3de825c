#!/usr/bin/env bash
# Sets up what is missing, builds, runs the whole test suite, then fuzzes
# every picture loader for a short while (tests/fuzz/smoke.sh).
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh
./build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@")
tests/fuzz/smoke.sh build/fuzz
