#!/usr/bin/env bash
# Makes the benchmark's pictures with ImageMagick, into the folder given: a
# 300 dpi bilevel letter page of text and a 12-megapixel photo-like picture,
# each in the formats the benchmark reads. Quick when they exist.
#
# The same bytes every time, so that the figures of two runs compare: the
# photo's random pattern and noise are drawn after the seed is set, and the
# PNG files leave out ImageMagick's date and time chunks. The list of the
# files' SHA-256 sums goes to data.sha256, which the benchmark prints a
# digest of.
set -euo pipefail
out=${1:?usage: make-data.sh OUTDIR}
mkdir -p "$out"
cd "$out"
[ -e data-stamp-3 ] && exit 0
rm -f data-stamp-*
# Sixty lines of words drawn from a fixed list, the same every time.
python3 - <<'PY'
import random
random.seed(5)
words = ("the of and to in is that for it as was with be by on not he this are or his from at "
         "which but have an they you were her she there one all we their been has when who will "
         "more no if out so said what up its about into than them can only other new some could "
         "time these two may then do first any my now such like our over man me even most made "
         "after also did many before must through back years where much your way well down "
         "should because each just those people how too little state good very make world").split()
lines = []
for _ in range(60):
    line = []
    while sum(len(w) + 1 for w in line) < 80:
        line.append(random.choice(words))
    lines.append(" ".join(line))
open("page.txt", "w").write("\n".join(lines) + "\n")
PY
convert -size 2550x3300 -density 300 -units PixelsPerInch xc:white -font Liberation-Serif \
  -pointsize 9 -interline-spacing 8 -fill black -annotate +150+200 "$(cat page.txt)" \
  -threshold 50% -type bilevel page.pbm
convert -seed 11 -size 4000x3000 plasma:fractal -blur 0x1.5 -attenuate 0.3 +noise Gaussian \
  -depth 8 photo.ppm
convert page.pbm -type bilevel bmp3:page.bmp
convert photo.ppm -type truecolor bmp3:photo.bmp
for c in none:None g3:Fax g4:Group4 lzw:LZW packbits:RLE; do
  convert page.pbm -compress "${c#*:}" "page-${c%%:*}.tif"
done
for c in none:None lzw:LZW packbits:RLE; do
  convert photo.ppm -compress "${c#*:}" "photo-${c%%:*}.tif"
done
convert photo.ppm +dither -colors 256 photo.gif
convert page.pbm page.gif
convert photo.ppm -quality 75 photo.jpg
convert photo.ppm -define png:exclude-chunks=date,time photo.png
convert page.pbm -type bilevel -define png:exclude-chunks=date,time page.png
sha256sum -- *.bmp *.gif *.jpg *.pbm *.png *.ppm *.tif *.txt >data.sha256
touch data-stamp-3
