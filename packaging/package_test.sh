#!/bin/sh
# Builds the Debian package from an installed copy of the build folder $1,
# unpacks it into a throwaway folder, checks what it holds and starts the
# unpacked program on the picture $2 under a virtual X server: the main
# window's title must show the picture's scan window, and its window class
# must be the desktop entry's StartupWMClass. lintian must find no error, no
# warning and no missing hardening flag.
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

# Only the program, its desktop files (the scan files' type among them), its
# manual page and its documents; no test picture.
unexpected=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | grep -Ev \
    '^\./usr/(bin/tramivo|share/applications/org\.example\.tramivo\.Tramivo\.desktop|share/metainfo/org\.example\.tramivo\.Tramivo\.metainfo\.xml|share/mime/packages/org\.example\.tramivo\.Tramivo\.xml|share/icons/hicolor/([0-9]+x[0-9]+/apps/org\.example\.tramivo\.Tramivo\.png|scalable/apps/org\.example\.tramivo\.Tramivo\.svg)|share/doc/tramivo/(copyright|changelog\.gz)|share/man/man1/tramivo\.1\.gz)$' || true)
if [ -n "$unexpected" ]; then
    echo "unexpected files in the package:"; echo "$unexpected"; exit 1
fi
for size in 16x16 32x32 48x48 64x64 128x128 256x256 scalable; do
    dpkg-deb -c "$deb" | grep -q "hicolor/$size/apps/" || { echo "no $size icon"; exit 1; }
done

# What a Debian maintainer checks: errors and warnings fail, and so does an
# information tag about a missing hardening flag.
lint=$(lintian --display-info --fail-on error,warning "$deb" 2>&1) || { echo "lintian:"; echo "$lint"; exit 1; }
if echo "$lint" | grep -q 'hardening-'; then
    echo "lintian:"; echo "$lint"; exit 1
fi

dpkg-deb -x "$deb" "$work/root"
# The changelog's newest entry is the package's version.
version=$(dpkg-deb -f "$deb" Version)
zcat "$work/root/usr/share/doc/tramivo/changelog.gz" | head -n 1 | grep -q "^tramivo ($version) " ||
    { echo "changelog does not begin with version $version"; exit 1; }
wmclass=$(sed -n 's/^StartupWMClass=//p' "$work/root/usr/share/applications/org.example.tramivo.Tramivo.desktop")
# A runtime folder of its own: a Tramivo already running for this user must
# not receive the picture instead; and folders of its own for what the
# program keeps between runs.
mkdir -m 700 "$work/run"
cp "$picture" "$work/photo.jpg"
cd "$work"
XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" QT_QPA_PLATFORM=xcb xvfb-run -a sh -c '
    ./root/usr/bin/tramivo photo.jpg &
    program=$!
    window=$(timeout 30 xdotool search --sync --name "photo\.jpg" | head -n 1) || window=
    title= class=
    if [ -n "$window" ]; then
        title=$(xdotool getwindowname "$window")
        class=$(xprop -id "$window" WM_CLASS)
    fi
    kill $program
    wait $program 2>/dev/null || true
    echo "$title" > title.txt
    echo "$class" > class.txt
'
title=$(cat title.txt)
expected="Tramivo - [$work/photo.jpg]"
if [ "$title" != "$expected" ]; then
    echo "main window title: \"$title\", expected \"$expected\""; exit 1
fi
# WM_CLASS(STRING) = "instance", "class"
class=$(sed -n 's/.*", "\(.*\)"$/\1/p' class.txt)
if [ -z "$wmclass" ] || [ "$class" != "$wmclass" ]; then
    echo "window class \"$class\", desktop entry's StartupWMClass \"$wmclass\""; exit 1
fi
echo "ok: $title, class $class"
