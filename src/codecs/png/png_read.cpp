// Decoding a PNG into a new DIB. The library is asked for the DIB's own
// layout (packed 1 and 4 bits, blue-green-red order, 8-bit samples) and reads
// each row straight into its place in the DIB.
#include "codecs/png/png_read.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "codecs/library_codecs.h"
#include "codecs/png/png_glue.h"

namespace kova {

namespace {

constexpr Status kLibraryFailed = KOVA_E_NOT_GRAPHIC;
constexpr std::uint8_t kUnusedEntry = 128;  // grey for table entries without meaning
constexpr int kBuiltInBackgroundLevel = 128;
constexpr int kBuiltInBackgroundGrey = 16;
constexpr double kScreenGamma = 1.0;
constexpr int kQuantizedColours = 256;

// A fixed palette for showing 24-bit images in 8 bits: a 6 x 6 x 6 colour
// cube and a ramp of 40 greys.
struct QuantizePalette {
  png_color colours[kQuantizedColours]{};
  QuantizePalette() {
    constexpr int kLevels = 6;
    constexpr int kCube = kLevels * kLevels * kLevels;
    for (int i = 0; i < kCube; ++i)
      colours[i] = {static_cast<png_byte>(i / 36 * 51), static_cast<png_byte>(i / 6 % 6 * 51),
                    static_cast<png_byte>(i % 6 * 51)};
    for (int i = kCube; i < kQuantizedColours; ++i) {
      auto v = static_cast<png_byte>((i - kCube) * 255 / (kQuantizedColours - kCube - 1));
      colours[i] = {v, v, v};
    }
  }
};

// How the image reaches the DIB, decided from the header.
struct Layout {
  int bits = 0;          // DIB depth: 1, 4, 8 or 24
  int meaningful = 0;    // table entries that carry meaning (colours important)
  bool palette = false;  // the table comes from the PNG palette
  bool quantized = false;
};

Layout chooseLayout(int colourType, int bitDepth, int paletteEntries) {
  Layout l;
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
      l.bits = bitDepth == 1 ? 1 : bitDepth == 4 ? 4 : 8;
      l.meaningful = bitDepth == 2 ? 4 : 1 << std::min(l.bits, 8);
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      l.bits = 8;
      l.meaningful = 256;
      break;
    case PNG_COLOR_TYPE_PALETTE:
      if (paletteEntries > 256) {
        l.bits = 24;
        break;
      }
      l.bits = bitDepth == 1 ? 1 : bitDepth == 4 ? 4 : 8;
      l.meaningful = bitDepth == 2 ? 256 : paletteEntries;
      l.palette = true;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA: l.bits = 24; break;
    default: l.bits = 24; break;
  }
  return l;
}

// Asks the library for the layout, in the order colour type, gamma, strip 16,
// background, quantization; returns the number of passes.
int requestTransformations(png_structp png, png_infop info, Bytes file, const Layout& l,
                           const QuantizePalette* quantize) {
  int colourType = png_get_color_type(png, info);
  int bitDepth = png_get_bit_depth(png, info);
  bool expanded = false;
  if (colourType == PNG_COLOR_TYPE_PALETTE && l.bits == 24) {
    png_set_expand(png);
    expanded = true;
  } else if (bitDepth == 2) {
    png_set_packing(png);
  }
  if (colourType & PNG_COLOR_MASK_COLOR && !(colourType == PNG_COLOR_TYPE_PALETTE && !expanded))
    png_set_bgr(png);

  // Only a gAMA chunk of the file asks for correction; the library also takes
  // a gamma from an sRGB chunk, which must change nothing here.
  double fileGamma = 0;
  if (HasChunkBeforeImage(file, "gAMA") && png_get_gAMA(png, info, &fileGamma) != 0)
    png_set_gamma(png, kScreenGamma, fileGamma);

  if (bitDepth == 16) png_set_strip_16(png);
  bool needsExpansion = expanded || bitDepth == 16;

  png_color_16p fileBackground = nullptr;
  if (png_get_bKGD(png, info, &fileBackground) != 0) {
    png_set_background(png, fileBackground, PNG_BACKGROUND_GAMMA_FILE, needsExpansion, 1.0);
  } else {
    // Every picture gets the built-in background, so that tRNS transparency
    // is composed on it as alpha is. It is given in the output's form: 8-bit
    // levels, so that 16-bit pictures meet the same grey, and for grey
    // pictures of 1, 2 or 4 bits the nearest level of their own depth, which
    // is what their pixels hold when the composition runs.
    png_color_16 builtIn{};
    builtIn.index = static_cast<png_byte>(l.meaningful - 1);
    builtIn.red = builtIn.green = builtIn.blue = kBuiltInBackgroundLevel;
    int top = colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8 ? (1 << bitDepth) - 1 : 255;
    builtIn.gray = static_cast<png_uint_16>((kBuiltInBackgroundGrey * top + 127) / 255);
    png_set_background(png, &builtIn, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  }
  if (quantize != nullptr)
    png_set_quantize(png, const_cast<png_colorp>(quantize->colours), kQuantizedColours,
                     kQuantizedColours, nullptr, 1);
  return png_set_interlace_handling(png);
}

void fillTable(const DibView& dib, const Layout& l, png_structp png, png_infop info,
               const QuantizePalette* quantize) {
  std::span<RGBQUAD> table = dib.colors();
  for (RGBQUAD& c : table) c = {kUnusedEntry, kUnusedEntry, kUnusedEntry, 0};
  int meaningful = std::min<int>(l.meaningful, static_cast<int>(table.size()));
  if (quantize != nullptr) {
    for (int i = 0; i < kQuantizedColours; ++i)
      table[i] = {quantize->colours[i].blue, quantize->colours[i].green, quantize->colours[i].red,
                  0};
    return;
  }
  if (l.palette) {
    png_colorp palette = nullptr;
    int entries = 0;
    png_get_PLTE(png, info, &palette, &entries);
    for (int i = 0; i < std::min(meaningful, entries); ++i)
      table[i] = {palette[i].blue, palette[i].green, palette[i].red, 0};
    return;
  }
  int step = meaningful == 2 ? 255 : 256 / std::max(1, meaningful - 1);
  for (int i = 0; i < meaningful; ++i) {
    auto v = static_cast<BYTE>(i * step);
    table[i] = {v, v, v, 0};
  }
}

// The display reader's first picture: the background, for 24 bits as it is,
// for a quantized image as its nearest table colour.
void fillBackground(const DibView& dib, HGLOBAL handle, COLORREF background, bool quantized,
                    short targetBits) {
  if (dib.bits() == 24 && targetBits == 24) {
    std::uint8_t bgr[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
    for (int y = 0; y < dib.height(); ++y)
      for (int x = 0; x < dib.width(); ++x) std::memcpy(dib.storedRow(y) + 3 * x, bgr, 3);
  } else if (quantized) {
    Palette palette(DibToPalette(handle));
    if (!palette) return;
    auto index = static_cast<std::uint8_t>(GetNearestPaletteIndex(palette.get(), background));
    std::memset(dib.pixels(), index, dib.stride() * dib.height());
  }
}

// What the body needs besides the bytes; `display` is null for the ordinary
// driver.
struct Request {
  short targetBits = 0;
  short showErrors = 0;
  const PngDisplayRequest* display = nullptr;
};

struct Result {
  GlobalMem dib;
  int bits = 0;
  bool callerOwns = false;
};

Status decode(Bytes data, const Request& rq, Progress& progress, Result& out) {
  data = SkipMacBinary(data);
  PngReader reader(data);
  if (!reader) return report(KOVA_E_BUFFER_ALLOC, rq.showErrors);
  png_structp png = reader.png();
  png_infop info = reader.info();

  png_read_info(png, info);
  png_colorp palette = nullptr;
  int paletteEntries = 0;
  png_get_PLTE(png, info, &palette, &paletteEntries);
  Layout layout =
      chooseLayout(png_get_color_type(png, info), png_get_bit_depth(png, info), paletteEntries);
  std::optional<QuantizePalette> quantize;
  if (rq.display != nullptr && layout.bits == 24 && rq.targetBits == 8) {
    quantize.emplace();
    layout.bits = 8;
    layout.meaningful = 0;
    layout.quantized = true;
  }
  int passes = requestTransformations(png, info, data, layout, quantize ? &*quantize : nullptr);
  png_read_update_info(png, info);

  std::uint32_t width = png_get_image_width(png, info);
  std::uint32_t height = png_get_image_height(png, info);
  std::size_t rowBytes = png_get_rowbytes(png, info);
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
      rowBytes > DibStride(width, static_cast<unsigned>(layout.bits)))
    return report(kLibraryFailed, rq.showErrors);
  int colours = layout.bits == 24 ? 0 : 1 << layout.bits;
  out.dib = AllocDib(static_cast<int>(width), static_cast<int>(height), layout.bits, colours);
  if (!out.dib) return report(KOVA_E_DIB_ALLOC, rq.showErrors);
  out.bits = layout.bits;
  LockedDib locked(out.dib.get());
  const DibView& dib = locked.view();
  if (!dib) return report(KOVA_E_DIB_ALLOC, rq.showErrors);
  dib.header().biSizeImage = static_cast<DWORD>(dib.stride() * height);
  dib.header().biClrImportant = static_cast<DWORD>(std::min(layout.meaningful, colours));
  fillTable(dib, layout, png, info, quantize ? &*quantize : nullptr);

  bool displayRows = false;
  if (rq.display != nullptr) {
    const PngDisplayRequest& d = *rq.display;
    fillBackground(dib, out.dib.get(), d.background, layout.quantized, d.targetBits);
    displayRows = d.rowMode <= 0;
    if (d.display != nullptr) {
      d.display(out.dib.get(), d.userData);
      out.callerOwns = true;
    }
  }

  int rows = static_cast<int>(height);
  RowProgress rowProgress(
      progress, EveryNth(rows * passes, kRasterReports, ReadShare(layout.bits, rq.targetBits)));
  int handled = 0;
  for (int pass = 0; pass < passes && !progress.stopped(); ++pass) {
    for (int k = rows; k >= 1; --k) {
      ++handled;
      if (!rowProgress.at(k, handled)) break;
      // For interlaced images the library merges each pass into the row as
      // it stands; the top image row is the last one in the bottom-up DIB.
      png_bytep row = dib.storedRow(k - 1);
      png_read_row(png, displayRows ? nullptr : row, displayRows ? row : nullptr);
    }
  }
  if (progress.keepGoing == 1) png_read_end(png, nullptr);
  return kOk;
}

Status run(Bytes data, const Request& rq, Progress& progress, Result& out) {
  try {
    return decode(data, rq, progress, out);
  } catch (const Failure&) {
    // Whatever the library recorded, the caller hears that the image is bad.
    // A DIB the caller already has stays the caller's.
    if (out.callerOwns)
      out.dib.disown();
    else
      out.dib.reset();
    return report(kLibraryFailed, rq.showErrors);
  }
}

}  // namespace

Status ReadPngDib(Bytes data, const ReadArgs& args, Progress& progress, Decoded& out) {
  Result result;
  Status s = run(data, {args.targetBits, args.showErrors, nullptr}, progress, result);
  if (s != kOk) return s;
  out.dib = std::move(result.dib);
  out.depth = static_cast<short>(result.bits);
  return kOk;
}

Status ReadPngProgressive(Bytes data, const PngDisplayRequest& request, Progress& progress) {
  Result result;
  Status s = run(data, {request.targetBits, request.showErrors, &request}, progress, result);
  if (result.callerOwns) {
    DibDecodedHook(result.dib.get());
    result.dib.disown();  // the display callback's
  }
  return s;
}

}  // namespace kova
