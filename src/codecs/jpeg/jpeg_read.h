// The JPEG read drivers: the ordinary one, whose DIB goes through depth
// matching, and the progressive-display one, which hands its DIB to the
// caller before decoding into it. Both are one body.
#pragma once

#include "codecs/road.h"

namespace kova {

// What a read asks for besides the bytes.
struct JpegReadRequest {
  short targetBits = 0;
  short scale = 1;  // denominator: 1, 2, 4 or 8 after rounding down
  short showErrors = 0;
  int userData = 0;
  // False: decode every row but keep no DIB (for a reader that only tests).
  bool keepPixels = true;
  // Progressive display only.
  KOVA_DISPLAY display = nullptr;
  COLORREF background = 0;
};

// What a read hands back. `dib` may hold a partly decoded image together
// with a failure code; `callerOwns` is set once the display callback has it.
struct JpegImage {
  GlobalMem dib;
  short colourFlag = 0;  // 1 for colour (RGB or CMYK), 0 for grey
  bool callerOwns = false;
  short decodedDepth() const { return colourFlag ? 24 : 8; }
};

// The scale denominator the library is asked for.
short JpegScaleDenominator(short requested);

Status ReadJpegDib(Bytes data, const JpegReadRequest& request, Progress& progress, JpegImage& out);
Status ReadJpegProgressive(Bytes data, const JpegReadRequest& request, Progress& progress,
                           JpegImage& out);

}  // namespace kova
