// TGA reading, writing and header information. The reader tolerates damaged
// headers (it says so on standard output, once each, and goes on with what
// the header says) and reads missing bytes as zeros.
#include "codecs/tga/tga.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "codecs/road.h"
#include "core/dib.h"
#include "core/quantize.h"
#include "kova.h"

namespace kova {

namespace {

constexpr std::size_t kHeaderBytes = kTgaHeaderBytes;
constexpr int kMapSlots = 512;
constexpr int kMapWarnLimit = 510;
constexpr int kWriteProgressRows = 5;
constexpr int kMaxPacket = 128;
constexpr std::uint8_t kRunPacket = 0x80;
constexpr std::uint8_t kOriginTop = 0x20;
constexpr int kInterleaveShift = 6;
constexpr std::size_t kGrowStep = 32768;
// The image ID the writer stores, exactly 40 characters and no zero.
constexpr char kImageId[] = "created using Pictavon by Quorvel Tools/";
constexpr std::size_t kImageIdBytes = sizeof kImageId - 1;
static_assert(kImageIdBytes == 40);

enum ImageType : std::uint8_t {
  kMapped = 1,
  kTrueColour = 2,
  kMono = 3,
  kRleMapped = 9,
  kRleTrueColour = 10,
  kRleMono = 11,
  kHuffmanMapped = 32,
  kHuffmanQuadMapped = 33,
};

bool isMapped(int type) {
  return type == kMapped || type == kRleMapped || type == kHuffmanMapped ||
         type == kHuffmanQuadMapped;
}
bool isRunLength(int type) {
  return type == kRleMapped || type == kRleTrueColour || type == kRleMono;
}
bool knownPixelSize(int size) {
  return size == 8 || size == 15 || size == 16 || size == 24 || size == 32;
}

struct TgaHeader {
  std::uint8_t idLength = 0;
  std::uint8_t mapType = 0;
  std::uint8_t imageType = 0;
  std::uint16_t mapFirst = 0;
  std::uint16_t mapLength = 0;
  std::uint8_t mapEntryBits = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t pixelBits = 0;
  std::uint8_t descriptor = 0;

  bool topOrigin() const { return (descriptor & kOriginTop) != 0; }
  int interleave() const {
    return descriptor >> kInterleaveShift;
  }  // 0 none, 1 two-way, 2 four-way
};

TgaHeader parseHeader(const std::uint8_t* p) {
  TgaHeader h;
  h.idLength = p[0];
  h.mapType = p[1];
  h.imageType = p[2];
  h.mapFirst = le16(p + 3);
  h.mapLength = le16(p + 5);
  h.mapEntryBits = p[7];
  h.width = le16(p + 12);
  h.height = le16(p + 14);
  h.pixelBits = p[16];
  h.descriptor = p[17];
  return h;
}

// A 5-bit component widened to 8 bits.
constexpr std::uint8_t widen5(unsigned v) { return std::uint8_t(v * 255 / 31); }

// The source bytes, read in pieces; reading past the end gives zeros and
// says so once.
class TgaInput {
 public:
  explicit TgaInput(InputStream& in) : in_(in) {}
  std::uint8_t byte() {
    int b = in_.byte();
    if (b >= 0) return std::uint8_t(b);
    endOfData();
    return 0;
  }
  void read(std::uint8_t* out, std::size_t n) {
    std::size_t k = in_.read(out, n);
    if (k < n) {
      std::memset(out + k, 0, n - k);
      endOfData();
    }
  }
  void skip(std::size_t n) {
    std::size_t k = std::min(n, in_.remaining());
    in_.skip(k);
    if (k < n) endOfData();
  }
  // Bytes left, for the fast paths that copy whole rows.
  std::size_t remaining() const { return in_.remaining(); }

 private:
  void endOfData() {
    if (!endReported_) std::printf("EOF / read error\n");
    endReported_ = true;
  }
  InputStream& in_;
  bool endReported_ = false;
};

struct Bgr {
  std::uint8_t b = 0, g = 0, r = 0;
};

// One read: the header, the colour map, the run-length state and the last
// pixel read, which a run repeats.
class TTGA {
 public:
  TTGA(InputStream& in, Progress& progress) : in_(in), progress_(progress) {}

  GlobalMem Read();

 private:
  void readColourMap();
  void decodeRow(std::uint8_t* row, int dibBits);
  void storePixel(std::uint8_t* at, int dibBits) const;
  void readPixel();
  bool rowsRepeat() const;
  void unknownPixelSize() {
    if (!pixelSizeReported_) std::printf("unknown pixel size (#2) - %d\n", h_.pixelBits);
    pixelSizeReported_ = true;
  }

  TgaInput in_;
  Progress& progress_;
  TgaHeader h_;
  Bgr map_[kMapSlots] = {};
  bool mapped_ = false;
  bool runLength_ = false;
  unsigned repeat_ = 0;
  bool inRun_ = false;
  Bgr last_;
  std::uint8_t lastIndex_ = 0;
  bool pixelSizeReported_ = false;
};

void TTGA::readColourMap() {
  int first = h_.mapFirst;
  int length = h_.mapLength;
  if (first + length > kMapWarnLimit) std::printf("too many colors - %d\n", first + length + 1);
  int entryBytes = (h_.mapEntryBits + 7) / 8;
  bool reported = false;
  for (int i = first; i < first + length; ++i) {
    Bgr c;
    std::uint8_t p[4] = {};
    switch (h_.mapEntryBits) {
      case 8: c.b = c.g = c.r = in_.byte(); break;
      case 15:
      case 16:
        in_.read(p, 2);
        c = {widen5(p[0] & 31u), widen5(((p[1] & 3u) << 3) | (p[0] >> 5)),
             widen5((p[1] >> 2) & 31u)};
        break;
      case 24:
      case 32:
        in_.read(p, std::size_t(entryBytes));
        c = {p[0], p[1], p[2]};
        break;
      default:
        if (!reported) std::printf("unknown colormap pixel size (#2) - %d\n", h_.mapEntryBits);
        reported = true;
        c.r = std::uint8_t(i & 255);
    }
    if (i < kMapSlots) map_[i] = c;
  }
}

void TTGA::readPixel() {
  std::uint8_t p[4];
  switch (h_.pixelBits) {
    case 8: lastIndex_ = in_.byte(); return;
    case 15:
    case 16: {
      in_.read(p, 2);
      unsigned v = unsigned(p[1]) << 8 | p[0];
      if (mapped_) {
        last_ = v < kMapSlots ? map_[v] : Bgr{};
      } else {
        last_ = {widen5(p[0] & 31u), widen5(((p[1] & 3u) << 3) | (p[0] >> 5)),
                 widen5((p[1] >> 2) & 31u)};
      }
      return;
    }
    case 24:
    case 32:
      in_.read(p, std::size_t(h_.pixelBits / 8));
      last_ = {p[0], p[1], p[2]};
      return;
    default: unknownPixelSize();
  }
}

void TTGA::storePixel(std::uint8_t* at, int dibBits) const {
  if (dibBits == 8) {
    at[0] = lastIndex_;
  } else {
    at[0] = last_.b;
    at[1] = last_.g;
    at[2] = last_.r;
  }
}

void TTGA::decodeRow(std::uint8_t* row, int dibBits) {
  int width = h_.width;
  std::size_t step = std::size_t(dibBits / 8);
  // 8- and 24-bit pixels are stored in the DIB as they are in the file.
  bool direct = h_.pixelBits == 8 || h_.pixelBits == 24;
  if (!runLength_) {
    if (direct) {
      in_.read(row, std::size_t(width) * step);
    } else {
      for (int x = 0; x < width; ++x, row += step) {
        readPixel();
        storePixel(row, dibBits);
      }
    }
    return;
  }
  // Whole packets, or the part of one that falls in this row; a packet may
  // go on into the next row.
  for (int x = 0; x < width;) {
    if (repeat_ == 0) {
      std::uint8_t packet = in_.byte();
      inRun_ = (packet & kRunPacket) != 0;
      repeat_ = inRun_ ? packet - 127u : packet + 1u;
      if (inRun_) readPixel();
    }
    int n = static_cast<int>(std::min<unsigned>(repeat_, unsigned(width - x)));
    if (inRun_) {
      for (int i = 0; i < n; ++i, row += step) storePixel(row, dibBits);
    } else if (direct) {
      in_.read(row, std::size_t(n) * step);
      row += std::size_t(n) * step;
    } else {
      for (int i = 0; i < n; ++i, row += step) {
        readPixel();
        storePixel(row, dibBits);
      }
    }
    repeat_ -= unsigned(n);
    x += n;
  }
}

// True when every row from here on decodes to the same pixels and says
// the same: the data are spent and no packet is left over, or the pixels
// are raw ones of a size that reads nothing. A picture that declares far
// more than its file holds is then filled by copying rows, not pixel by
// pixel.
bool TTGA::rowsRepeat() const {
  if (!runLength_ && !knownPixelSize(h_.pixelBits)) return true;
  return in_.remaining() == 0 && repeat_ == 0;
}

GlobalMem TTGA::Read() {
  std::uint8_t raw[kHeaderBytes];
  in_.read(raw, sizeof raw);
  h_ = parseHeader(raw);
  in_.skip(h_.idLength);

  int type = h_.imageType;
  mapped_ = isMapped(type);
  runLength_ = isRunLength(type);
  if (type != kMapped && type != kTrueColour && type != kMono && type != kRleMapped &&
      type != kRleTrueColour && type != kRleMono)
    std::printf("unknown Targa image type %d\n", type);
  if (mapped_) {
    if (h_.mapType != 1) std::printf("mapped image (type %d) with color map type != 1\n", type);
    if (!knownPixelSize(h_.mapEntryBits))
      std::printf("unknown colormap pixel size - %d\n", h_.mapEntryBits);
  } else if (!knownPixelSize(h_.pixelBits)) {
    std::printf("unknown pixel size - %d\n", h_.pixelBits);
  }
  if (h_.width == 0 || h_.height == 0) return {};

  int dibBits = h_.pixelBits == 8 ? 8 : h_.pixelBits == 32 ? 32 : 24;
  GlobalMem dib = AllocDib(h_.width, h_.height, dibBits, dibBits == 8 ? 256 : 0);
  LockedDib locked(dib.get());
  if (!locked) return {};
  const DibView& v = locked.view();
  v.header().biSizeImage = static_cast<DWORD>(v.stride() * v.height());
  v.header().biXPelsPerMeter = v.header().biYPelsPerMeter = kDefaultResolution;

  if (h_.mapType != 0) readColourMap();

  int height = h_.height;
  RowProgress rowProgress(progress_, EveryNth(height, kCoarseReports));
  // Interleaved files store every second or fourth row, then the rows in
  // between; the row counter restarts one row lower each time it passes
  // the bottom. 32-bit pictures are never interleaved.
  int advance = h_.pixelBits == 32 ? 1 : h_.interleave() == 2 ? 4 : h_.interleave() == 1 ? 2 : 1;
  // Every row is visited once. Once the rows repeat, the first of them is
  // copied into the rest; a blank one needs no copy, the rows starting out
  // zero.
  int counter = 0, base = 0;
  const std::uint8_t* repeated = nullptr;
  bool blank = false;
  for (int i = 0; i < height; ++i) {
    int r = std::min(counter, height - 1);
    std::uint8_t* row = v.storedRow(h_.topOrigin() ? height - 1 - r : r);
    if (repeated != nullptr) {
      if (!blank && row != repeated) std::memcpy(row, repeated, v.stride());
    } else {
      bool repeats = rowsRepeat();
      decodeRow(row, dibBits);
      if (repeats) {
        repeated = row;
        blank = std::all_of(row, row + v.stride(), [](std::uint8_t b) { return b == 0; });
      }
    }
    counter += advance;
    if (counter >= height) counter = ++base;
    rowProgress.at(i + 1, i + 1);
  }

  if (dibBits == 8) {
    auto colors = v.colors();
    for (int i = 0; i < 256; ++i) {
      Bgr c = mapped_ ? map_[i] : Bgr{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
      colors[i] = {c.b, c.g, c.r, 0};
    }
  }
  return dib;
}

// The 15-bit histogram quantizer with the median split, diffusing the error
// when dither is 1. Null where it cannot serve.
HGLOBAL quantize(HGLOBAL dib, int bits, short dither) {
  auto flags =
      static_cast<std::uint8_t>(kQuantizeMedianSplit | (dither == 1 ? kQuantizeDiffuse : 0));
  return QuantizeDib15(dib, static_cast<unsigned>(bits), flags);
}

// One row, run-length encoded into `out` (room for the worst case, one
// packet byte per pixel more than the row): runs of identical pixels of
// at most 128, and the pixels of single-pixel runs gathered into literal
// packets. Returns the bytes written.
template <int kPixelBytes>
std::size_t encodeRow(const std::uint8_t* row, int width, std::uint8_t* out) {
  auto same = [row](int a, int b) {
    return std::memcmp(row + a * kPixelBytes, row + b * kPixelBytes, kPixelBytes) == 0;
  };
  std::uint8_t* o = out;
  int x = 0;
  while (x < width) {
    int run = 1;
    while (x + run < width && run < kMaxPacket && same(x + run, x)) ++run;
    if (run >= 2) {
      *o++ = std::uint8_t(127 + run);
      std::memcpy(o, row + x * kPixelBytes, kPixelBytes);
      o += kPixelBytes;
      x += run;
      continue;
    }
    int start = x, n = 0;
    while (x < width && n < kMaxPacket && !(x + 1 < width && same(x + 1, x))) {
      ++x;
      ++n;
    }
    *o++ = std::uint8_t(n - 1);
    std::memcpy(o, row + start * kPixelBytes, std::size_t(n) * kPixelBytes);
    o += std::size_t(n) * kPixelBytes;
  }
  return std::size_t(o - out);
}

}  // namespace

TgaSink::TgaSink(char* buffer, int usable)
    : block_(HandleOfLocked(buffer), reinterpret_cast<std::uint8_t*>(buffer),
             usable > 0 ? std::size_t(usable) : 0, GrowthRule::stepOrWrite(kGrowStep)) {}

bool TgaSink::write(const void* data, std::size_t n) {
  if (!ok_) return false;
  if (file_) return ok_ = file_->write(data, n);
  // Grows by 32 KB, or by the write's size when that is larger.
  if (!block_.write(position_, data, n)) return ok_ = false;
  position_ += n;
  return true;
}

Status TgaSink::finish(int* blockSize) {
  // A block is left at the size of its steps also when a growth failed.
  std::size_t size = file_ ? 0 : block_.finish();
  if (!ok_) return kFail;
  // Every failure of the TGA writer is -1, shown nowhere.
  if (file_) return FinishSink(*file_, Target::file(nullptr), kOk, 0, {kFail, kFail, false, false});
  if (blockSize != nullptr) *blockSize = static_cast<int>(size);
  return kOk;
}

GlobalMem ReadTga(InputStream& in, short bits, short dither, Progress& progress) {
  TTGA tga(in, progress);
  GlobalMem dib = tga.Read();
  if (!dib) return dib;
  if (DibBitCount(dib.get()) == 24 && bits >= 0 && bits <= 8) {
    // Where the quantizer cannot serve, the 24-bit picture is delivered.
    GlobalMem reduced(quantize(dib.get(), bits, dither));
    if (reduced) dib = std::move(reduced);
  }
  progress.report(100);
  return dib;
}

Status WriteTga(HGLOBAL source, short bits, short dither, short runLength, TgaSink& sink,
                Progress& progress) {
  bool trueColour = bits == 24;
  bool rle = runLength == 1 || runLength < 0;
  // 1- and 4-bit pictures are widened; true colour is quantized for a
  // colour-mapped file; 8-bit pictures stay colour-mapped. 16- and 32-bit
  // pictures, plain or with bit fields, are true colour.
  GlobalMem converted, wide;
  int depth = DibBitCount(source);
  if (depth == 16 || depth == 32) {
    wide.reset((depth == 16 ? DIB16To24 : DIB32To24)(source));
    if (!wide) return kFail;
    source = wide.get();
    depth = 24;
  }
  switch (depth) {
    case 1: converted.reset(trueColour ? DIB1To24(source) : DIB1To8(source)); break;
    case 4: converted.reset(trueColour ? DIB4To24(source) : DIB4To8(source)); break;
    case 8: break;
    case 24:
      if (!trueColour) converted.reset(quantize(source, 8, dither));
      break;
    default: return kFail;
  }
  bool needsConversion = depth == 1 || depth == 4 || (depth == 24 && !trueColour);
  if (needsConversion && !converted) return kFail;
  HGLOBAL dib = converted ? converted.get() : source;
  LockedDib locked(dib);
  if (!locked || locked->compressed()) return kFail;
  const DibView& v = locked.view();
  if (v.bits() != 8 && v.bits() != 24) return kFail;
  if (v.width() > 0xFFFF || v.height() > 0xFFFF) return kFail;
  bool mappedOut = v.bits() == 8;

  std::uint8_t header[kHeaderBytes] = {};
  header[0] = kImageIdBytes;
  header[1] = mappedOut ? 1 : 0;
  header[2] = mappedOut ? (rle ? kRleMapped : kMapped) : (rle ? kRleTrueColour : kTrueColour);
  putLe16(header + 5, mappedOut ? 256 : 0);
  header[7] = mappedOut ? 24 : 0;
  putLe16(header + 12, std::uint32_t(v.width()));
  putLe16(header + 14, std::uint32_t(v.height()));
  header[16] = mappedOut ? 8 : 24;
  int pixelBytes = mappedOut ? 1 : 3;
  std::size_t rowBytes = std::size_t(v.width()) * pixelBytes;
  // Raw rows take their bytes; encoded ones at most a packet byte more a pixel.
  sink.expect(sizeof header + kImageIdBytes + (mappedOut ? 256 * 3 : 0) +
              (rowBytes + (rle ? std::size_t(v.width()) : 0)) * std::size_t(v.height()));
  sink.write(header, sizeof header);
  sink.write(kImageId, kImageIdBytes);
  if (mappedOut) {
    std::uint8_t map[256 * 3];
    for (unsigned i = 0; i < 256; ++i) {
      RGBQUAD c = v.color(i);
      map[3 * i] = c.rgbBlue;
      map[3 * i + 1] = c.rgbGreen;
      map[3 * i + 2] = c.rgbRed;
    }
    sink.write(map, sizeof map);
  }

  // Every packet adds one byte to at least one pixel.
  std::vector<std::uint8_t> packed(rowBytes + std::size_t(v.width()));
  RowProgress rowProgress(progress, {kWriteProgressRows, v.height()});
  for (int y = 0; y < v.height(); ++y) {
    const std::uint8_t* row = v.row(y);  // the bottom row first
    if (rle) {
      std::size_t n = mappedOut ? encodeRow<1>(row, v.width(), packed.data())
                                : encodeRow<3>(row, v.width(), packed.data());
      sink.write(packed.data(), n);
    } else {
      sink.write(row, rowBytes);
    }
    rowProgress.at(y + 1, y + 1);
  }
  progress.report(100);
  return kOk;
}

short GetTgaInfo(Bytes data, const TgaInfoOut& out) {
  if (!out.format || !out.width || !out.height || !out.bits || !out.planes || !out.colours ||
      !out.compression)
    return kFail;
  // A header cut short reads as zeros from where the data end, as the
  // reader takes it: no known image type then.
  std::uint8_t raw[kHeaderBytes];
  InputStream in = InputStream::memory(data);
  TgaInput(in).read(raw, sizeof raw);
  TgaHeader h = parseHeader(raw);
  const char* name = nullptr;
  switch (h.imageType) {
    case kMapped: name = "MAP"; break;
    case kTrueColour: name = "RGB"; break;
    case kMono: name = "MONO"; break;
    case kRleMapped: name = "RLEMAP"; break;
    case kRleTrueColour: name = "RLERGB"; break;
    case kRleMono: name = "RLEMONO"; break;
  }
  std::strcpy(out.compression, "TGA_");
  if (name == nullptr) {
    out.format[0] = 0;
    return kFail;
  }
  std::strcpy(out.format, "TGA");
  std::strcat(out.compression, name);
  *out.width = static_cast<short>(h.width);
  *out.height = static_cast<short>(h.height);
  *out.bits = h.pixelBits;
  *out.planes = 1;
  *out.colours = h.pixelBits == 8 ? 256 : 0;
  int p = h.pixelBits;
  // Other pixel sizes are returned as they are, 1 among them; the bits
  // field tells that apart from success.
  if (p == 8 || p == 16 || p == 24 || p == 32) return kOk;
  return static_cast<short>(p);
}

}  // namespace kova
