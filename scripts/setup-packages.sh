#!/usr/bin/env bash
# Installs the Debian packages that building, running and checking the DLL need.
# Quick when everything is already there.
set -euo pipefail

packages=(
  g++ g++-mingw-w64-i686-posix libz-mingw-w64-dev nasm cmake ninja-build googletest dpkg-dev
  wine wine64 wine32:i386 qemu-user xvfb xauth fonts-liberation
  imagemagick libtiff-tools libjpeg-turbo-progs netpbm ghostscript python3-pil python3-ezdxf xdotool
  gifsicle giflib-tools bc time
  clang-16 libclang-rt-16-dev libwine-dev
  clang-format
  zlib1g-dev libjpeg-dev libpng-dev pkg-config libtiff-dev libgif-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
