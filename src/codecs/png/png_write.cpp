// Encoding a DIB as a PNG: 24 bits as RGB, 1, 4 and 8 bits as palette
// images of their own depth. The library takes each row straight from the
// DIB (24-bit rows in their blue, green, red order).
#include "codecs/png/png_write.h"

#include <algorithm>
#include <vector>

#include "codecs/png/png_glue.h"

namespace kova {

namespace {
constexpr int kInterlaceMask = 0xFF;
}  // namespace

Status WritePngDib(const DibView& dib, ByteSink& sink, short interlace, short showErrors,
                   Progress& progress) {
  int bits = dib.bits();
  if (dib.compressed() || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
    return report(KOVA_E_DIB_INVALID, showErrors);
  auto width = static_cast<png_uint_32>(dib.width());
  auto height = static_cast<png_uint_32>(dib.height());
  bool rgb = bits == 24;
  try {
    PngWriter writer(sink);
    if (!writer) return report(KOVA_E_BUFFER_ALLOC, showErrors);
    png_structp png = writer.png();
    png_infop info = writer.info();
    png_set_IHDR(png, info, width, height, rgb ? 8 : bits,
                 rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE, interlace & kInterlaceMask,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    if (!rgb) {
      // A table longer than the depth can index has no place in the file.
      int entries = std::min(dib.colorCount(), 1 << bits);
      for (int i = 0; i < entries; ++i) {
        RGBQUAD c = dib.color(static_cast<unsigned>(i));
        palette.push_back({c.rgbRed, c.rgbGreen, c.rgbBlue});
      }
      png_set_PLTE(png, info, palette.data(), entries);
    }
    png_write_info(png, info);
    if (rgb) png_set_bgr(png);
    int passes = interlace != 0 ? png_set_interlace_handling(png) : 1;

    int rows = static_cast<int>(height);
    int total = passes * rows;
    RowProgress rowProgress(progress, EveryNth(total, kRasterReports));
    int handed = 0;
    for (int pass = 0; pass < passes; ++pass)
      for (int k = rows; k >= 1; --k) {
        ++handed;
        rowProgress.at(k, handed);
        // Every pass takes all rows; the library picks each pass's pixels.
        png_write_row(png, dib.row(k - 1));
      }
    progress.report(100);
    png_write_end(png, nullptr);
    return kOk;
  } catch (const Failure&) {
    return report(KOVA_E_NOT_GRAPHIC, showErrors);
  }
}

}  // namespace kova
