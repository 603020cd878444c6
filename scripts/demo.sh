#!/usr/bin/env bash
# Builds the example converter and converts pictures through KOVA2001.DLL.
#
#   scripts/demo.sh                  converts a sample picture into every
#                                    format the library writes, in build/demo/
#   scripts/demo.sh IN OUT [BITS]    converts the file IN into OUT, whose
#                                    extension names the format: .bmp .gif
#                                    .jpg .jpeg .png .tif .tiff .pcx .tga .eps
#
# The converter reads every format the library reads (found from the file's
# contents; a DXF drawing by its .dxf extension) and writes at BITS, by
# default at the depth read within what the target format stores.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  "$root/scripts/setup-packages.sh" >/dev/null || exit 1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
work=$root/build/demo
mkdir -p "$work"
if ! "$root/scripts/build.sh" kova_convert >"$work/build.log" 2>&1; then
  grep -E 'error|Error|FAILED' "$work/build.log" | head -20
  echo "demo.sh: the build failed (build/demo/build.log)"
  exit 1
fi
cp "$root/build/cross/bin/KOVA2001.DLL" "$root/build/cross/bin/kova_convert.exe" "$work/"

# shellcheck source=scripts/wine.sh
source "$root/scripts/wine.sh"
[ -f "$WINEPREFIX/.kova-ready" ] || echo "demo.sh: making the Wine prefix, once (build/wineprefix)"
wine_start
trap wine_stop EXIT
# Wine's drive Z: is the Linux root; the converter's lines end in CR LF.
convert_one() {
  "${wine_loader[@]}" "$work/kova_convert.exe" "Z:$1" "Z:$2" "${@:3}" 2>&1 </dev/null |
    tr -d '\r' | sed 's|Z:/|/|g'
  return "${PIPESTATUS[0]}"
}

if [ $# -ge 2 ]; then
  [ -f "$1" ] || { echo "demo.sh: $1 does not exist"; exit 1; }
  in=$(realpath "$1")
  mkdir -p "$(dirname "$2")"
  out=$(realpath "$2")
  convert_one "$in" "$out" "${@:3}"
  exit
fi

sample=$work/sample.bmp
[ -f "$sample" ] || convert -size 160x120 plasma:fractal -seed 7 -type TrueColor "BMP3:$sample"
status=0
for ext in bmp gif jpg png tif pcx tga eps; do
  said=$(convert_one "$sample" "$work/sample-copy.$ext") || status=1
  # The first line describes the sample, the same each time.
  [ "$ext" = bmp ] && echo "$said" || tail -n +2 <<<"$said"
done
echo "demo.sh: the copies of build/demo/sample.bmp are build/demo/sample-copy.*"
exit $status
