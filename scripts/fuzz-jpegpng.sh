#!/usr/bin/env bash
# Builds the JPEG and PNG drivers natively with the fuzzer, address and
# undefined-behaviour sanitizers against the system's JPEG and PNG libraries,
# and fuzzes them from the test fixtures for SECONDS (default 60).
#
#   scripts/fuzz-jpegpng.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
packages=(clang-16 libclang-rt-16-dev libwine-dev libjpeg62-turbo-dev libpng-dev)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$p"
done
out=$root/build/fuzz-jpegpng
mkdir -p "$out/corpus"
"$root/tests/fixtures/make.sh" "$root/build/test-run/fixtures" >/dev/null
cp "$root"/build/test-run/fixtures/{jpg,png}-*.{jpg,png} "$out/corpus/" 2>/dev/null || true

src=$root/src
clang++-16 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -isystem /usr/include/wine/wine/windows -DNOMINMAX -DWIN32_LEAN_AND_MEAN -D__WINESRC__ \
  -Wno-everything -I"$src" -I"$root/include" -I/usr/include/libpng16 \
  "$root/tests/fuzz/jpegpng_fuzz.cpp" \
  "$src"/codecs/jpeg/{jpeg_glue,jpeg_read,jpeg_write}.cpp \
  "$src"/codecs/png/{png_glue,png_read,png_write}.cpp \
  "$src"/core/{dib,byte_io,mem_access}.cpp \
  -ljpeg -lpng16 -lz -o "$out/fuzz"
"$out/fuzz" -max_total_time="$seconds" -rss_limit_mb=4096 -max_len=200000 "$out/corpus"
