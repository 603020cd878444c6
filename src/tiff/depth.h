// The TIFF codec's own depth steps: grey from 16-bit samples, and bringing
// a decoded or a caller's DIB to the depth a read or a write asks for.
#pragma once

#include <windows.h>

#include "core/handles.h"

namespace kova::tiff {

constexpr int kSixteenBitSamples = 1616;  // the bits value that keeps 16-bit grey samples

// A 16-bit grey-sample DIB (little-endian words) or a 24-bit DIB to grey at
// 8 bits (grey table), 16 bits (5-bit grey in each field) or 24 bits; 1616
// keeps the 16-bit samples. Null for other sources and targets.
HGLOBAL Dib16To8Gray(HGLOBAL dib, int target);

enum class DepthResult { kUnchanged, kConverted, kFailed };

// Brings `dib` to `bits` 1, 4, 8 or 24 (grey when `grey`); other targets and
// equal depths leave it. kFailed when a needed conversion gave nothing.
DepthResult TiffConvertDepth(GlobalMem& dib, int bits, bool grey);

// The write core's depth step: 16- and 32-bit DIBs are colour and become
// 24 bits first (a 16-bit one asked for 8 bits becomes 8-bit grey); then 1,
// 4, 8 or 24 bits as asked, any other value keeping the depth. `result`
// stays empty when `dib` is to be written as it is; kFailed when the first
// step gave nothing. A later step that gives nothing leaves `result` at 24
// bits.
DepthResult WriteDepth(HGLOBAL dib, int bits, GlobalMem& result);

}  // namespace kova::tiff
