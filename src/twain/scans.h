// The roads of the TWAIN exports: each export checks its arguments and
// runs one of these.
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/handles.h"
#include "core/status.h"
#include "kova.h"
#include "twain/ttwain.h"

namespace kova::twain {

// The set-up of the full scans.
struct ScanArgs {
  HWND window;
  short language, country;
  float left, top, right, bottom;
  short resolution, bits, dither, brightness, contrast, pages, pixelType;
  std::uint8_t flags;
  KOVA_PROGRESS progress;
  int userData;
  short showErrors;
};

// One page through the source's own dialog, brought to `bits` (5 read as 4,
// 9 as 8) with the colours of `palette`; the DIB comes back in `out`.
Status AcquireOne(HWND window, short bits, short dither, HPALETTE palette, int userData,
                  KOVA_PROGRESS progress, short showErrors, GlobalMem& out);
// Scans as set up; with a callback every image is delivered on the way,
// without one the last image comes back in `out`.
Status ScanPages(const ScanArgs& args, HPALETTE palette, KOVA_TWAIN_DIB_CALLBACK dibCallback,
                 KOVA_TWAIN_DDB_CALLBACK ddbCallback, GlobalMem& out);

// The source manager's selection dialog; every source, or the default one,
// to `callback` (0 without doing anything for a null callback). The result
// is the last return code: 0 after a normal close, 1 without a manager.
Status SelectSource(HWND window, short showErrors);
Status ListSources(HWND window, int userData, KOVA_TWAIN_SOURCE_CALLBACK callback, bool all,
                   short showErrors);

// The scans the handle functions keep open: a new one in state 4 or null,
// the scan of a handle that is open (null for any other), and the end of one.
KOVA_TWAIN OpenScanHandle(HWND window);
TTwain* FindScan(KOVA_TWAIN handle);
bool CloseScanHandle(KOVA_TWAIN handle);

}  // namespace kova::twain
