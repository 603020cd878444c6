#!/usr/bin/env bash
# Makes a few small seed files that the test fixtures lack, with ImageMagick,
# into the folder given: run-length BMPs, an animated and an interlaced GIF,
# run-length TGAs. Quick when they exist.
set -euo pipefail
out=${1:?usage: make-seeds.sh OUTDIR}
mkdir -p "$out"
cd "$out"
[ -e seed-stamp ] && exit 0
pattern="-size 37x23 plasma:fractal -seed 7"
convert $pattern -colors 200 -compress RLE bmp3:seed-rle8.bmp
convert $pattern -colors 14 -compress RLE bmp3:seed-rle4.bmp
convert $pattern -colors 2 -type palette bmp3:seed-1bit.bmp
convert $pattern -define bmp:format=bmp4 seed-bitfields.bmp
convert -delay 5 -dispose previous $pattern -colors 60 \( +clone -rotate 90 \) \
  \( -size 9x9 xc:red \) -loop 3 seed-anim.gif
convert $pattern -colors 17 -interlace GIF seed-interlaced.gif
convert $pattern -compress RLE seed-rle24.tga
convert $pattern -colors 100 -type palette -compress RLE seed-rle8.tga
touch seed-stamp
