#!/usr/bin/env bash
# Builds the example annotation host and opens an image in it under Wine.
#
#   scripts/annotate.sh [IMAGE.BMP [NOTES.ANN]]
#
# Without a display it runs in a virtual one (xvfb-run), for xdotool and
# screenshots; with DISPLAY set the window shows on that display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" kova_annotate >/dev/null
work=$root/build/annotate
mkdir -p "$work"
in=${1:-$work/sample.bmp}
notes=${2:-$work/notes.ann}
if [ ! -f "$in" ]; then
  convert -size 480x320 xc:white -fill black -pointsize 18 -annotate +30+40 'INVOICE' \
    -annotate +30+80 'Item one ........ 12.00' -annotate +30+110 'Total ........... 42.50' \
    -type TrueColor BMP3:"$in"
fi
cp "$root/build/cross/bin/KOVA2001.DLL" "$root/build/cross/bin/kova_annotate.exe" "$work/"
cd "$work"
# Wine's drive Z: is the Linux root.
"$root/scripts/wine.sh" "$work/kova_annotate.exe" "Z:$(realpath "$in")" "Z:$(realpath -m "$notes")"
