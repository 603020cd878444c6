// The JPEG write driver: a 24-bit DIB to a baseline JFIF stream.
#pragma once

#include "codecs/road.h"

namespace kova {

struct JpegWriteSettings {
  short quality = 75;
  short smoothing = 0;
  bool greyscale = false;
  short showErrors = 0;
};

// Encodes the 24-bit `dib` into `sink`; 1 or the library's message id.
Status WriteJpegDib(const DibView& dib, ByteSink& sink, const JpegWriteSettings& settings,
                    Progress& progress);

}  // namespace kova
