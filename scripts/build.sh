#!/usr/bin/env bash
# Configures and builds the DLL, the tests and the examples into build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-packages.sh"
"$root/scripts/deps.sh"
if [ ! -f "$root/build/cross/build.ninja" ]; then
  cmake -S "$root" -B "$root/build/cross" -G Ninja -Wno-dev --no-warn-unused-cli \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$root/build/cross" -- -j"${KOVA_BUILD_JOBS:-$(nproc)}" "$@"
