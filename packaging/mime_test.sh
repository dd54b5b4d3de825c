#!/bin/sh
# The scan files' type $1 as the desktop sees it: update-mime-database
# accepts it, and its database names the type for the extension and for the
# bytes a scan file starts with.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/mime/packages"
cp "$1" "$work/mime/packages/"
# Searched there, so that it warns about nothing but the file.
XDG_DATA_HOME="$work" XDG_DATA_DIRS="$work" update-mime-database "$work/mime" 2>"$work/errors"
if [ -s "$work/errors" ]; then
    cat "$work/errors"; exit 1
fi
grep -q '^application/x-tramivo-scan:\*\.tramivo$' "$work/mime/globs" || { echo "no glob for *.tramivo"; exit 1; }
grep -q 'application/x-tramivo-scan' "$work/mime/magic" || { echo "no magic for scan files"; exit 1; }
echo "ok"
