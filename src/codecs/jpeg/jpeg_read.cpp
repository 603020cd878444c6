// Decoding a JPEG into a new DIB. Rows go straight from the library into the
// DIB (the library delivers blue, green, red, the DIB's order), except for
// CMYK and other four-sample images, which pass through a one-row buffer.
#include "codecs/jpeg/jpeg_read.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "codecs/jpeg/jpeg_glue.h"
#include "codecs/library_codecs.h"

extern "C" {
#include <jerror.h>
}

namespace kova {

namespace {

constexpr int kQuantizedColours = 256;

// Which way the decoded samples reach the DIB.
enum class Layout {
  Bgr,         // three samples, blue first, straight into a 24-bit DIB
  Grey,        // one sample, straight into an 8-bit DIB
  Quantized,   // colour-map indices, straight into an 8-bit DIB
  Cmyk,        // four samples through a buffer; C, M, Y become red, green, blue
  FirstSample  // any other count: the first sample of each pixel, as grey
};

int dibBitsOf(Layout layout) { return layout == Layout::Bgr || layout == Layout::Cmyk ? 24 : 8; }

// Progress: the rest of the scale belongs to the depth matching that
// follows; a CMYK picture's conversion to 24 bits takes a further quarter.
ProgressSteps progressSteps(int height, bool cmyk, int decodedDepth, short targetBits) {
  return EveryNth(height, kRasterReports, cmyk ? 4 : ReadShare(decodedDepth, targetBits));
}

void fillGreyRamp(const DibView& dib) {
  for (int i = 0; i < dib.colorCount(); ++i)
    dib.colors()[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
}

void fillColourMap(const DibView& dib, jpeg_decompress_struct* jpeg) {
  for (int i = 0; i < dib.colorCount(); ++i) {
    RGBQUAD c{};
    if (i < jpeg->actual_number_of_colors)
      c = {jpeg->colormap[2][i], jpeg->colormap[1][i], jpeg->colormap[0][i], 0};
    dib.colors()[i] = c;
  }
}

// The display reader's first picture: the background everywhere (for 8 bits
// its nearest colour in the table, only when 8 bits were asked for).
void fillBackground(const DibView& dib, HGLOBAL handle, COLORREF background, short targetBits) {
  if (dib.bits() == 24) {
    std::uint8_t bgr[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
    for (int y = 0; y < dib.height(); ++y) {
      std::uint8_t* row = dib.storedRow(y);
      for (int x = 0; x < dib.width(); ++x) std::memcpy(row + 3 * x, bgr, 3);
    }
    return;
  }
  if (targetBits != 8) return;
  Palette palette(DibToPalette(handle));
  if (!palette) return;
  auto index = static_cast<std::uint8_t>(GetNearestPaletteIndex(palette.get(), background));
  std::memset(dib.pixels(), index, dib.stride() * dib.height());
}

void convertRow(Layout layout, const JSAMPLE* in, std::uint8_t* out, int width, int components) {
  if (layout == Layout::Cmyk) {
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
      out[0] = in[2];  // blue from Y
      out[1] = in[1];  // green from M
      out[2] = in[0];  // red from C; K is dropped
    }
    return;
  }
  for (int x = 0; x < width; ++x, in += components) out[x] = in[0];
}

// The one body of both drivers; `display` selects the progressive-display
// behaviour.
Status decode(Bytes data, const JpegReadRequest& rq, bool display, Progress& progress,
              JpegImage& out) {
  JpegDecompressor jpeg(SkipMacBinary(data), rq.showErrors);
  jpeg_read_header(jpeg.get(), TRUE);

  Layout layout = Layout::FirstSample;
  switch (jpeg->out_color_space) {
    case JCS_RGB: layout = display && rq.targetBits != 24 ? Layout::Quantized : Layout::Bgr; break;
    case JCS_GRAYSCALE: layout = Layout::Grey; break;
    case JCS_CMYK: layout = Layout::Cmyk; break;
    default: break;
  }
  out.colourFlag = layout == Layout::Grey || layout == Layout::FirstSample ? 0 : 1;
  if (layout == Layout::Bgr) jpeg->out_color_space = JCS_EXT_BGR;
  if (layout == Layout::Quantized) {
    // The colour map keeps red, green, blue order so that its first row is red.
    jpeg->quantize_colors = TRUE;
    jpeg->desired_number_of_colors = kQuantizedColours;
    jpeg->two_pass_quantize = TRUE;
    jpeg->dither_mode = JDITHER_ORDERED;
    jpeg->enable_2pass_quant = TRUE;
  }
  jpeg->scale_num = 1;
  jpeg->scale_denom = display ? 1 : static_cast<unsigned>(JpegScaleDenominator(rq.scale));

  // A fatal error of the library on starting (a missing table, say) gives its
  // own message id, as its message box said; only a start that reports
  // failure, or fails in another way, is "unsupported".
  try {
    if (!jpeg_start_decompress(jpeg.get())) return KOVA_E_JPEG_START;
  } catch (const Failure& f) {
    return f.code;
  } catch (...) {
    return KOVA_E_JPEG_START;
  }

  int width = static_cast<int>(jpeg->output_width);
  int height = static_cast<int>(jpeg->output_height);
  int components = jpeg->output_components;
  int bits = dibBitsOf(layout);
  bool direct = rq.keepPixels && layout != Layout::Cmyk && layout != Layout::FirstSample;
  JSAMPARRAY buffer = nullptr;
  if (!direct)
    buffer = (*jpeg->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(jpeg.get()), JPOOL_IMAGE,
                                        static_cast<JDIMENSION>(width * components), 1);

  std::optional<LockedDib> locked;
  DibView dib;
  if (rq.keepPixels) {
    out.dib = AllocDib(width, height, bits, bits == 8 ? 256 : 0);
    if (!out.dib) return report(KOVA_E_DIB_ALLOC, rq.showErrors);
    locked.emplace(out.dib.get());
    dib = locked->view();
    if (!dib) return report(KOVA_E_DIB_ALLOC, rq.showErrors);
    dib.header().biSizeImage = static_cast<DWORD>(dib.stride() * height);
    if (layout == Layout::Quantized)
      fillColourMap(dib, jpeg.get());
    else if (bits == 8)
      fillGreyRamp(dib);
    if (display) {
      fillBackground(dib, out.dib.get(), rq.background, rq.targetBits);
      if (rq.display != nullptr) {
        rq.display(out.dib.get(), rq.userData);
        out.callerOwns = true;
      }
    }
  }

  RowProgress rowProgress(
      progress, progressSteps(height, layout == Layout::Cmyk && !display, bits, rq.targetBits));
  Status result = kOk;
  for (int k = height; k >= 1; --k) {
    if (!rowProgress.at(k, height - k)) break;
    // The first scanline is the top row: the last one in the bottom-up DIB.
    JSAMPROW row = direct ? dib.storedRow(k - 1) : buffer[0];
    if (jpeg_read_scanlines(jpeg.get(), &row, 1) != 1) {
      result = JpegMessageId(JERR_TOO_LITTLE_DATA);
      progress.keepGoing = 0;
      break;
    }
    if (!direct && rq.keepPixels) convertRow(layout, row, dib.storedRow(k - 1), width, components);
  }
  if (progress.keepGoing == 1) jpeg_finish_decompress(jpeg.get());
  return result;
}

Status run(Bytes data, const JpegReadRequest& rq, bool display, Progress& progress,
           JpegImage& out) {
  try {
    Status s = decode(data, rq, display, progress, out);
    // The read road passes the main driver's pictures to the hook itself.
    if (display && out.dib) DibDecodedHook(out.dib.get());
    return s;
  } catch (const Failure& f) {
    // The library unwound a fatal error; it was shown where it was found.
    // A DIB the caller already has stays the caller's.
    if (out.callerOwns)
      out.dib.disown();
    else
      out.dib.reset();
    return f.code;
  }
}

}  // namespace

short JpegScaleDenominator(short requested) {
  if (requested >= 8) return 8;
  if (requested >= 4) return 4;
  if (requested >= 2) return 2;
  return 1;
}

Status ReadJpegDib(Bytes data, const JpegReadRequest& request, Progress& progress, JpegImage& out) {
  return run(data, request, false, progress, out);
}

Status ReadJpegProgressive(Bytes data, const JpegReadRequest& request, Progress& progress,
                           JpegImage& out) {
  return run(data, request, true, progress, out);
}

}  // namespace kova
