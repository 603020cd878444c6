#!/usr/bin/env bash
# Cross-builds the JPEG library (SIMD on) and the PNG library from Debian's
# source packages, with Debian's patches, into build/deps/install as static
# archives for the DLL. Quick when they are already built.
#
# "deps.sh peers" also cross-builds the benchmark's peers, libtiff and
# giflib, the same way and with the DLL's compiler flags, into
# build/deps/peers (the benchmark host links them beside the DLL).
#
# The source lists are derived from the machine's own list into a private
# folder, so the system's apt configuration stays untouched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=$root/build/deps
install=$deps/install
stamp=$install/.stamp
version=3  # raise to force a rebuild
peers=$deps/peers
peers_stamp=$peers/.stamp
peers_version=1
want_peers=false
[ "${1:-}" = peers ] && want_peers=true
done_already() {
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ] || return 1
  $want_peers || return 0
  [ -f "$peers_stamp" ] && [ "$(cat "$peers_stamp")" = "$peers_version" ]
}
done_already && exit 0

apt_dir=$deps/apt
mkdir -p "$apt_dir/lists/partial" "$deps/src"

# deb-src entries from the machine's list: the deb822 file, or a one-line list.
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$apt_dir/debian-src.sources"
elif [ -f /etc/apt/sources.list ]; then
  grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$apt_dir/debian-src.list"
else
  echo "deps.sh: no apt source list found" >&2
  exit 1
fi
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir"
  -o "Dir::State::Lists=$apt_dir/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=)
apt-get "${apt_opts[@]}" update -qq

# The versions of a source package that the lists name, newest first (the
# lists themselves come in no particular order).
newest_first() {
  local listed sorted=() v i
  listed=$(apt-cache "${apt_opts[@]}" madison "$1" | awk -F'|' '$3 ~ /Sources/ {gsub(/ /, "", $2); print $2}' | sort -u)
  for v in $listed; do
    i=0
    while [ $i -lt ${#sorted[@]} ] && dpkg --compare-versions "${sorted[$i]}" gt "$v"; do i=$((i + 1)); done
    sorted=("${sorted[@]:0:$i}" "$v" "${sorted[@]:$i}")
  done
  printf '%s\n' "${sorted[@]}"
}

# Unpacks one source package into $deps/src/NAME, trying the listed versions
# newest first: a mirror can list a version it does not serve.
fetch() {
  local name=$1 dir=$deps/src/$1
  [ -f "$dir/.unpacked" ] && return 0
  rm -rf "$dir" "$deps/src/work-$name"
  mkdir -p "$deps/src/work-$name"
  local v
  for v in $(newest_first "$name"); do
    if (cd "$deps/src/work-$name" && apt-get "${apt_opts[@]}" source -qq "$name=$v" >/dev/null 2>&1); then
      local unpacked
      unpacked=$(find "$deps/src/work-$name" -mindepth 1 -maxdepth 1 -type d | head -1)
      mv "$unpacked" "$dir"
      rm -rf "$deps/src/work-$name"
      echo "$v" >"$dir/.unpacked"
      return 0
    fi
    rm -rf "${deps:?}/src/work-$name"/*
  done
  echo "deps.sh: no version of $name could be fetched" >&2
  exit 1
}
toolchain=$root/cmake/mingw-i686.cmake
# -fexceptions: the libraries' error handlers throw through their frames.
cflags="-O2 -msse2 -mfpmath=sse -fexceptions"

# The peers: libtiff's own CMake build with only its built-in codecs, and
# giflib's library sources compiled as its Makefile does, each with the
# flags of the DLL's Release build.
build_peers() {
  fetch tiff
  fetch giflib
  local peer_flags="-O3 -DNDEBUG -msse2 -mfpmath=sse"
  rm -rf "$peers"
  cmake -S "$deps/src/tiff" -B "$deps/build-tiff" -G Ninja -Wno-dev --no-warn-unused-cli \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$peer_flags" -DCMAKE_INSTALL_PREFIX="$peers" \
    -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
    -Dtiff-deprecated=OFF -Dzlib=OFF -Dlibdeflate=OFF -Djpeg=OFF -Dold-jpeg=OFF -Djpeg12=OFF \
    -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dcxx=OFF >"$deps/tiff-configure.log" 2>&1
  cmake --build "$deps/build-tiff" --target install >"$deps/tiff-build.log" 2>&1
  local gif=$deps/src/giflib obj=$deps/build-gif
  rm -rf "$obj"
  mkdir -p "$obj" "$peers/include" "$peers/lib"
  local c
  for c in dgif_lib egif_lib gifalloc gif_err gif_hash openbsd-reallocarray; do
    i686-w64-mingw32-gcc-posix $peer_flags -c "$gif/$c.c" -o "$obj/$c.o"
  done
  i686-w64-mingw32-ar rcs "$peers/lib/libgif.a" "$obj"/*.o
  cp "$gif/gif_lib.h" "$peers/include/"
  echo "$peers_version" >"$peers_stamp"
}

# Here the DLL's libraries are current and only the peers are wanted.
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then
  build_peers
  exit 0
fi

fetch libjpeg-turbo
fetch libpng1.6

cmake -S "$deps/src/libjpeg-turbo" -B "$deps/build-jpeg" -G Ninja -Wno-dev --no-warn-unused-cli \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$cflags" \
  -DCMAKE_INSTALL_PREFIX="$install" -DCMAKE_ASM_NASM_COMPILER=nasm \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON \
  -DWITH_JPEG8=OFF >"$deps/jpeg-configure.log" 2>&1
cmake --build "$deps/build-jpeg" --target install >"$deps/jpeg-build.log" 2>&1

cmake -S "$deps/src/libpng1.6" -B "$deps/build-png" -G Ninja -Wno-dev --no-warn-unused-cli \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$cflags" \
  -DCMAKE_INSTALL_PREFIX="$install" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DPNG_TOOLS=OFF -DSKIP_INSTALL_PROGRAMS=ON \
  -DZLIB_LIBRARY="$(find /usr/i686-w64-mingw32 -name libz.a | head -1)" \
  -DZLIB_INCLUDE_DIR=/usr/i686-w64-mingw32/include >"$deps/png-configure.log" 2>&1
cmake --build "$deps/build-png" --target install >"$deps/png-build.log" 2>&1

echo "$version" >"$stamp"
if $want_peers; then build_peers; fi
