#!/bin/sh
# Builds the Debian package from an installed copy of the build folder $1,
# unpacks it into a throwaway folder, checks what it holds and starts the
# unpacked program on the picture $2 under a virtual X server: the main
# window's title must show the picture's scan window.
set -eu
build=$1
picture=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/stage/usr" --strip >/dev/null
cpack --config "$build/CPackConfig.cmake" -B "$work/deb" \
    -D CPACK_INSTALL_CMAKE_PROJECTS= -D "CPACK_INSTALLED_DIRECTORIES=$work/stage;." >/dev/null
deb=$(ls "$work"/deb/tramivo_*.deb)

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libjpeg62-turbo qt6-translations-l10n fonts-urw-base35 fonts-dejavu-core; do
    case "$depends" in *"$needed"*) ;; *) echo "Depends lacks $needed: $depends"; exit 1 ;; esac
done

# Only the program, its desktop files (the scan files' type among them) and
# its licence; no test picture.
unexpected=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | grep -Ev \
    '^\./usr/(bin/tramivo|share/applications/org\.example\.tramivo\.Tramivo\.desktop|share/metainfo/org\.example\.tramivo\.Tramivo\.metainfo\.xml|share/mime/packages/org\.example\.tramivo\.Tramivo\.xml|share/icons/hicolor/([0-9]+x[0-9]+/apps/org\.example\.tramivo\.Tramivo\.png|scalable/apps/org\.example\.tramivo\.Tramivo\.svg)|share/doc/tramivo/copyright)$' || true)
if [ -n "$unexpected" ]; then
    echo "unexpected files in the package:"; echo "$unexpected"; exit 1
fi
for size in 16x16 32x32 48x48 64x64 128x128 256x256 scalable; do
    dpkg-deb -c "$deb" | grep -q "hicolor/$size/apps/" || { echo "no $size icon"; exit 1; }
done

dpkg-deb -x "$deb" "$work/root"
# A runtime folder of its own: a Tramivo already running for this user must
# not receive the picture instead; and folders of its own for what the
# program keeps between runs.
mkdir -m 700 "$work/run"
cp "$picture" "$work/photo.jpg"
cd "$work"
XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" QT_QPA_PLATFORM=xcb xvfb-run -a sh -c '
    ./root/usr/bin/tramivo photo.jpg &
    program=$!
    title=$(timeout 30 xdotool search --sync --name "photo\.jpg" getwindowname) || title=
    kill $program
    wait $program 2>/dev/null || true
    echo "$title" > title.txt
'
title=$(cat title.txt)
expected="Tramivo - [$work/photo.jpg]"
if [ "$title" != "$expected" ]; then
    echo "main window title: \"$title\", expected \"$expected\""; exit 1
fi
echo "ok: $title"
