#!/usr/bin/env bash
# Makes a few small seed files that the test fixtures lack, with ImageMagick,
# into the folder given: run-length BMPs, an animated and an interlaced GIF,
# run-length TGAs; and annotation containers (.ann) holding a record of
# every class, in memory form and in the disk's CR LF form. Quick when they
# exist.
set -euo pipefail
out=${1:?usage: make-seeds.sh OUTDIR}
mkdir -p "$out"
cd "$out"
[ -e seed-pages.ann ] || python3 - <<'PY'
records = [
    "[RECTANGLE] 10 20 30 40 1 0 1 100 0 FFFFFF 0",
    "[HILITE] 5 5 20 10 FFFF",
    "[LINE] 1 2 30 40 1 0 FF 0",
    "[POINTER] 1 2 30 40 2 0 FF 1",
    "[ELLIPSE] 10 20 30 40 1 0 2 5 FF00 FFFFFF",
    "[IMAGE] 0 0 10 10 FFFFFF picture.bmp",
    "[LABEL] 0 10 10 80 20 FFFFFF FFFFFF 0 16 0 0 0 400 0 0 0 0 0 0 0 0 \aArial\aTwo\x01lines\x022",
    "[TRANSLABEL] 0 10 10 80 20 FF 16 0 0 0 400 1 0 0 0 0 0 0 0 \aArial\aSee \x1be\x023",
    "[NOTES] 1 10 10 80 20 FFFFFF FFFF 0 16 0 0 0 700 0 1 0 0 0 0 0 0 \aArial\aNote\x024",
    "[POLYLINE] 2 1 0 0\a 10 10 \a 50 10 \x025",
    "[FREEHAND] 3 1 0 FF\a 1 1 \a 2 2 \a 3 3 \x026",
    "[POLYGON] 3 1 0 1 100 FF 0\a 1 1 \a 20 1 \a 10 20 \x027",
    "[STAMP] 10 10 \aRECEIVED\aReceived\x028",
    "[CUSTOM] 1 2 3 4 \aname\x029",
]
def page(lines):
    return "".join("%d %s\n" % (len(l) + 1, l) for l in lines)
def container(pages):
    offset = 22 + 25 * len(pages)
    directory = ""
    for number, text in pages:
        directory += "%2d %10d %10d\n" % (number, offset, len(text))
        offset += len(text)
    return "%10d %10d\n" % (offset, 25 * len(pages)) + directory + "".join(t for _, t in pages)
every = container([(0, page(records))])
two = container([(3, page(records[:5])), (7, page(records[5:]))])
for name, text in (("seed-every.ann", every), ("seed-pages.ann", two)):
    open(name, "wb").write(text.encode("latin-1"))
open("seed-disk.ann", "wb").write(two.replace("\n", "\r\n").encode("latin-1"))
PY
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
