// The PNG read drivers: the ordinary one, whose DIB goes through depth
// matching, and the progressive-display one, which hands its DIB to the
// caller before decoding into it. Both are one body.
#pragma once

#include "codecs/road.h"

namespace kova {

// What a progressive-display read asks for besides the common arguments.
struct PngDisplayRequest {
  short targetBits = 0;
  short rowMode = 0;  // 0: each pass fills its blocks; 1: only the pixels read so far
  short showErrors = 0;
  int userData = 0;
  KOVA_DISPLAY display = nullptr;
  COLORREF background = 0;
};

// The decoder of the common read road.
Status ReadPngDib(Bytes data, const ReadArgs& args, Progress& progress, Decoded& out);

// The progressive-display driver; the DIB is the display callback's from the
// moment it receives it, also when the read fails later.
Status ReadPngProgressive(Bytes data, const PngDisplayRequest& request, Progress& progress);

}  // namespace kova
