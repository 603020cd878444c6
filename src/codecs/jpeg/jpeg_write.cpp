// Encoding a 24-bit DIB as a baseline JFIF JPEG. The library takes each row
// straight from the DIB, in its blue, green, red order.
#include "codecs/jpeg/jpeg_write.h"

#include <algorithm>

#include "codecs/jpeg/jpeg_glue.h"

extern "C" {
#include <jerror.h>
}

namespace kova {

namespace {
constexpr int kComponents = 3;
}  // namespace

Status WriteJpegDib(const DibView& dib, ByteSink& sink, const JpegWriteSettings& settings,
                    Progress& progress) {
  if (dib.bits() != 24 || dib.compressed()) return report(KOVA_E_NOT_24BIT, settings.showErrors);
  int width = dib.width();
  int height = dib.height();
  try {
    JpegCompressor jpeg(sink, settings.showErrors);
    jpeg->image_width = static_cast<JDIMENSION>(width);
    jpeg->image_height = static_cast<JDIMENSION>(height);
    jpeg->input_components = kComponents;
    jpeg->in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(jpeg.get());
    if (settings.greyscale) jpeg_set_colorspace(jpeg.get(), JCS_GRAYSCALE);
    jpeg_set_quality(jpeg.get(), settings.quality, TRUE);
    jpeg->write_JFIF_header = TRUE;
    jpeg->smoothing_factor = std::clamp<int>(settings.smoothing, 0, 100);
    jpeg->write_Adobe_marker = FALSE;
    jpeg_start_compress(jpeg.get(), TRUE);

    RowProgress rowProgress(progress, EveryNth(height, kRasterReports));
    for (int k = height; k >= 1; --k) {
      rowProgress.at(k, height - k);
      // The top image row is the last one in the bottom-up DIB.
      JSAMPROW row = dib.row(k - 1);
      if (jpeg_write_scanlines(jpeg.get(), &row, 1) != 1)
        return JpegMessageId(JERR_TOO_LITTLE_DATA);
    }
    progress.report(100);
    jpeg_finish_compress(jpeg.get());
    return kOk;
  } catch (const Failure& f) {
    return f.code;  // shown by the error manager
  }
}

}  // namespace kova
