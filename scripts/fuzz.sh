#!/usr/bin/env bash
# Fuzzes the readers and parsers natively under ASan, UBSan and LeakSanitizer.
#
#   scripts/fuzz.sh [TARGET|all] [SECONDS]   fuzz each target (default: all,
#                                            600 s each); KOVA_FUZZ_JOBS=N
#                                            runs N targets at once
#   scripts/fuzz.sh --replay                 run every kept input under
#                                            tests/fuzz/regressions/TARGET/
#                                            once; fails on any finding
#
# Seeds are the test fixtures (made by independent tools) plus a few extra
# files from tests/fuzz/make-seeds.sh; the growing corpus stays in
# build/native/corpus/TARGET and what the fuzzer finds in
# build/native/findings/TARGET. The bar: no crash, no out-of-bounds access,
# no leak, no input under 64 KB that runs for more than 10 seconds.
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

replay() {
  local passed=0 failed=0 dir target
  for dir in "$root"/tests/fuzz/regressions/*/; do
    [ -d "$dir" ] || continue
    target=$(basename "$dir")
    for input in "$dir"*; do
      [ -f "$input" ] || continue
      if KOVA_FUZZ_TARGET=$target timeout -k 5 60 "$fuzzer" -timeout=10 -rss_limit_mb=4096 \
        -malloc_limit_mb=2048 "$input" >"$root/build/native/replay.log" 2>&1; then
        passed=$((passed + 1))
      else
        failed=$((failed + 1))
        echo "replay $target/$(basename "$input"): finding"
        grep -E 'ERROR|runtime error|SUMMARY|leak' "$root/build/native/replay.log" | head -5
      fi
    done
  done
  echo "fuzz replay: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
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
