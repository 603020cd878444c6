#!/usr/bin/env bash
# Builds the codecs natively under the address and undefined-behaviour
# sanitizers and fuzzes them, seeded with the test fixtures.
#
#   scripts/fuzz-pcx-tga-pcd.sh [SECONDS]     default 120; ends with libFuzzer's verdict
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
"$root/scripts/setup-packages.sh"
out=$root/build/fuzz-pcx-tga-pcd
mkdir -p "$out/corpus"
src=$root/src
clang++-16 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -isystem /usr/include/wine/wine/windows -DNOMINMAX -DWIN32_LEAN_AND_MEAN \
  -I"$src" -I"$root/include" \
  "$root/tests/fuzz/pcx_tga_pcd_fuzz.cpp" "$root/tests/fuzz/native_stubs.cpp" \
  "$src"/codecs/pcx/pcx.cpp "$src"/codecs/tga/tga.cpp "$src"/codecs/pcd/pcd.cpp \
  "$src"/core/dib.cpp "$src"/core/quantize15.cpp "$src"/core/byte_io.cpp \
  "$src"/core/mem_access.cpp "$src"/core/depth.cpp -o "$out/pcx_tga_pcd_fuzz"
# Seeds: the fixtures behind the byte that routes them to their decoder.
"$root/tests/fixtures/make.sh" "$root/build/test-run/fixtures" >/dev/null
for f in "$root"/build/test-run/fixtures/{pcx-*.pcx,tga-*.tga}; do
  case $f in *.pcx) route='\x00\x18' ;; *) route='\x01\x18' ;; esac
  { printf "$route"; cat "$f"; } >"$out/corpus/$(basename "$f")"
done
printf '\x04\x01\x05\x03\x02' >"$out/corpus/dib-pcx"
printf '\x05\x07\x0a\x05\x03abcdefgh' >"$out/corpus/dib-tga"
cd "$out"
# The TGA reader's diagnostics (standard output) are dropped; libFuzzer's
# report (standard error) stays.
./pcx_tga_pcd_fuzz -max_len=4096 -max_total_time="$seconds" -print_final_stats=1 corpus \
  2>&1 >/dev/null | tail -5
