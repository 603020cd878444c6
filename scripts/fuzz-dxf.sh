#!/usr/bin/env bash
# Builds the DXF reader and parser natively under the address and
# undefined-behaviour sanitizers and fuzzes them, seeded with the DXF
# fixtures.
#
#   scripts/fuzz-dxf.sh [SECONDS]     default 120; ends with libFuzzer's verdict
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
"$root/scripts/setup-packages.sh"
out=$root/build/fuzz-dxf
mkdir -p "$out/corpus"
src=$root/src
clang++-16 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -isystem /usr/include/wine/wine/windows -DNOMINMAX -DWIN32_LEAN_AND_MEAN \
  -I"$src" -I"$root/include" \
  "$root/tests/fuzz/dxf_fuzz.cpp" "$src"/vector/dxf/dxf_reader.cpp \
  "$src"/vector/dxf/dxf_parser.cpp "$src"/vector/dxf/dxf_geometry.cpp -o "$out/dxf_fuzz"
"$root/tests/fixtures/make.sh" "$root/build/test-run/fixtures" >/dev/null
cp "$root"/build/test-run/fixtures/dxf-*.dxf "$out/corpus/"
cd "$out"
./dxf_fuzz -max_len=16384 -max_total_time="$seconds" -print_final_stats=1 corpus 2>&1 | tail -5
