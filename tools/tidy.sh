#!/usr/bin/env bash
# Runs clang-tidy-14 with the project's .clang-tidy over every C++ file of the
# project that the build folder $1 compiles (its compile_commands.json),
# leaving out the files Qt's tools generate. Any finding fails.
#   tools/tidy.sh build [-j N]
set -euo pipefail
build=${1:?usage: tools/tidy.sh BUILD_FOLDER [-j N]}
shift
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -f "$build/compile_commands.json" ]; then
    echo "$build/compile_commands.json is missing: configure $build first" >&2
    exit 1
fi
run-clang-tidy-14 -p "$build" -quiet "$@" "^$root/(platform|scan|export|shell|tools|tests|bench)/.*\.cpp$"
