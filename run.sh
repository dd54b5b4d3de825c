#!/usr/bin/env bash
# Sets up what is missing, builds, and starts Tramivo.
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh
./build.sh
exec ./build/shell/tramivo "$@"
