#!/usr/bin/env bash
# The benchmark (not a test): our codecs beside libtiff, giflib, the JPEG and
# PNG libraries and plain memory copies, on a 300 dpi bilevel page of text
# and a 12-megapixel photo-like picture. Prints ours / theirs.
#
# Where this machine's kernel starts 32-bit programs, it times the shipped
# DLL itself: a 32-bit host program runs it under Wine at native speed, with
# the peers cross-built by the same compiler with the same flags in the same
# process. Where it cannot, it says so and times the codec sources built
# natively as 64-bit code instead (scripts/bench.sh --native forces that;
# only the native build has the growth rows).
#
#   scripts/bench.sh [--native] [WORDS]   WORDS keeps only the rows whose
#                                         name holds it ("growth": only the
#                                         times at four times the size)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=false
if [ "${1:-}" = --native ]; then
  native=true
  shift
fi
data=$root/build/bench-data
bash "$root/tests/bench/make-data.sh" "$data"

if ! $native && ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  echo "This machine's kernel cannot start 32-bit programs, so the shipped DLL cannot be timed"
  echo "here (under QEMU times mean nothing). Timing the native 64-bit build instead."
  native=true
fi
if $native; then
  "$root/scripts/native-build.sh" bench
  exec "$root/build/native/bench/kova_bench" "$data" "$@"
fi

"$root/scripts/build.sh" >/dev/null
"$root/scripts/deps.sh" peers
deps=$root/build/deps
out=$root/build/bench32
mkdir -p "$out"
# The DLL's own compiler and Release flags; the peers were built with them.
flags=(-std=c++20 -O3 -DNDEBUG -msse2 -mfpmath=sse -Wall -Wextra -Werror)
if [ ! -f "$out/kova_dll_bench.exe" ] ||
  [ "$root/tests/bench/dll_bench.cpp" -nt "$out/kova_dll_bench.exe" ] ||
  [ "$root/tests/bench/peers.h" -nt "$out/kova_dll_bench.exe" ] ||
  [ "$root/build/cross/bin/libKOVA2001.dll.a" -nt "$out/kova_dll_bench.exe" ] ||
  [ "$deps/peers/.stamp" -nt "$out/kova_dll_bench.exe" ]; then
  i686-w64-mingw32-g++-posix "${flags[@]}" -I"$root/include" -I"$deps/peers/include" \
    -I"$deps/install/include" "$root/tests/bench/dll_bench.cpp" -o "$out/kova_dll_bench.exe" \
    "$root/build/cross/bin/libKOVA2001.dll.a" -L"$deps/peers/lib" -L"$deps/install/lib" \
    -ltiff -lgif -ljpeg -lpng16 -lpsapi "$(find /usr/i686-w64-mingw32 -name libz.a | head -1)" -static
fi
cp "$root/build/cross/bin/KOVA2001.DLL" "$out/"
echo "flags: ${flags[*]} (DLL and peers: i686-w64-mingw32-g++-posix $(i686-w64-mingw32-gcc-posix -dumpversion))"
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
# Two runs timed the same bytes when this line is the same.
echo "data: $(sha256sum <"$data/data.sha256" | cut -c1-16) (SHA-256 of the files' sums, data.sha256)"
cd "$out"
"$root/scripts/wine.sh" "$out/kova_dll_bench.exe" "Z:$data" "$@" | tr -d '\r'
