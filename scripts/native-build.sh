#!/usr/bin/env bash
# Builds the native (Linux, clang) forms of the readers and parsers:
#   scripts/native-build.sh fuzz    the libFuzzer driver under ASan and UBSan
#   scripts/native-build.sh bench   the benchmark, optimised, beside the peers
# into build/native/MODE. Quick when nothing changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:?usage: native-build.sh fuzz|bench}
"$root/scripts/setup-packages.sh"
dir=$root/build/native/$mode
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root/tests/native" -B "$dir" -G Ninja -Wno-dev --no-warn-unused-cli -DCMAKE_C_COMPILER=clang-16 \
    -DCMAKE_CXX_COMPILER=clang++-16 -DKOVA_NATIVE_MODE="$mode" >/dev/null
fi
cmake --build "$dir" -- -j"${KOVA_BUILD_JOBS:-$(nproc)}" >"$dir/build.log" 2>&1 || {
  grep -E 'error|undefined' "$dir/build.log" | head -30
  exit 1
}
