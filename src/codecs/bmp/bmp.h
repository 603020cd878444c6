// The BMP codec: Windows bitmap files to packed DIBs and back, almost byte
// for byte.
#pragma once

#include "codecs/road.h"

namespace kova {

// Decodes a BMP file read from `in` into a new DIB at its own depth.
Status ReadBmpDib(InputStream& in, const ReadArgs& args, Progress& progress, Decoded& out);

// Writes `dib` as a BMP file: a 14-byte file header, then the DIB itself.
Status WriteBmpDib(const DibView& dib, ByteSink& sink, Progress& progress);

}  // namespace kova
