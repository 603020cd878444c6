#!/usr/bin/env bash
# Builds everything and runs the tests under Wine in virtual displays.
#
#   scripts/test.sh [FILTER]
#
# FILTER is a GoogleTest pattern of test names (Suite.Test, * and ? as
# wildcards, ':' between patterns, '-' before patterns to leave out), e.g.
#   scripts/test.sh 'BmpRead.*'           one suite
#   scripts/test.sh '*Tiff*:*Gif*'        every test whose name has Tiff or Gif
# Without a filter every test runs, the files the tests wrote are checked by
# independent tools and the inputs that once broke a reader are replayed
# natively under the sanitizers, beside the Wine tests.
#
# The test programs run side by side in lanes (KOVA_TEST_LANES, default
# half the cores, at most 8): each lane has a Wine prefix of its own
# (build/wine/lane-N, made once and kept) and a virtual display of its own,
# and takes the next program from a shared queue, longest first. A program
# that took long in the last full run is split into shards (GoogleTest's
# own sharding), so that every test still runs once. Each program runs with
# a time limit (KOVA_TEST_TIMEOUT, default 600 s); a crash or a hang is
# reported with the name of the test that was running.
#
# Prints the progress of the long steps, every failure with its log, and
# ends with the line 'N passed, N failed'. The logs stay in build/test-run
# (jobs/PROGRAM.SHARD.log).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
filter=${1:-*}
run=$root/build/test-run
started=$(date +%s)
elapsed() { echo "$(($(date +%s) - started)) s"; }
say() { echo "test.sh: $*"; }

"$root/scripts/setup-packages.sh" >/dev/null || {
  echo "setup failed"
  echo "0 passed, 1 failed"
  exit 1
}
mkdir -p "$run"

# The inputs that once broke a reader: native, so they run beside the Wine
# lanes from the start (their own build included).
replay_log=$run/fuzz-replay.log
replay_pid=""
# In a process group of its own, so that an interrupt stops all of it.
if [ "$filter" = "*" ]; then
  setsid "$root/scripts/fuzz.sh" --replay >"$replay_log" 2>&1 &
  replay_pid=$!
fi
stop_replay() { [ -n "$replay_pid" ] && kill -- -"$replay_pid" 2>/dev/null; }
trap 'stop_replay; echo "interrupted"; exit 130' INT TERM

say "building"
if ! "$root/scripts/build.sh" >"$run/build.log" 2>&1; then
  grep -E 'error|Error|undefined|FAILED' "$run/build.log" | head -40
  echo "build failed (build/test-run/build.log)"
  stop_replay
  echo "0 passed, 1 failed"
  exit 1
fi

rm -rf "$run/written" "$run"/lane-* "$run"/jobs
mkdir -p "$run/written" "$run/jobs"
say "making fixtures"
"$root/tests/fixtures/make.sh" "$run/fixtures" >"$run/fixtures.log" 2>&1 || {
  tail -20 "$run/fixtures.log"
  echo "fixtures failed (build/test-run/fixtures.log)"
  stop_replay
  echo "0 passed, 1 failed"
  exit 1
}
bin=$root/build/cross/bin
# The example converter goes beside the test programs, which start it.
cp "$bin/KOVA2001.DLL" "$bin"/*_tests.exe "$bin/kova_convert.exe" "$run/"

# Files that no program may change (a Windows program cannot make them so),
# a folder for each program that meets them: the savers must leave them
# whole and put nothing beside them.
immutable=$run/immutable
chattr -R -i "$immutable" 2>/dev/null
rm -rf "$immutable"
mkdir -p "$immutable/core" "$immutable/tiff" "$immutable/codecs"
printf 'old bytes\n' >"$immutable/core/kept.bin"
printf 'old bytes\n' >"$immutable/codecs/kept.bin"
cp "$run/fixtures/tiff-rgb-lzw-pred-be.tif" "$immutable/tiff/kept.tif"
if chattr +i "$immutable/core/kept.bin" "$immutable/codecs/kept.bin" "$immutable/tiff/kept.tif" \
  2>/dev/null; then
  export KOVA_IMMUTABLE=immutable
else
  say "no immutable files on this file system: the tests of them are skipped"
fi

# A folder on a small file system of its own that is all but full: a file
# kept there and a filler leave a few KB, less than any picture the writers
# store there, which must fail and leave the kept file whole and nothing
# beside it. Only where this user may mount one.
full=$run/full
umount "$full" 2>/dev/null
rm -rf "$full"
mkdir -p "$full"
if mount -t tmpfs -o size=64k tmpfs "$full" 2>/dev/null; then
  printf 'old bytes\n' >"$full/kept.bin"
  head -c 53248 /dev/zero >"$full/filler"
  export KOVA_FULL=full
else
  say "no small file system could be mounted: the tests of a full disk are skipped"
fi
trap 'chattr -R -i "$immutable" 2>/dev/null; umount "$full" 2>/dev/null' EXIT

# ---- The queue --------------------------------------------------------------
# build/test-run/durations keeps each program's seconds of the last full
# run and those of its longest test. A program expected to pass kShard
# seconds is split into about that much a shard; one never timed is split
# in kUnknownShards. The queue starts with the shards expected to take
# longest, a shard being at least as long as the program's longest test.
cores=$(nproc)
lanes=${KOVA_TEST_LANES:-$((cores / 2 > 8 ? 8 : cores / 2 < 1 ? 1 : cores / 2))}
kShard=20
kUnknownShards=3
durations=$run/durations
declare -A took=() longest=() sharded=()
if [ -f "$durations" ]; then
  while read -r name seconds most; do
    took[$name]=$seconds
    longest[$name]=${most:-0}
  done <"$durations"
fi
queue=$run/queue
: >"$queue.unsorted"
programs=()
for program in "$run"/*_tests.exe; do
  name=$(basename "$program" .exe)
  programs+=("$name")
  if [ "$filter" != "*" ]; then
    shards=1 expect=1
  elif [ -n "${took[$name]:-}" ]; then
    expect=${took[$name]}
    shards=$(((expect + kShard - 1) / kShard))
  else
    shards=$kUnknownShards expect=$((kUnknownShards * kShard))
  fi
  [ "$shards" -gt "$lanes" ] && shards=$lanes
  [ "$shards" -lt 1 ] && shards=1
  sharded[$name]=$shards
  share=$((expect / shards))
  [ "${longest[$name]:-0}" -gt "$share" ] && share=${longest[$name]}
  for ((i = 0; i < shards; i++)); do
    echo "$share $name $i $shards" >>"$queue.unsorted"
  done
done
sort -k1,1nr "$queue.unsorted" >"$queue"
rm -f "$queue.unsorted"
jobs_total=$(wc -l <"$queue")
[ "$lanes" -gt "$jobs_total" ] && lanes=$jobs_total

# Takes the first job off the queue; fails when it is empty.
next_job() {
  local line
  line=$(flock "$queue.lock" sh -c 'head -1 "$1" && sed -i 1d "$1"' _ "$queue")
  [ -n "$line" ] || return 1
  echo "$line"
}

# ---- A lane ------------------------------------------------------------------
# The test-only stand-ins for system DLLs (the scripted TWAIN source
# manager) replace Wine's own in the prefix's Windows directory, under their
# names; the test data source goes where Wine's own source manager looks for
# sources: it loads only the file names it knows, from the twain_32 folder
# of the Windows directory (seen with WINEDEBUG=+twain,+file), and ours
# takes the first of those names, whose place holds no source on a machine
# without one.
install_stand_ins() {
  local windows=$WINEPREFIX/drive_c/windows dll name present ds
  for dll in "$bin"/windows/*.DLL; do
    [ -e "$dll" ] || continue
    name=$(basename "$dll")
    rm -f "$windows/$name.away"
    present=$(find "$windows" -maxdepth 1 -iname "$name" | head -1)
    cp "$dll" "${present:-$windows/$name}"
  done
  mkdir -p "$windows/twain_32"
  for ds in "$bin"/twain_32/*.DS; do
    [ -e "$ds" ] || continue
    cp "$ds" "$windows/twain_32/sane.ds"
  done
}

# Runs one shard and judges its log: writes NAME.SHARD.result with the
# counts and, for a failure, NAME.SHARD.report with what to show.
run_job() {
  local name=$1 shard=$2 shards=$3 dir=$4
  local log=$run/jobs/$name.$shard.log overrides=$WINEDLLOVERRIDES start
  # The family that meets Wine's own source manager loads the built-in
  # TWAIN_32.DLL in place of the scripted one in the Windows directory.
  [ "$name" = wine_twain_tests ] && overrides=${WINEDLLOVERRIDES/twain_32=n/twain_32=b}
  start=$(date +%s)
  (cd "$dir" && GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard WINEDLLOVERRIDES=$overrides \
    KOVA_FIXTURES=fixtures KOVA_WRITTEN=written \
    timeout -k 10 "${KOVA_TEST_TIMEOUT:-600}" "${wine_loader[@]}" "$run/$name.exe" \
    --gtest_filter="$filter" --gtest_color=no 2>&1 </dev/null | tr -d '\r' >"$log"
    exit "${PIPESTATUS[0]}")
  local rc=$? ok bad last report=$run/jobs/$name.$shard.report
  ok=$(grep -cE '^\[       OK \] .* \([0-9]+ ms\)$' "$log")
  bad=$(grep -cE '^\[  FAILED  \] .* \([0-9]+ ms\)$' "$log")
  : >"$report"
  # Each failed test with the lines it printed.
  awk '/^\[ RUN      \]/ { block = $0 "\n"; n = 1; next }
       /^\[  FAILED  \] .* \([0-9]+ ms\)$/ { printf "%s%s\n", block, $0; block = ""; next }
       /^\[       OK \]/ { block = ""; next }
       block != "" && n < 30 { block = block $0 "\n"; n++ }' "$log" >>"$report"
  # A test that started and never ended crashed or hung the program.
  last=$(grep -E '^\[ RUN      \]|^\[       OK \]|^\[  FAILED  \]' "$log" | tail -1)
  if [[ $last == "[ RUN      ]"* ]]; then
    local what=crashed
    [ $rc -eq 124 ] || [ $rc -eq 137 ] && what="hung (time limit)"
    { echo "$name: ${last#*] } $what"; tail -5 "$log"; } >>"$report"
    bad=$((bad + 1))
  elif [ $rc -ne 0 ] && [ "$bad" -eq 0 ]; then
    { echo "$name: exited with $rc"; tail -5 "$log"; } >>"$report"
    bad=$((bad + 1))
  fi
  echo "$ok $bad $(($(date +%s) - start))" >"$run/jobs/$name.$shard.result"
}

# One lane: its prefix (made once), its display, then jobs until the queue
# is empty.
lane() {
  local n=$1 dir=$run/lane-$1 xvfb display job
  export WINEPREFIX=$root/build/wine/lane-$n
  # Its own folder for what the tests write: the TWAIN tests' scanners
  # find their script and timeline there.
  mkdir -p "$dir/written"
  ln -sfn ../fixtures "$dir/fixtures"
  ln -sfn ../immutable "$dir/immutable"
  ln -sfn ../full "$dir/full"
  # The server picks a free display itself and says which.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    sleep 0.1
  done
  display=$(head -1 "$dir/display")
  if [ -z "$display" ]; then
    echo "lane $n: no virtual display" >"$run/jobs/lane-$n.report"
    kill "$xvfb" 2>/dev/null
    return
  fi
  export DISPLAY=:$display
  # shellcheck source=scripts/wine.sh
  source "$root/scripts/wine.sh"
  trap 'wine_stop; kill "$xvfb" 2>/dev/null' EXIT
  trap 'exit 130' INT TERM
  wine_start
  install_stand_ins
  while job=$(next_job); do
    read -r _ name shard shards <<<"$job"
    # In the background, so that a signal to the lane is taken at once.
    run_job "$name" "$shard" "$shards" "$dir" &
    wait $!
    # A program is done when all its shards are: say so.
    if [ "$(find "$run/jobs" -name "$name.*.result" | wc -l)" -eq "$shards" ] &&
      mkdir "$run/jobs/$name.done" 2>/dev/null; then
      cat "$run/jobs/$name".*.result | awk -v n="$name" -v t="$(elapsed)" '{ ok += $1; bad += $2 }
        END { if (ok + bad) printf "  %-22s %4d passed, %d failed (at %s)\n", n, ok, bad, t }'
    fi
  done
}

fresh=0
for ((n = 0; n < lanes; n++)); do
  [ -f "$root/build/wine/lane-$n/.kova-ready" ] || fresh=$((fresh + 1))
done
[ "$fresh" -gt 0 ] && say "making $fresh Wine prefixes, once (build/wine)"
say "running ${#programs[@]} test programs ($jobs_total shards) in $lanes lanes (at $(elapsed))"
lane_pids=()
for ((n = 0; n < lanes; n++)); do
  lane "$n" &
  lane_pids+=($!)
done
trap 'kill "${lane_pids[@]}" 2>/dev/null; stop_replay; wait; echo "interrupted"; exit 130' INT TERM
wait "${lane_pids[@]}"

passed=0
failed=0
for name in "${programs[@]}"; do
  seconds=0
  for ((i = 0; i < sharded[$name]; i++)); do
    result=$run/jobs/$name.$i.result
    if [ ! -f "$result" ]; then
      echo "$name: shard $i of ${sharded[$name]} did not run"
      failed=$((failed + 1))
      continue
    fi
    read -r ok bad s <"$result"
    passed=$((passed + ok))
    failed=$((failed + bad))
    seconds=$((seconds + s))
  done
  for report in "$run/jobs/$name".*.report; do
    [ -s "$report" ] && cat "$report"
  done
  most=$(cat "$run/jobs/$name".*.log 2>/dev/null | grep -oE '^\[       OK \] .* \(([0-9]+) ms\)$' |
    grep -oE '[0-9]+ ms\)$' | sort -n | tail -1 | grep -oE '^[0-9]+')
  [ "$filter" = "*" ] && echo "$name $seconds $((${most:-0} / 1000))" >>"$durations.new"
done
for report in "$run/jobs"/lane-*.report; do
  [ -f "$report" ] && cat "$report" && failed=$((failed + 1))
done
# The lanes' written files, together for the checkers. Two tests that wrote
# a file of one name for checking would hide one of them: that fails.
expects() { find "$@" -maxdepth 1 \( -name '*.expect' -o -name '*.zexpect' \) | wc -l; }
written_by_lanes=$(expects "$run"/lane-*/written)
for dir in "$run"/lane-*/written; do
  find "$dir" -mindepth 1 -maxdepth 1 -exec mv -n -t "$run/written/" {} +
done
if [ "$(expects "$run/written")" -ne "$written_by_lanes" ]; then
  echo "written files: tests in different programs wrote a file of the same name for checking"
  failed=$((failed + 1))
fi
[ -f "$durations.new" ] && mv "$durations.new" "$durations"

# A checker's counts from its closing line 'N passed, N failed'; its report
# above that line is shown when something failed.
checked() {
  local log=$1 last
  last=$(tail -1 "$log")
  local p f
  read -r p _ f _ <<<"$(grep -oE '[0-9]+ passed, [0-9]+ failed' <<<"$last")"
  if [ -z "${p:-}" ] || [ "${f:-1}" -ne 0 ]; then
    grep -v -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | head -60
  fi
  passed=$((passed + ${p:-0}))
  failed=$((failed + ${f:-1}))
}

# What the tests wrote, read back by other programs than ours, and the
# export table against the module definition and the header.
if [ "$filter" = "*" ]; then
  say "checking the written files"
  python3 "$root/tests/check_exports.py" "$bin/KOVA2001.DLL" >"$run/check-exports.log" 2>&1
  checked "$run/check-exports.log"
  python3 "$root/tests/check_written.py" "$run/written" >"$run/check-written.log" 2>&1
  checked "$run/check-written.log"
fi

if [ -n "$replay_pid" ]; then
  say "waiting for the fuzz replay"
  wait "$replay_pid"
  checked "$replay_log"
  # The coder tests once more, natively under the sanitizers (the replay
  # built them with its driver): a fast path that reads or writes past its
  # buffer without changing a byte of the result shows only there.
  coders=$root/build/native/fuzz/kova_coder_tests
  log=$run/native-coders.log
  if [ -x "$coders" ]; then
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$coders" --gtest_color=no >"$log" 2>&1
    rc=$?
    ok=$(grep -cE '^\[       OK \] .* \([0-9]+ ms\)$' "$log")
    bad=$(grep -cE '^\[  FAILED  \] .* \([0-9]+ ms\)$' "$log")
    [ $rc -ne 0 ] && [ "$bad" -eq 0 ] && bad=1
    echo "native coder tests: $ok passed, $bad failed" >>"$log"
  else
    echo "native coder tests: 0 passed, 1 failed (not built)" >"$log"
  fi
  checked "$log"
fi

say "took $(elapsed)"
if [ $((passed + failed)) -eq 0 ]; then
  say "no test matches '$filter'"
  echo "0 passed, 0 failed"
  exit 1
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
