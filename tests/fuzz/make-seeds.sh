#!/usr/bin/env bash
# Makes a few small seed files that the test fixtures lack, with ImageMagick,
# into the folder given: run-length BMPs, an animated and an interlaced GIF,
# run-length TGAs; annotation containers (.ann) holding a record of every
# class, in memory form and in the disk's CR LF form; and small files from
# producers the fixtures do not use (netpbm's writers, giflib's gifbuild,
# Ghostscript's raster devices, libtiff's fax2tiff, Pillow's TIFF, BMP, PNG and
# JPEG writers, ezdxf's other versions; EPS from netpbm, Pillow and
# ImageMagick; DCX packs of other producers' PCX pages; Photo CD in
# ImageMagick's other forms). Quick when they exist.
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
[ -e seed-stamp ] && [ -e seed-producers-stamp ] && [ -e seed-producers-2-stamp ] && exit 0
pattern="-size 37x23 plasma:fractal -seed 7"
if [ ! -e seed-stamp ]; then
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
fi

# Other producers, from one small picture each.
if [ ! -e seed-producers-stamp ]; then
convert $pattern seed-src.ppm
convert $pattern -colors 2 -type bilevel seed-src.pbm
ppmtobmp -quiet -bpp 24 seed-src.ppm >seed-netpbm-24.bmp
ppmtobmp -quiet -windows -bpp 8 <(pnmquant 200 seed-src.ppm 2>/dev/null) >seed-netpbm-8.bmp
ppmtobmp -quiet -os2 seed-src.ppm >seed-netpbm-os2.bmp
pamtogif -quiet <(pnmquant 64 seed-src.ppm 2>/dev/null) >seed-pamtogif.gif
pamtotga -quiet <(pnmquant 100 seed-src.ppm 2>/dev/null) >seed-pamtotga-rle.tga
pnmtotiff -quiet -lzw -predictor 2 seed-src.ppm >seed-pnmtotiff-lzw.tif
pnmtotiff -quiet -packbits seed-src.pbm >seed-pnmtotiff-pb.tif
pnmtotiff -quiet -g4 seed-src.pbm >seed-pnmtotiff-g4.tif
pnmtotiff -quiet -g3 -2d -fill seed-src.pbm >seed-pnmtotiff-g3.tif
pbmtog3 -quiet seed-src.pbm >seed-raw.g3
fax2tiff -o seed-fax2tiff.tif seed-raw.g3 >/dev/null 2>&1
pnmtopng -quiet seed-src.ppm >seed-netpbm.png
pnmtojpeg -quiet seed-src.ppm >seed-netpbm.jpg
# gifbuild makes a GIF from its own text description of one.
gif2rgb -h >/dev/null 2>&1 || true
gifbuild -d seed-pamtogif.gif >seed-gifbuild.txt 2>/dev/null && gifbuild seed-gifbuild.txt >seed-gifbuild.gif
for device in pcxmono pcxgray pcx16 pcx256 pcx24b; do
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=$device -r20 -o seed-gs-$device.pcx \
    -c '0 0 1 setrgbcolor 20 20 100 100 rectfill 1 0 0 setrgbcolor 60 60 moveto 120 140 lineto stroke showpage'
done
for device in bmpmono bmp16 bmp256 bmp16m; do
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=$device -r8 -o seed-gs-$device.bmp \
    -c '0 1 0 setrgbcolor 10 10 80 80 rectfill showpage'
done
/usr/bin/python3 - <<'PY'
from PIL import Image
src = Image.open("seed-src.ppm")
src.save("seed-pil-lzw.tif", compression="tiff_lzw")
src.convert("1").save("seed-pil-g4.tif", compression="group4")
src.convert("P").save("seed-pil-pb.tif", compression="packbits")
src.convert("P").save("seed-pil-8.bmp")
src.convert("L").save("seed-pil-grey.png")
src.save("seed-pil-progressive.jpg", progressive=True, quality=60)
src.convert("P").save("seed-pil-interlaced.gif", interlace=True)
PY
/usr/bin/python3 - <<'PY'
import ezdxf
for version in ("R12", "R2018"):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 5))
    msp.add_circle((5, 5), 3)
    msp.add_text("Kova", dxfattribs={"height": 1}).set_placement((1, 1))
    doc.saveas("seed-ezdxf-%s.dxf" % version)
PY
rm -f seed-src.ppm seed-src.pbm seed-raw.g3 seed-gifbuild.txt
touch seed-producers-stamp
fi

# EPS with hexadecimal image data from netpbm, Pillow (which writes the
# "%ImageData:" comment) and ImageMagick; DCX packs whose pages come from
# netpbm, Pillow and Ghostscript (the pack's offset table is made here);
# Photo CD from ImageMagick in its sRGB form and from a portrait picture.
convert $pattern seed-src.ppm
convert seed-src.ppm -colorspace Gray pgm:seed-src.pgm
convert seed-src.ppm -colors 2 -type bilevel pbm:seed-src.pbm
pnmtops -quiet -nocenter -equalpixels -level 2 seed-src.ppm >seed-pnmtops-2.eps
pnmtops -quiet -nocenter -equalpixels -level 1 seed-src.pgm >seed-pnmtops-grey.eps
pnmtops -quiet -nocenter -equalpixels -rle seed-src.pgm >seed-pnmtops-grey-rle.eps
pbmtoepsi seed-src.pbm >seed-pbmtoepsi.eps
convert seed-src.ppm EPS2:seed-im-eps2.eps
convert seed-src.ppm -colors 16 -type palette EPS2:seed-im-eps2-16.eps
convert seed-src.ppm EPS3:seed-im-eps3.eps
convert seed-src.ppm EPSI:seed-im-epsi.eps
ppmtopcx -quiet -8bit <(pnmquant 200 seed-src.ppm 2>/dev/null) >seed-dcx-page-nb8.pcx
ppmtopcx -quiet -24bit seed-src.ppm >seed-dcx-page-nb24.pcx
ppmtopcx -quiet seed-src.pbm >seed-dcx-page-nb1.pcx
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pcx16 -r10 -o seed-dcx-page-gs16.pcx \
  -c '1 0 0 setrgbcolor 10 10 60 40 rectfill showpage'
/usr/bin/python3 - <<'PY'
import struct
from PIL import Image
src = Image.open("seed-src.ppm")
src.save("seed-pil-rgb.eps")
src.convert("L").save("seed-pil-grey.eps")
src.convert("CMYK").save("seed-pil-cmyk.eps")
src.convert("P").save("seed-dcx-page-pil8.pcx")
src.convert("1").save("seed-dcx-page-pil1.pcx")
def pack(name, pages):
    data = [open(p, "rb").read() for p in pages]
    table = 4 + 4 * 1024
    offsets, at = [], table
    for d in data:
        offsets.append(at)
        at += len(d)
    head = struct.pack("<I", 0x3ADE68B1) + b"".join(struct.pack("<I", o) for o in offsets)
    head += b"\0" * (table - len(head))
    open(name, "wb").write(head + b"".join(data))
pack("seed-dcx-netpbm.dcx", ["seed-dcx-page-nb8.pcx", "seed-dcx-page-nb24.pcx", "seed-dcx-page-nb1.pcx"])
pack("seed-dcx-mixed.dcx", ["seed-dcx-page-pil8.pcx", "seed-dcx-page-gs16.pcx", "seed-dcx-page-pil1.pcx"])
PY
convert -size 192x128 plasma:fractal -seed 3 PCDS:seed-im-srgb.pcd
convert -size 128x192 plasma:fractal -seed 5 PCD:seed-im-portrait.pcd
rm -f seed-src.ppm seed-src.pgm seed-src.pbm seed-dcx-page-*.pcx
touch seed-producers-2-stamp
