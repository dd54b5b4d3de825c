#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is missing.
set -euo pipefail
packages=(build-essential cmake pkg-config python3 qt6-base-dev qt6-base-dev-tools libgl-dev
          libjpeg-dev zlib1g-dev libgtest-dev libbenchmark-dev ccache qt6-translations-l10n
          fonts-dejavu-core fonts-urw-base35 # metafile text: faces for Arial, Times, Courier, Symbol...
          clang-14 libclang-rt-14-dev llvm-14 # the fuzz harnesses: compiler, sanitizers, symbolizer
          libassimp-dev # the mesh tests read our PLY, OBJ and STL files back with it
          libcoin-dev # and the VRML files with Coin3D
          libqt6opengl6-dev # the 3D view of the export (QOpenGLWidget)
          libgl1-mesa-dri libglx-mesa0 xvfb xauth # its tests draw under Xvfb with Mesa's software renderer
          clang-format-14 clang-tidy-14 # the format check (a ctest) and the tidy stage of test.sh
          desktop-file-utils appstream dpkg-dev lintian xdotool x11-utils) # the desktop entry, metainfo and package checks
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi
