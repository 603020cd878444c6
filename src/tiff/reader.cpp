// The strip decoder: one loop over the page's rows takes any row decoder
// (uncompressed, PackBits, LZW, CCITT), undoes the predictor, then turns the
// stored samples into DIB pixels (inversion, 2-bit widening, colour order,
// inks, extra samples dropped). Anything it has no decoding for is refused.
#include "tiff/reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include "core/byte_io.h"
#include "core/convert.h"
#include "core/dib.h"
#include "core/pixel_steps.h"
#include "tiff/coders/ccitt.h"
#include "tiff/coders/copy_bytes.h"
#include "tiff/coders/lzw.h"
#include "tiff/coders/packbits.h"
#include "tiff/depth.h"

namespace kova::tiff {

namespace {

constexpr std::uint32_t kOpenProbeBytes = 100;  // a file shorter than this is not opened
constexpr std::size_t kInputBuffer = 4096;
// The refill buffer follows the row width for speed, but never past this:
// a width comes from the file and must not decide a large allocation.
constexpr std::uint64_t kInputBufferCap = 1u << 20;

enum class Kind { kBilevel, kGrey2, kIndex4, kIndex8, kGrey8Picked, kRgb, kCmyk, kGrey12, kGrey16 };

// What a page's samples become in the DIB.
struct PageFormat {
  Kind kind = Kind::kBilevel;
  int dibBits = 1;
  std::uint32_t stride = 1;  // samples per pixel in the stored row
  bool invert = false;       // WhiteIsZero grey
  bool ccitt = false;
  bool planes = false;     // uncompressed separate planes, read plane by plane
  bool keepOrder = false;  // 16-bit samples stay in the file's byte order
};

bool isCcitt(std::uint32_t c) { return c == kModifiedHuffman || c == kGroup3 || c == kGroup4; }

std::optional<PageFormat> formatOf(const TiffIfdInfo& info) {
  PageFormat f;
  std::uint32_t bps = info.bitsPerSample, spp = info.samplesPerPixel, ph = info.photometric;
  if (info.tiled || info.stripOffsets.empty()) return std::nullopt;
  if (isCcitt(info.compression)) {
    if (bps != 1 || spp != 1) return std::nullopt;
    f.ccitt = true;
    return f;
  }
  // Samples that make the colour: RGB, three samples whatever the
  // photometric value says, and inks; otherwise one grey or index sample.
  std::uint32_t colour = ph == kRgb || spp == 3 ? 3 : ph == kSeparated && spp >= 4 ? 4 : 1;
  if (spp < colour || spp == 0 || bps * spp > 32) return std::nullopt;
  if (bps != 1 && bps != 2 && bps != 4 && bps != 8 && bps != 12 && bps != 16) return std::nullopt;
  if (info.predictor == 2 && bps != 8 && bps != 16) return std::nullopt;
  if (info.planarConfig == 2 && spp > 1) {
    if (info.compression != kUncompressed) return std::nullopt;
    f.planes = true;
  }
  f.stride = f.planes ? colour : spp;
  f.invert = ph == kWhiteIsZero;
  if (bps == 12) {
    // Grey of 12 bits, widened to 16 for the 16-bit grey DIB.
    if (spp != 1 || ph == kPalette) return std::nullopt;
    f.kind = Kind::kGrey12;
    f.dibBits = 16;
  } else if (bps == 16) {
    if (colour != 1 || ph == kPalette) return std::nullopt;
    f.kind = Kind::kGrey16;
    f.dibBits = 16;
  } else if (bps < 8) {
    if (spp != 1) return std::nullopt;
    f.kind = bps == 1 ? Kind::kBilevel : bps == 2 ? Kind::kGrey2 : Kind::kIndex4;
    f.dibBits = bps == 1 ? 1 : 4;
  } else if (colour == 1) {
    f.kind = spp == 1 ? Kind::kIndex8 : Kind::kGrey8Picked;
    f.dibBits = 8;
  } else {
    f.kind = colour == 3 ? Kind::kRgb : Kind::kCmyk;
    f.dibBits = 24;
    f.invert = colour == 3 && ph == kWhiteIsZero;
  }
  return f;
}

// Undoes horizontal differencing, sample by sample.
void undoPredictor(std::uint8_t* row, const TiffIfdInfo& info) {
  std::size_t samples = std::size_t(info.width) * info.samplesPerPixel;
  std::size_t spp = info.samplesPerPixel;
  if (info.bitsPerSample == 8) {
    // Pages of 8-bit samples have one to four of them a pixel (formatOf).
    AddAcross(row, info.width, static_cast<int>(spp));
    return;
  }
  ByteOrder o = info.order;
  for (std::size_t i = spp; i < samples; ++i) {
    std::uint32_t v = o.u16(row + 2 * i) + o.u16(row + 2 * (i - spp));
    o.put16(row + 2 * i, v & 0xFFFF);
  }
}

// Four-ink pixels, `stride` samples apart, to 24-bit pixels: cyan,
// magenta, yellow and black inks to blue, green, red.
void Dib32To24Ink(const std::uint8_t* inks, std::uint32_t stride, std::uint32_t pixels,
                  std::uint8_t* out) {
  for (std::uint32_t x = 0; x < pixels; ++x, out += 3) {
    const std::uint8_t* p = inks + std::size_t(x) * stride;
    unsigned k = 255u - p[3];
    out[0] = static_cast<std::uint8_t>(k * (255u - p[2]) / 255u);
    out[1] = static_cast<std::uint8_t>(k * (255u - p[1]) / 255u);
    out[2] = static_cast<std::uint8_t>(k * (255u - p[0]) / 255u);
  }
}

// Stored samples to DIB pixels; `raw` may be the DIB row itself.
void storeRow(const PageFormat& f, const TiffIfdInfo& info, const std::uint8_t* raw,
              std::uint8_t* out) {
  std::uint32_t w = info.width, s = f.stride;
  switch (f.kind) {
    case Kind::kBilevel:
    case Kind::kIndex4:
    case Kind::kIndex8:
      if (f.invert && !f.ccitt) {
        for (std::uint32_t i = 0; i < info.rowBytes; ++i)
          out[i] = static_cast<std::uint8_t>(~raw[i]);
      } else if (raw != out) {
        CopyBytes(raw, out, info.rowBytes);
      }
      break;
    case Kind::kGrey2:
      // Four 2-bit pixels a byte become two bytes of two 4-bit pixels.
      for (std::uint32_t i = 0; i < info.rowBytes; ++i) {
        unsigned b = f.invert ? ~raw[i] & 0xFFu : raw[i];
        out[2 * i] = static_cast<std::uint8_t>((b >> 6) << 4 | (b >> 4 & 3));
        out[2 * i + 1] = static_cast<std::uint8_t>((b >> 2 & 3) << 4 | (b & 3));
      }
      break;
    case Kind::kGrey8Picked:
      for (std::uint32_t x = 0; x < w; ++x)
        out[x] = static_cast<std::uint8_t>(f.invert ? ~raw[x * s] : raw[x * s]);
      break;
    case Kind::kRgb:
      if (s == 3) {
        SwapRedBlue(raw, out, w);
      } else {
        for (std::uint32_t x = 0; x < w; ++x) {
          const std::uint8_t* p = raw + std::size_t(x) * s;
          out[3 * x] = p[2];
          out[3 * x + 1] = p[1];
          out[3 * x + 2] = p[0];
        }
      }
      if (f.invert)
        for (std::size_t i = 0; i < std::size_t(w) * 3; ++i)
          out[i] = static_cast<std::uint8_t>(~out[i]);
      break;
    case Kind::kCmyk: Dib32To24Ink(raw, s, w, out); break;
    case Kind::kGrey12:
      // Two samples in three bytes, first sample highest. 0 to 4,095 is
      // widened to 0 to 65,535 rounded, as other readers widen it.
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint8_t* p = raw + std::size_t(x) * 3 / 2;
        std::uint32_t v = x % 2 == 0 ? p[0] << 4 | p[1] >> 4 : (p[0] & 0x0Fu) << 8 | p[1];
        if (f.invert) v = 0xFFF - v;
        putLe16(out + 2 * x, (v * 0xFFFF + 0x7FF) / 0xFFF);
      }
      break;
    case Kind::kGrey16:
      if (f.keepOrder) {
        for (std::uint32_t x = 0; x < w; ++x)
          for (int k = 0; k < 2; ++k) {
            std::uint8_t b = raw[2 * std::size_t(x) * s + k];
            out[2 * x + k] = static_cast<std::uint8_t>(f.invert ? ~b : b);
          }
        break;
      }
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint32_t v = info.order.u16(raw + 2 * std::size_t(x) * s);
        if (f.invert) v = 0xFFFF - v;
        putLe16(out + 2 * x, v);
      }
      break;
  }
}

}  // namespace

// The row source of one page: strips in turn, each through the decoder its
// Compression names.
class TiffDecodeState {
 public:
  TiffDecodeState(TiffFile& file, const TiffIfdInfo& info, const PageFormat& format)
      : file_(file),
        info_(info),
        format_(format),
        // The caller's memory is read where it lies, unless its bits are reversed.
        input_(file.inMemory() && info.fillOrder != 2 ? &TiffDecodeState::inPlace
                                                      : &TiffDecodeState::copyIn,
               &file,
               static_cast<std::size_t>(std::clamp<std::uint64_t>(std::uint64_t(info.width) * 4u,
                                                                  kInputBuffer, kInputBufferCap)),
               info.fillOrder == 2) {
    inPlace_ = info.compression == kUncompressed && info.fillOrder != 2 && file.inMemory();
    if (info.compression == kLzw) lzw_ = std::make_unique<LzwDecoder>();
    if (format.ccitt) {
      auto scheme = info.compression == kModifiedHuffman ? CcittDecoder::Scheme::kModifiedHuffman
                    : info.compression == kGroup4        ? CcittDecoder::Scheme::kGroup4
                    : (info.t4Options & 1) != 0          ? CcittDecoder::Scheme::kGroup3TwoD
                                                         : CcittDecoder::Scheme::kGroup3;
      ccitt_ = std::make_unique<CcittDecoder>(info.width, scheme);
    }
  }

  // Starts strip `k`; false when its data cannot be reached.
  bool startStrip(std::uint32_t k) {
    if (!format_.planes && !file_.seek(stripOffset(k))) return false;
    input_.reset();
    if (inPlace_) stripBytes_ = file_.rest();
    if (lzw_) lzw_->LzwDecoderReset();
    if (ccitt_) ccitt_->startStrip();
    strip_ = k;
    return true;
  }

  // Whether uncompressed rows are taken where they lie in the caller's memory.
  bool rowsInPlace() const { return inPlace_ && !format_.planes; }
  // Then: the next row copied as it is into `out`, with no other step.
  RowResult copyRow(std::uint8_t* out) {
    const std::uint8_t* at = nextInPlace(out);
    if (at == nullptr) return RowResult::kShort;
    CopyBytes(at, out, info_.rowBytes);
    return RowResult::kOk;
  }

  // Decodes row `y` into `raw`. When `view` is given, an uncompressed row
  // that lies in memory as it is may instead be left there, `*view` then
  // pointing at it.
  RowResult row(std::uint32_t y, std::uint8_t* raw, const std::uint8_t** view) {
    if (format_.planes) return planeRow(y, raw);
    switch (info_.compression) {
      case kUncompressed: {
        if (inPlace_) {
          const std::uint8_t* at = nextInPlace(raw);
          if (at == nullptr) return RowResult::kShort;
          if (view != nullptr)
            *view = at;
          else
            std::memcpy(raw, at, info_.rowBytes);
          return RowResult::kOk;
        }
        return input_.take(raw, info_.rowBytes) == info_.rowBytes ? RowResult::kOk
                                                                  : RowResult::kShort;
      }
      case kLzw: return lzw_->LzwDecodeRow(input_, raw, info_.rowBytes);
      case kPackBits: return PackBitsDecodeRow(input_, raw, info_.rowBytes);
      default: return ccitt_->decodeRow(input_, raw) ? RowResult::kOk : RowResult::kShort;
    }
  }

 private:
  static std::span<const std::uint8_t> copyIn(void* file, std::uint8_t* buffer,
                                              std::size_t capacity) {
    return {buffer,
            static_cast<TiffFile*>(file)->read(buffer, static_cast<std::uint32_t>(capacity))};
  }
  static std::span<const std::uint8_t> inPlace(void* file, std::uint8_t*, std::size_t) {
    return static_cast<TiffFile*>(file)->rest();
  }

  // The next row where it lies in the caller's memory, straight from the
  // strip's bytes: no buffer between, and no call a row. Null when the
  // strip ends within the row; what there is of it is then copied to
  // `raw`, as a read from a file keeps it.
  const std::uint8_t* nextInPlace(std::uint8_t* raw) {
    if (stripBytes_.size() < info_.rowBytes) {
      if (!stripBytes_.empty()) std::memcpy(raw, stripBytes_.data(), stripBytes_.size());
      stripBytes_ = {};
      return nullptr;
    }
    const std::uint8_t* at = stripBytes_.data();
    stripBytes_ = stripBytes_.subspan(info_.rowBytes);
    return at;
  }

  // Where strip `k` starts. A page with fewer offsets than strips takes
  // the first for the strips it does not list.
  std::uint32_t stripOffset(std::size_t k) const {
    return k < info_.stripOffsets.size() ? info_.stripOffsets[k] : info_.stripOffsets[0];
  }

  // One row of uncompressed separate planes, the colour planes interleaved.
  RowResult planeRow(std::uint32_t y, std::uint8_t* raw) {
    std::uint32_t sampleBytes = info_.bitsPerSample / 8;
    std::uint32_t planeRow = info_.width * sampleBytes;
    planeBuffer_.resize(planeRow);
    std::uint32_t s = y / info_.rowsPerStrip, d = y % info_.rowsPerStrip;
    for (std::uint32_t p = 0; p < format_.stride; ++p) {
      std::size_t k = s + std::size_t(p) * info_.stripsPerImage;
      if (!file_.readAt(std::uint64_t(stripOffset(k)) + std::uint64_t(d) * planeRow,
                        planeBuffer_.data(), planeRow))
        return RowResult::kShort;
      if (info_.fillOrder == 2) ReverseBits(planeBuffer_.data(), planeRow);
      for (std::uint32_t x = 0; x < info_.width; ++x)
        std::memcpy(raw + (std::size_t(x) * format_.stride + p) * sampleBytes,
                    &planeBuffer_[std::size_t(x) * sampleBytes], sampleBytes);
    }
    return RowResult::kOk;
  }

  TiffFile& file_;
  const TiffIfdInfo& info_;
  const PageFormat& format_;
  ByteInput input_;
  std::unique_ptr<LzwDecoder> lzw_;
  std::unique_ptr<CcittDecoder> ccitt_;
  std::vector<std::uint8_t> planeBuffer_;
  std::uint32_t strip_ = 0;
  bool inPlace_ = false;  // uncompressed rows are taken where they lie in memory
  std::span<const std::uint8_t> stripBytes_;  // then: the strip's bytes not yet taken
};

namespace {

std::int32_t pixelsPerMetre(const std::uint32_t (&r)[2], std::uint32_t unit) {
  double v = unit == 2 ? r[0] * 39.37 / r[1] : r[0] * 100.0 / r[1];
  return v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(v);
}

// A 16-bit colour-map value to 8 bits: its high byte, so that maps written
// as c x 257 and as c x 256 both give c.
BYTE to8(std::uint16_t v) { return static_cast<BYTE>(v >> 8); }

void fillColours(const DibView& d, const TiffIfdInfo& info, const PageFormat& f) {
  auto table = d.colors();
  auto fromMap = [&](std::size_t entries) {
    std::size_t n = std::size_t(1) << info.bitsPerSample;
    for (std::size_t i = 0; i < entries && i < n; ++i)
      table[i] = {to8(info.colorMap[2 * n + i]), to8(info.colorMap[n + i]), to8(info.colorMap[i]),
                  0};
  };
  bool map = !info.colorMap.empty();
  switch (f.dibBits) {
    case 1:
      if (map && info.photometric == kPalette && !f.ccitt) {
        fromMap(2);
      } else {
        table[0] = {0, 0, 0, 0};
        table[1] = {255, 255, 255, 0};
      }
      break;
    case 4:
      if (map && info.photometric == kPalette) {
        fromMap(16);
      } else {
        // Grey steps that reach white: 85 apart for 2-bit samples, 17 for 4-bit.
        int levels = 1 << info.bitsPerSample;
        for (int i = 0; i < levels; ++i) {
          auto g = static_cast<BYTE>(i * 255 / (levels - 1));
          table[i] = {g, g, g, 0};
        }
      }
      break;
    case 8:
      if (map && info.bitsPerSample == 8) {
        fromMap(256);
      } else {
        for (int i = 0; i < 256; ++i) table[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
      }
      break;
    default: break;
  }
}

}  // namespace

std::optional<ImgHandle> ImgHandle::ImgOpen(TTIF& object, const char* name) {
  auto file = TiffFile::TiffFileOpen(object, name, TiffFile::kRead);
  if (!file) return std::nullopt;
  std::uint8_t start[kOpenProbeBytes];
  if (!file->readAt(0, start, kOpenProbeBytes)) return std::nullopt;
  std::uint8_t head[kHeaderBytes];
  std::memcpy(head, start, kHeaderBytes);
  auto header = ParseHeader(head);
  if (!header) return std::nullopt;
  ImgHandle image(object, std::move(*file), *header);
  if (!image.ImgSelectPage(0)) return std::nullopt;
  return image;
}

bool ImgHandle::ImgSelectPage(int page) {
  if (page < 0) return false;
  auto place = TiffFindPage(file_, header_, page);
  if (!place && page > 0) {
    // Past the last page: the first.
    page = 0;
    place = TiffFindPage(file_, header_, 0);
  }
  if (!place || !ImgSelectIfd(place->offset)) return false;
  object_->currentPage = page;
  return true;
}

bool ImgHandle::ImgSelectIfd(std::uint32_t offset) {
  return TiffReadIfd(file_, header_.order, offset, info_);
}

int ImgHandle::pageCount() {
  if (pages_ < 0) pages_ = TiffCountPages(file_, header_).pages;
  return pages_;
}

GlobalMem ImgHandle::ImgGetDIB(bool convert, int bits) {
  auto format = formatOf(info_);
  if (!format || info_.width > 0x7FFFFFFF || info_.length > 0x7FFFFFFF) return {};
  // Kept 16-bit samples are the page's rows as they are.
  format->keepOrder = format->kind == Kind::kGrey16 && bits == kSixteenBitSamples;
  int colours = format->dibBits <= 8 ? 1 << format->dibBits : 0;
  GlobalMem dib = AllocDib(static_cast<int>(info_.width), static_cast<int>(info_.length),
                           format->dibBits, colours);
  if (!dib) return {};
  RowResult outcome = RowResult::kOk;
  std::uint32_t decodedRows = 0;
  {
    LockedDib locked(dib.get());
    if (!locked) return {};
    const DibView& d = locked.view();
    BITMAPINFOHEADER& h = d.header();
    h.biSizeImage = static_cast<DWORD>(d.stride() * d.height());
    h.biXPelsPerMeter = pixelsPerMetre(info_.xResolution, info_.resolutionUnit);
    h.biYPelsPerMeter = pixelsPerMetre(info_.yResolution, info_.resolutionUnit);
    fillColours(d, info_, *format);

    // Rows go straight into the DIB when their bytes are the DIB's.
    bool direct = format->kind == Kind::kBilevel || format->kind == Kind::kIndex4 ||
                  format->kind == Kind::kIndex8;
    std::vector<std::uint8_t> scratch(direct ? 0 : info_.rowBytes + 4);
    TiffDecodeState strips(file_, info_, *format);
    std::uint32_t rows = info_.length, strip = 0;
    const bool reporting = object_->progress != nullptr;
    // A report after every row once a 50th of the rows is done.
    const ProgressSteps steps{rows / kTiffReports, rows};
    bool predictor =
        info_.predictor == 2 && (info_.compression == kLzw || info_.compression == kPackBits);
    // Rows that lie in memory as the DIB keeps them need only a copy each.
    const bool copyOnly = direct && !format->invert && strips.rowsInPlace();
    if (!strips.startStrip(0)) outcome = RowResult::kShort;
    std::uint32_t y = 0, stripRowsLeft = info_.rowsPerStrip;
    bool rowBegun = false;  // the row the data ended in was partly decoded
    for (; y < rows && outcome == RowResult::kOk; ++y, --stripRowsLeft) {
      rowBegun = false;
      if (stripRowsLeft == 0) {
        if (!strips.startStrip(++strip)) {
          outcome = RowResult::kShort;
          break;
        }
        stripRowsLeft = info_.rowsPerStrip;
      }
      rowBegun = true;
      std::uint8_t* out = d.row(static_cast<int>(rows - 1 - y));
      if (copyOnly) {
        outcome = strips.copyRow(out);
        if (outcome != RowResult::kOk) break;
      } else {
        std::uint8_t* raw = direct ? out : scratch.data();
        const std::uint8_t* stored = raw;
        outcome = strips.row(y, raw, predictor ? nullptr : &stored);
        if (outcome != RowResult::kOk) break;
        if (predictor) undoPredictor(raw, info_);
        storeRow(*format, info_, stored, out);
      }
      if (reporting && y + 1 >= steps.step && !object_->report(steps.percent(y + 1))) return {};
    }
    decodedRows = y;
    // A fax page whose codes end early goes on white, as a fax machine
    // prints a transmission that stops: a row ends white where its codes
    // end, and so do the rows that none reach.
    if (format->ccitt && outcome == RowResult::kShort)
      for (std::uint32_t r = y + (rowBegun ? 1 : 0); r < rows; ++r)
        std::memset(d.row(static_cast<int>(rows - 1 - r)), 0xFF, d.stride());
  }
  // A page cut short keeps the rows decoded so far; corrupt data, or no
  // row at all, gives nothing.
  if (outcome == RowResult::kCorrupt || decodedRows == 0) return {};
  if (outcome == RowResult::kOk && object_->progress != nullptr && !object_->report(100)) return {};

  // Each step replaces the DIB when it gives one; a conversion that gives
  // nothing leaves the page as it was decoded.
  if (format->dibBits == 16) {
    int target = bits == 16 || bits == 24 || bits == kSixteenBitSamples ? bits : 8;
    if (HGLOBAL grey = Dib16To8Gray(dib.get(), target)) dib.reset(grey);
  }
  if (convert) TiffConvertDepth(dib, bits, bits <= 0);
  return dib;
}

Status TiffDibToDdb(TTIF& object, HGLOBAL dib, HBITMAP* bitmap, HPALETTE* palette) {
  *bitmap = nullptr;
  *palette = nullptr;
  Palette pal;
  {
    LockedDib d(dib);
    if (!d) return kFail;
    if (d->colorCount() > 0) pal.reset(DibToPalette(dib));
  }
  FitRules rules;
  rules.scale = object.scale / 100.0;
  rules.monoNeedsBlackWhite = true;
  rules.monoBlackBackground = true;
  rules.needAllLines = true;
  rules.sixteenBitsAsTwentyFour = true;
  HBITMAP made = DibtoDdbFit(dib, pal.get(), rules);
  if (made == nullptr) return kFail;
  *bitmap = made;
  *palette = pal.release();
  return kOk;
}

}  // namespace kova::tiff
