#!/usr/bin/env bash
# Fuzzes the readers and parsers natively under ASan, UBSan and LeakSanitizer.
#
#   scripts/fuzz.sh [TARGET|all] [SECONDS]   fuzz each target (default: all,
#                                            600 s each); KOVA_FUZZ_JOBS=N
#                                            runs N targets at once
#   scripts/fuzz.sh --replay                 run every kept input under
#                                            tests/fuzz/regressions/TARGET/
#                                            once; fails on any finding,
#                                            and on one slow out of
#                                            proportion (--triage)
#   scripts/fuzz.sh --triage [INPUT...]      judge slow inputs (default: the
#                                            timeouts and slow units found,
#                                            and the kept inputs) by their
#                                            time per declared pixel
#
# Seeds are the test fixtures (made by independent tools) plus a few extra
# files from tests/fuzz/make-seeds.sh; the growing corpus stays in
# build/native/corpus/TARGET and what the fuzzer finds in
# build/native/findings/TARGET. The bar: no crash, no out-of-bounds access,
# no leak. A header can declare a huge picture in a few bytes, and the rows
# its data do not cover are part of the picture, so a slow input is judged
# by what it declares: it is a fault only when its time per declared pixel
# is far above that of an ordinary picture of the same format and depths
# read the same way, or its memory far beyond the picture and its
# conversion (--triage).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
targets=(bmp gif anigif pcx dcx tga tgainfo pcd info tiff tifftags dxf jpeg png eps epsinfo annotation)
"$root/scripts/native-build.sh" fuzz || { echo "native build failed"; exit 1; }
fuzzer=$root/build/native/fuzz/kova_fuzz
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:${ASAN_OPTIONS:-}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}

# Which seed files each target starts from, by extension.
seeds_of() {
  case $1 in
    bmp) echo bmp ;;
    gif | anigif) echo gif ;;
    pcx) echo pcx ;;
    dcx) echo dcx ;;
    tga | tgainfo) echo tga ;;
    pcd) echo pcd ;;
    info) echo bmp gif pcx dcx png tga tif jpg eps ;;
    tiff | tifftags) echo tif ;;
    dxf) echo dxf ;;
    jpeg) echo jpg jpeg ;;
    png) echo png ;;
    eps | epsinfo) echo eps ;;
    annotation) echo ann ;;
  esac
}
# Photo CD packs are large by nature: their pictures lie beyond 196 KB.
max_len_of() { [ "$1" = pcd ] && echo 1048576 || echo 65536; }

supported() { KOVA_FUZZ_TARGET=$1 "$fuzzer" -runs=0 >/dev/null 2>&1; }

# Every kept input once, a few at a time (KOVA_REPLAY_JOBS, default 4);
# fails on any finding.
replay() {
  local kQuick=10 jobs=${KOVA_REPLAY_JOBS:-4} work dir target input
  work=$(mktemp -d)
  : >"$work/empty"
  base=$(field peak "$(measure gif "$work/empty")")
  local n=0
  for dir in "$root"/tests/fuzz/regressions/*/; do
    [ -d "$dir" ] || continue
    target=$(basename "$dir")
    for input in "$dir"*; do
      [ -f "$input" ] || continue
      while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
      n=$((n + 1))
      replay_one "$target" "$input" "$work/$n" "$kQuick" &
    done
  done
  wait
  cat "$work"/*.failed 2>/dev/null
  cat "$work"/*.judged 2>/dev/null | sed 's/^/judged: /'
  local passed failed
  passed=$(find "$work" -name '*.passed' | wc -l)
  failed=$(find "$work" -name '*.failed' | wc -l)
  rm -rf "$work"
  echo "fuzz replay: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# One kept input: a finding when the run fails; when it runs longer than
# the quick limit, judged by its time and memory per declared pixel.
replay_one() {
  local target=$1 input=$2 out=$3 quick=$4 start took
  start=$(date +%s%N)
  if ! KOVA_FUZZ_TARGET=$target timeout -k 5 900 "$fuzzer" -timeout=900 -rss_limit_mb=4096 \
    -malloc_limit_mb=2048 "$input" >"$out.log" 2>&1; then
    {
      echo "replay $target/$(basename "$input"): finding"
      grep -E 'ERROR|runtime error|SUMMARY|leak' "$out.log" | head -5
    } >"$out.failed"
    return
  fi
  took=$((($(date +%s%N) - start) / 1000000000))
  if [ "$took" -gt "$quick" ] && ! judge "$input" "$out.ref" >"$out.judged"; then
    {
      echo "replay $target/$(basename "$input"): slow out of proportion"
      cat "$out.judged"
    } >"$out.failed"
    return
  fi
  : >"$out.passed"
}

# A TIFF's compression and predictor, from its first page's tags ("1 1"
# when they cannot be read).
tiff_scheme_of() {
  python3 - "$1" <<'PY' 2>/dev/null || echo "1 1"
import struct, sys
d = open(sys.argv[1], "rb").read()
e = "<" if d[:2] == b"II" else ">"
ifd = struct.unpack(e + "I", d[4:8])[0]
n = struct.unpack(e + "H", d[ifd:ifd + 2])[0]
tags = {}
for i in range(min(n, 512)):
    t = d[ifd + 2 + 12 * i: ifd + 14 + 12 * i]
    if len(t) < 12:
        break
    tag, kind = struct.unpack(e + "HH", t[:4])
    tags[tag] = struct.unpack(e + "H", t[8:10])[0] if kind == 3 else struct.unpack(e + "I", t[8:12])[0]
print(tags.get(259, 1), tags.get(317, 1))
PY
}

# An ordinary picture of the format, depth and (for TIFF) compression of
# the input given, made by independent tools from a photo-like pattern,
# into the file given. It has the input's width where that lies between 16
# and 2048 pixels, so that a narrow picture's cost per row weighs as much in
# both, and about four million pixels (at most 16000 rows, ImageMagick's
# limit).
reference_of() {
  local format=$1 bits=$2 width=$3 input=$4 out=$5 colours
  local w=$((width < 16 ? 16 : width > 2048 ? 2048 : width)) h
  h=$((4194304 / w > 16000 ? 16000 : 4194304 / w))
  ref_pixels=$((w * h))
  local pattern="-size ${w}x${h} plasma:fractal -seed 11"
  colours=$((1 << (bits < 1 ? 1 : bits > 8 ? 8 : bits)))
  case $format in
    PCX)
      if [ "$bits" -ge 24 ]; then
        convert $pattern ppm:- | ppmtopcx -24bit -quiet >"$out"
      elif [ "$bits" -eq 8 ]; then
        convert $pattern -colors 256 ppm:- | ppmtopcx -8bit -quiet >"$out"
      else
        convert $pattern -colors "$colours" ppm:- | ppmtopcx -quiet >"$out"
      fi
      ;;
    GIF) convert $pattern -colors "$colours" "gif:$out" ;;
    TIFF)
      # The same depth (16-bit samples grey or colour), then the input's
      # compression through libtiff's own copier.
      local scheme predictor how
      read -r scheme predictor <<<"$(tiff_scheme_of "$input")"
      case $scheme in
        2 | 3) how=g3 ;; # the nearest one-dimensional scheme libtiff writes
        4) how=g4 ;;
        5) how=lzw$([ "$predictor" = 2 ] && echo :2) ;;
        32773) how=packbits ;;
        *) how=none ;;
      esac
      if [ "$bits" -eq 1 ] || [ "$how" = g3 ] || [ "$how" = g4 ]; then
        convert $pattern -monochrome -type bilevel -depth 1 "tiff:$out.plain"
      elif [ "$bits" -eq 16 ]; then convert $pattern -colorspace Gray -depth 16 "tiff:$out.plain"
      elif [ "$bits" -eq 48 ]; then convert $pattern -depth 16 "tiff:$out.plain"
      elif [ "$bits" -ge 24 ]; then convert $pattern "tiff:$out.plain"
      else convert $pattern -colors "$colours" -type palette "tiff:$out.plain"; fi
      tiffcp -c "$how" "$out.plain" "$out"
      local made=$?
      rm -f "$out.plain"
      return $made
      ;;
    BMP | TGA | PNG)
      if [ "$bits" -ge 24 ]; then convert $pattern "${format,,}:$out"; else
        convert $pattern -colors "$colours" -type palette "${format,,}:$out"
      fi
      ;;
    JPEG)
      if [ "$bits" -ge 32 ]; then convert $pattern -colorspace CMYK "jpeg:$out"
      elif [ "$bits" -le 8 ]; then convert $pattern -colorspace Gray "jpeg:$out"
      else convert $pattern "jpeg:$out"; fi
      ;;
    *) return 1 ;;
  esac
}

# Runs one input with its target, once; prints the driver's report line
# with the time in ms and the peak memory in KB added.
measure() {
  local target=$1 input=$2 log
  # Freed blocks go back at once, so that the peak is what the call holds.
  log=$(ASAN_OPTIONS=quarantine_size_mb=0:$ASAN_OPTIONS KOVA_FUZZ_REPORT=1 \
    KOVA_FUZZ_TARGET=$target /usr/bin/time -f 'peak=%M' \
    timeout -k 5 900 "$fuzzer" -timeout=900 -rss_limit_mb=4096 -malloc_limit_mb=2048 "$input" 2>&1)
  echo "$(grep -m1 '^kova-report' <<<"$log") ms=$(grep -m1 -oE 'in [0-9]+ ms' <<<"$log" |
    grep -oE '[0-9]+') $(grep -m1 -oE 'peak=[0-9]+' <<<"$log")"
}
field() { grep -oE "(^| )$1=[^ ]*" <<<"$2" | head -1 | cut -d= -f2; }

# Time and memory per declared pixel beside an ordinary picture's, in the
# same build, with the same option byte. A finding is a fault when its time
# per pixel passes kSlowFactor times the ordinary picture's, or its memory
# per pixel (above what the driver holds with no picture, $base KB) passes
# kMemoryFactor times the ordinary picture's: that one holds the same DIBs
# and conversions. Prints one row; fails for a fault or when nothing could
# be measured. The second argument names a scratch file.
kSlowFactor=3
kMemoryFactor=1.5
judge() {
  local input=$1 ref=$2 target line refline name
  target=$(basename "$(dirname "$input")")
  name=$(basename "$input")
  name=${name:0:26}
  line=$(measure "$target" "$input")
  local format width height bits made ms peak
  format=$(field format "$line") width=$(field width "$line") height=$(field height "$line")
  bits=$(field bits "$line") made=$(field made "$line") ms=$(field ms "$line")
  peak=$(field peak "$line")
  if [ -z "$ms" ] || [ -z "$made" ]; then
    printf '%-8s %-26s %s\n' "$target" "$name" "no measure: the run ended without a time"
    return 1
  fi
  local mw mh mb pixels
  IFS=x read -r mw mh mb <<<"$made"
  pixels=$((mw * mh))
  [ "$pixels" -eq 0 ] && pixels=$((width * height))
  if [ "$pixels" -eq 0 ] || ! reference_of "$format" "$bits" "$((mw > 0 ? mw : width))" "$input" "$ref.raw" 2>/dev/null; then
    printf '%-8s %-26s %-30s %6.1f  %s\n' "$target" "$name" "$format ${width}x${height}" \
      "$(bc -l <<<"$ms / 1000")" "no ordinary picture to compare with"
    return 1
  fi
  # The same last byte, so that the call runs with the same options.
  { cat "$ref.raw"; tail -c1 "$input"; } >"$ref.in"
  refline=$(measure "$target" "$ref.in")
  rm -f "$ref.raw" "$ref.in"
  local rms rpeak rmade rw rh rb rpixels
  rms=$(field ms "$refline") rpeak=$(field peak "$refline") rmade=$(field made "$refline")
  IFS=x read -r rw rh rb <<<"$rmade"
  rpixels=$((rw * rh))
  [ "$rpixels" -eq 0 ] && rpixels=$ref_pixels
  local nspx refnspx ratio bpx refbpx mratio verdict=""
  nspx=$(bc -l <<<"$ms * 1000000 / $pixels")
  refnspx=$(bc -l <<<"($rms + 1) * 1000000 / $rpixels")
  ratio=$(bc -l <<<"$nspx / $refnspx")
  bpx=$(bc -l <<<"($peak - $base) * 1024 / $pixels")
  refbpx=$(bc -l <<<"($rpeak - $base + 1) * 1024 / $rpixels")
  mratio=$(bc -l <<<"$bpx / $refbpx")
  [ "$(bc -l <<<"$ratio > $kSlowFactor")" = 1 ] && verdict="FAULT: time per pixel; "
  [ "$(bc -l <<<"$mratio > $kMemoryFactor")" = 1 ] && verdict="${verdict}FAULT: memory; "
  printf '%-8s %-26s %-30s %6.1f %7.1f %7.1f %5.2f %7.2f %7.2f %5.2f  %s\n' "$target" \
    "$name" "$format ${width}x${height}x$bits ($made)" "$(bc -l <<<"$ms / 1000")" "$nspx" \
    "$refnspx" "$ratio" "$bpx" "$refbpx" "$mratio" "${verdict:-in proportion}"
  [ -z "$verdict" ]
}

triage() {
  local work input inputs=("$@")
  work=$(mktemp -d)
  if [ ${#inputs[@]} -eq 0 ]; then
    mapfile -t inputs < <(find "$root/build/native/findings" "$root/tests/fuzz/regressions" \
      -type f \( -path '*/regressions/*' -o -name 'timeout-*' -o -name 'slow-unit-*' \) | sort)
  fi
  : >"$work/empty"
  base=$(field peak "$(measure gif "$work/empty")")
  printf '%-8s %-26s %-30s %6s %7s %7s %5s %7s %7s %5s  %s\n' target input \
    "declared (made)" s "ns/px" ordin. ratio "B/px" ordin. ratio verdict
  for input in "${inputs[@]}"; do judge "$input" "$work/reference"; done
  rm -rf "$work"
}

fuzz_one() {
  local target=$1 seconds=$2
  local corpus=$root/build/native/corpus/$target findings=$root/build/native/findings/$target
  mkdir -p "$corpus" "$findings"
  if ! supported "$target"; then
    echo "$target: not in this build yet"
    return 0
  fi
  local ext f
  for ext in $(seeds_of "$target"); do
    for f in "$root"/build/native/seeds/*."$ext"; do
      [ -f "$f" ] && [ "$(stat -c %s "$f")" -le "$(max_len_of "$target")" ] && cp -n "$f" "$corpus/"
    done
  done
  local log=$root/build/native/fuzz-$target.log
  # One forked worker, so that the run goes on past a finding; what the
  # readers print on standard output is dropped.
  KOVA_FUZZ_TARGET=$target "$fuzzer" "$corpus" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
    -ignore_ooms=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -malloc_limit_mb=2048 -max_len="$(max_len_of "$target")" -artifact_prefix="$findings/" \
    >/dev/null 2>"$log"
  local runs
  runs=$(grep -oE '^#[0-9]+' "$log" | tail -1)
  echo "$target: ${seconds}s, ${runs#\#} executions, findings: $(find "$findings" -type f | wc -l)"
  grep -E '^==[0-9]+==ERROR|runtime error|^SUMMARY' "$log" | sort | uniq -c | head -10
}

if [ "${1:-}" = "--replay" ]; then
  replay
  exit
fi
if [ "${1:-}" = "--triage" ]; then
  shift
  triage "$@"
  exit
fi

which=${1:-all}
seconds=${2:-600}
[ "$which" = all ] && list=("${targets[@]}") || list=("$which")
mkdir -p "$root/build/native/seeds"
# One maker of the seeds at a time: runs started side by side share them.
(
  flock 9
  "$root/tests/fixtures/make.sh" "$root/build/native/seeds" >/dev/null &&
    bash "$root/tests/fuzz/make-seeds.sh" "$root/build/native/seeds"
) 9>"$root/build/native/seeds.lock" || exit 1
jobs=${KOVA_FUZZ_JOBS:-1}
for target in "${list[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  fuzz_one "$target" "$seconds" &
done
wait
