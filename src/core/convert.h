// Conversions between DIBs and device-dependent bitmaps, depth conversions
// and depth matching: the core services every codec's road goes through.
#pragma once

#include <windows.h>

#include <span>

#include "core/handles.h"
#include "core/progress.h"
#include "core/status.h"

namespace kova {

// The caller's palette colours that a colour reduction must map to.
using TargetPalette = std::span<const PALETTEENTRY>;

// Reads up to 256 entries of `palette` into `entries`; the count, or 0 for
// a null palette or one of more than 256 entries.
short GetPaletteColors(HPALETTE palette, PALETTEENTRY* entries);

// DibtoDdb's body: bitmap (null on failure) and palette (null without a
// colour table) of the locked DIB `dib`. 1, or -1 when no bitmap was made.
Status CreateDdbFromDib(const void* dib, HBITMAP* bitmap, HPALETTE* palette);

// DdbtoDib's body; `out` receives the new DIB (also the 24-bit one when the
// reduction fails).
Status DdbToDibInto(HBITMAP bitmap, HPALETTE palette, short targetBits, int dither, GlobalMem& out,
                    TargetPalette target, short showErrors, int userData, KOVA_PROGRESS progress);

// For the TGA codec: a palette for a DIB, a display bitmap under a memory
// budget, and a bitmap read back at a chosen depth.
HPALETTE DibToPalette(HGLOBAL dib);

// How DibtoDdbFit sizes and makes its bitmap. The defaults serve the TGA and
// Photo CD readers; the TIFF readers ask for a scale and their own
// monochrome rules.
struct FitRules {
  double scale = 1.0;                    // the size asked for, as a fraction of the DIB's
  bool monoNeedsBlackWhite = false;      // only a black-and-white table makes a monochrome bitmap
  bool monoBlackBackground = false;      // monochrome: black background, green text, opaque
  bool needAllLines = false;             // a stretch of fewer than height - 1 lines fails
  bool sixteenBitsAsTwentyFour = false;  // a 16-bit DIB asks for a 24-bit bitmap
};
// A display bitmap of `dib` that stays under 8,000,000 estimated bytes: the
// scale drops by 0.05 until the device accepts a bitmap. Null when none fits.
HBITMAP DibtoDdbFit(HGLOBAL dib, HPALETTE palette, const FitRules& rules = {});
HGLOBAL DdbtoDibDepth(HBITMAP bitmap, HPALETTE palette, short depth);

// Replaces a freshly decoded DIB by one of `targetBits` (see the readers'
// depth table); leaves it alone for compressed DIBs, equal depths and targets
// other than 1, 4, 8 and 24. 20086 when a conversion yields nothing.
Status MatchDibDepth(GlobalMem& dib, short decodedDepth, short targetBits, short dither,
                     TargetPalette palette, short showErrors, Progress& progress);

// A new DIB of the depth a writer stores; the source is left untouched.
// Called only when the depths differ.
Status MatchWriteDepth(HGLOBAL source, GlobalMem& result, short sourceDepth, short targetBits,
                       short dither, short showErrors, int userData, KOVA_PROGRESS progress);

// Median-cut reduction of the 24-bit DIB in `dib` to `bits` 0, 4 or 8 (0: 4
// bits in the first 16 system colours, dithered); replaces it on success.
Status ReduceDibInPlace(GlobalMem& dib, short bits, int dither, TargetPalette palette,
                        short showErrors, int userData, KOVA_PROGRESS progress);
// The same into a new DIB, without a caller palette; the source stays.
Status ReduceDibCopy(HGLOBAL source, GlobalMem& result, short bits, int dither, short showErrors,
                     int userData, KOVA_PROGRESS progress);

}  // namespace kova
