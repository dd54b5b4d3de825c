#!/usr/bin/env bash
# Fails, naming each line, when a C++ file of the tree is not as
# clang-format-14 writes it with the project's .clang-format (a ctest:
# tools_format). clang-format-14 -i FILE formats it.
#   tools/check_format.sh [clang-format-14]
set -euo pipefail
format=${1:-clang-format-14}
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # Tracked files and new ones not yet added, as they are on disk.
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' |
        while read -r f; do [ -f "$f" ] && echo "$f"; done)
else
    mapfile -t files < <(find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print)
fi
"$format" --dry-run --Werror "${files[@]}"
