// The PNG write driver: a DIB of 1, 4, 8 or 24 bits to a PNG stream.
#pragma once

#include "codecs/road.h"

namespace kova {

// Encodes `dib` into `sink`, Adam7-interlaced when the low byte of
// `interlace` is 1; 1, or 20092 after any failure inside the library.
Status WritePngDib(const DibView& dib, ByteSink& sink, short interlace, short showErrors,
                   Progress& progress);

}  // namespace kova
