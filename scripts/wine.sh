#!/usr/bin/env bash
# Runs 32-bit Windows programs under Wine, inside a virtual X display.
#
#   scripts/wine.sh PROGRAM.exe [ARGS...]      one program, display and prefix set up around it
#   source scripts/wine.sh; wine_start; wine_run ...; wine_stop
#
# WINEPREFIX defaults to build/wineprefix. Some kernels cannot start 32-bit
# Linux programs; there QEMU's user mode starts Wine's loader while Wine's
# server and services stay native.
set -uo pipefail

kova_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$kova_root/build/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe=;twain_32=n"
export WINEARCH=win64

wine_loader=(/usr/lib/wine/wine)
wine_detect_loader() {
  if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    export WINELOADERNOEXEC=1
    wine_loader=(qemu-i386 -R 0x7fff0000 /usr/lib/wine/wine)
  fi
}

wine_prefix_init() {
  [ -f "$WINEPREFIX/.kova-ready" ] && return 0
  mkdir -p "$WINEPREFIX"
  /usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1
  ln -sf /usr/lib/i386-linux-gnu/wine/i386-windows/* "$WINEPREFIX/drive_c/windows/syswow64/"
  /usr/lib/wine/wineserver64 -w
  touch "$WINEPREFIX/.kova-ready"
}

# Needs a display: call under xvfb-run, or let wine_with_display arrange one.
wine_start() {
  wine_detect_loader
  wine_prefix_init
  /usr/lib/wine/wineserver64 -p
  /usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1
  /usr/lib/wine/wine64 explorer /desktop </dev/null >/dev/null 2>&1 &
}

wine_run() {
  "${wine_loader[@]}" "$@"
}

wine_stop() {
  /usr/lib/wine/wineserver64 -k 2>/dev/null || true
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
  fi
  wine_start
  wine_run "$@"
  rc=$?
  wine_stop
  exit $rc
fi
