#!/usr/bin/env bash
# Builds everything and runs all tests under Wine with a virtual display.
#
#   scripts/test.sh [FILTER]     FILTER is a GoogleTest filter, e.g. 'Bmp*'
#
# Each test program runs with a time limit; a crash or a hang is reported
# with the name of the test that was running. Files the tests write are then
# checked by independent tools. Ends with the line 'N passed, N failed'.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
filter=${1:-*}
if [ -z "${DISPLAY:-}" ]; then
  "$root/scripts/setup-packages.sh"
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
"$root/scripts/build.sh" || { echo "build failed"; echo "0 passed, 1 failed"; exit 1; }

run=$root/build/test-run
rm -rf "$run/written"
mkdir -p "$run/written"
"$root/tests/fixtures/make.sh" "$run/fixtures" || { echo "fixtures failed"; echo "0 passed, 1 failed"; exit 1; }

# shellcheck source=scripts/wine.sh
source "$root/scripts/wine.sh"
wine_start
trap wine_stop EXIT

# Test-only stand-ins for system DLLs (the scripted TWAIN source manager)
# replace Wine's own in the prefix's Windows directory, under its name.
windows=$WINEPREFIX/drive_c/windows
for dll in "$root"/build/cross/bin/windows/*.DLL; do
  [ -e "$dll" ] || continue
  name=$(basename "$dll")
  rm -f "$windows/$name.away"
  present=$(find "$windows" -maxdepth 1 -iname "$name" | head -1)
  cp "$dll" "${present:-$windows/$name}"
done

# The test data sources go where Wine's own source manager looks for them:
# it loads only the file names it knows, from the twain_32 folder of the
# Windows directory (seen with WINEDEBUG=+twain,+file). Ours takes the first
# of those names, whose place holds no source on a machine without one.
mkdir -p "$windows/twain_32"
for ds in "$root"/build/cross/bin/twain_32/*.DS; do
  [ -e "$ds" ] || continue
  cp "$ds" "$windows/twain_32/sane.ds"
done

# Files that no program may change (a Windows program cannot make them so):
# the savers must leave them whole and put nothing beside them.
immutable=$run/immutable
chattr -R -i "$immutable" 2>/dev/null
rm -rf "$immutable"
mkdir -p "$immutable"
printf 'old bytes\n' >"$immutable/kept.bin"
cp "$run/fixtures/tiff-rgb-lzw-pred-be.tif" "$immutable/kept.tif"
if chattr +i "$immutable/kept.bin" "$immutable/kept.tif" 2>/dev/null; then
  export KOVA_IMMUTABLE=immutable
  trap 'chattr -R -i "$immutable" 2>/dev/null; wine_stop' EXIT
else
  echo "no immutable files on this file system: the tests of them are skipped"
fi

passed=0
failed=0
cp "$root/build/cross/bin/KOVA2001.DLL" "$run/"
cd "$run" || exit 1
for program in "$root"/build/cross/bin/*_tests.exe; do
  name=$(basename "$program" .exe)
  cp "$program" "$run/"
  log="$run/$name.log"
  # The family that meets Wine's own source manager loads the built-in
  # TWAIN_32.DLL in place of the scripted one in the Windows directory.
  overrides=$WINEDLLOVERRIDES
  [ "$name" = wine_twain_tests ] && overrides=${WINEDLLOVERRIDES/twain_32=n/twain_32=b}
  WINEDLLOVERRIDES=$overrides KOVA_FIXTURES=fixtures KOVA_WRITTEN=written \
    timeout -k 10 "${KOVA_TEST_TIMEOUT:-600}" "${wine_loader[@]}" "$run/$name.exe" \
    --gtest_filter="$filter" --gtest_color=no 2>&1 </dev/null | tr -d '\r' >"$log"
  rc=${PIPESTATUS[0]}
  ok=$(grep -cE '^\[       OK \] .* \([0-9]+ ms\)$' "$log")
  bad=$(grep -cE '^\[  FAILED  \] .* \([0-9]+ ms\)$' "$log")
  grep -E '^\[  FAILED  \] .* \([0-9]+ ms\)$|Failure$|^.*error: ' "$log" | head -40
  # A test that started and never ended crashed or hung the program.
  last=$(grep -E '^\[ RUN      \]|^\[       OK \]|^\[  FAILED  \]' "$log" | tail -1)
  if [[ $last == "[ RUN      ]"* ]]; then
    what=crashed
    [ $rc -eq 124 ] || [ $rc -eq 137 ] && what="hung (time limit)"
    echo "$name: ${last#*] } $what"
    tail -5 "$log"
    bad=$((bad + 1))
  elif [ $rc -ne 0 ] && [ "$bad" -eq 0 ]; then
    echo "$name: exited with $rc"
    tail -5 "$log"
    bad=$((bad + 1))
  fi
  echo "$name: $ok passed, $bad failed"
  passed=$((passed + ok))
  failed=$((failed + bad))
done

# Runs a checker, shows its report on standard error and prints its closing
# line. (tee to /dev/stderr would reopen a log file that standard error is
# redirected to, and cut it.)
closing_line() {
  local out
  out=$("$@")
  printf '%s\n' "$out" >&2
  printf '%s\n' "${out##*$'\n'}"
}

# What the tests wrote, read back by other programs than ours, and the
# export table against the module definition and the header.
if [ "$filter" = "*" ]; then
  read -r ep ef < <(closing_line python3 "$root/tests/check_exports.py" "$root/build/cross/bin/KOVA2001.DLL" | awk '{print $1, $3}')
  passed=$((passed + ${ep:-0}))
  failed=$((failed + ${ef:-1}))
  read -r cp cf < <(closing_line python3 "$root/tests/check_written.py" "$run/written" | awk '{print $1, $3}')
  passed=$((passed + ${cp:-0}))
  failed=$((failed + ${cf:-1}))
fi

# Inputs that once broke a reader, replayed natively under the sanitizers.
if [ "$filter" = "*" ]; then
  read -r rp rf < <(closing_line "$root/scripts/fuzz.sh" --replay | awk '{print $3, $5}')
  passed=$((passed + ${rp:-0}))
  failed=$((failed + ${rf:-1}))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
