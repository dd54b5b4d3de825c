#!/bin/sh
# Builds the libFuzzer harnesses of the picture decoders (not part of the
# CMake build): tests/fuzz/build.sh [output directory, default build-fuzz/fuzz]
# Then run each from the output directory, e.g.:
#   cd build-fuzz/fuzz && mkdir -p corpus/bmp artifacts/bmp &&
#   ./fuzz_bmp -rss_limit_mb=2048 -timeout=10 -max_len=65536 -max_total_time=420 \
#       -artifact_prefix=artifacts/bmp/ corpus/bmp /work/shared/testdata/bmp/{b,g,q,x}
# (fuzz_ico: /work/shared/testdata/ico, fuzz_jpeg: /work/shared/testdata/jpeg).
# libjpeg and Qt are not instrumented: coverage counts this program's code only.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/build-fuzz/fuzz}
mkdir -p "$out"
CXX=${CXX:-clang++-14}
flags="-std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -Wall -Wextra -I$root $(pkg-config --cflags Qt6Widgets) -fPIC"
libs="$(pkg-config --libs Qt6Widgets) -ljpeg"
pic=$root/platform/picture
# shellcheck disable=SC2086
$CXX $flags -o "$out/fuzz_bmp" "$here/fuzz_bmp.cpp" "$pic/bmp.cpp" "$pic/dib.cpp" $libs
# shellcheck disable=SC2086
$CXX $flags -o "$out/fuzz_ico" "$here/fuzz_ico.cpp" "$pic/ico.cpp" "$pic/dib.cpp" $libs
# shellcheck disable=SC2086
$CXX $flags -o "$out/fuzz_jpeg" "$here/fuzz_jpeg.cpp" "$pic/jpeg.cpp" "$root/platform/bitmap.cpp" $libs
echo "built in $out"
