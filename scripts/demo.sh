#!/usr/bin/env bash
# Builds the example host and converts an image through KOVA2001.DLL.
#
#   scripts/demo.sh            converts a sample picture made here
#   scripts/demo.sh IN OUT     converts the file IN into OUT
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" kova_convert >/dev/null
work=$root/build/demo
mkdir -p "$work"
if [ $# -ge 2 ]; then
  in=$(realpath "$1")
  mkdir -p "$(dirname "$2")"
  out=$(realpath "$2")
else
  in=$work/sample.bmp
  out=$work/sample-copy.bmp
  [ -f "$in" ] || convert -size 64x48 plasma:fractal -seed 7 -type TrueColor BMP3:"$in"
fi
cp "$root/build/cross/bin/KOVA2001.DLL" "$root/build/cross/bin/kova_convert.exe" "$work/"
# Wine's drive Z: is the Linux root.
"$root/scripts/wine.sh" "$work/kova_convert.exe" "Z:$in" "Z:$out" "${@:3}"
echo "$out"
