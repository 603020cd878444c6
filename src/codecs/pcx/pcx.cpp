// PCX reading and writing. The reader expands the run-length data, read in
// pieces, in one pass straight into the DIB's rows, plane line by plane
// line; the writer gathers the planes of each scan line, encodes and writes
// it, one scan line at a time.
#include "codecs/pcx/pcx.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

namespace kova {

namespace {

constexpr std::size_t kHeaderBytes = 128;
constexpr std::uint8_t kManufacturer = 10;
// Files whose first byte is this carry plane lines without their padding.
constexpr std::uint8_t kManufacturerPacked = 205;
constexpr std::uint8_t kVersionDefaultPalette = 3;
constexpr std::uint8_t kVersionWritten = 5;
constexpr std::size_t kTrailerBytes = 769;  // the mark and 256 triplets
constexpr std::uint8_t kTrailerMark = 12;
constexpr std::uint8_t kRunFlag = 0xC0;  // a byte at or above this counts a run
constexpr std::uint8_t kRunCountMask = 0x3F;
constexpr int kMaxRun = 63;
constexpr std::uint16_t kResolutionX = 640;
constexpr std::uint16_t kResolutionY = 480;
constexpr int kScanLineRounding = 8;  // the writer pads the height to a multiple of this

// The 16 colours of version 3 files, as red, green, blue.
constexpr std::uint8_t kDefaultPalette[16][3] = {
    {0, 0, 0},     {0, 0, 128},     {0, 128, 0},     {0, 128, 128},  {128, 0, 0}, {128, 0, 128},
    {128, 128, 0}, {128, 128, 128}, {192, 192, 192}, {0, 0, 255},    {0, 255, 0}, {0, 255, 255},
    {255, 0, 0},   {255, 0, 255},   {255, 255, 0},   {255, 255, 255}};

struct PcxHeader {
  std::uint8_t manufacturer = 0;
  std::uint8_t version = 0;
  std::uint8_t encoding = 0;
  std::uint8_t bitsPerPlane = 0;
  std::uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  const std::uint8_t* palette = nullptr;  // 16 triplets inside the header
  std::uint8_t planes = 0;
  std::uint16_t bytesPerLine = 0;
};

PcxHeader parseHeader(const std::uint8_t* p) {
  PcxHeader h;
  h.manufacturer = p[0];
  h.version = p[1];
  h.encoding = p[2];
  h.bitsPerPlane = p[3];
  h.xMin = le16(p + 4);
  h.yMin = le16(p + 6);
  h.xMax = le16(p + 8);
  h.yMax = le16(p + 10);
  h.palette = p + 16;
  h.planes = p[65];
  h.bytesPerLine = le16(p + 66);
  return h;
}

// Plane-line bytes, run-length expanded or raw, from `bytes` bytes of the
// source at `at`, read a piece at a time; zeros once the data end, so a
// cut-off file leaves its remaining rows 0. A run may continue from one
// plane line into the next.
class PlaneStream {
 public:
  PlaneStream(InputStream& in, std::size_t at, std::size_t bytes, bool runLength)
      : in_(in), next_(at), left_(bytes), runLength_(runLength), piece_(kPieceBytes) {}

  // Every byte is used: all that follows reads as zeros.
  bool exhausted() const { return p_ == end_ && left_ == 0 && run_ == 0; }

  void fill(std::uint8_t* out, std::size_t n) {
    if (!runLength_) {
      while (n > 0 && available(1)) {
        std::size_t k = std::min<std::size_t>(n, std::size_t(end_ - p_));
        std::memcpy(out, p_, k);
        p_ += k;
        out += k;
        n -= k;
      }
      std::memset(out, 0, n);
      return;
    }
    while (n > 0) {
      if (run_ > 0) {
        std::size_t k = std::min<std::size_t>(run_, n);
        // Most runs are short (a single byte of 0xC0 or more is one).
        for (std::size_t i = 0; i < k; ++i) out[i] = value_;
        out += k;
        n -= k;
        run_ -= static_cast<unsigned>(k);
        continue;
      }
      if (!available(1)) {
        std::memset(out, 0, n);
        return;
      }
      // Literal bytes are copied in a tight loop until the next run.
      std::size_t limit = std::min<std::size_t>(n, std::size_t(end_ - p_));
      std::size_t k = 0;
      while (k < limit && p_[k] < kRunFlag) {
        out[k] = p_[k];
        ++k;
      }
      out += k;
      p_ += k;
      n -= k;
      if (n == 0) return;
      if (p_ == end_) continue;  // the piece is used up: the next one
      if (!nextRun()) {
        std::memset(out, 0, n);
        return;
      }
    }
  }

  void skip(std::size_t n) {
    if (!runLength_) {
      while (n > 0 && available(1)) {
        std::size_t k = std::min<std::size_t>(n, std::size_t(end_ - p_));
        p_ += k;
        n -= k;
      }
      return;
    }
    while (n > 0) {
      if (run_ > 0) {
        std::size_t k = std::min<std::size_t>(run_, n);
        n -= k;
        run_ -= static_cast<unsigned>(k);
        continue;
      }
      if (!available(1)) return;
      while (n > 0 && p_ < end_ && *p_ < kRunFlag) {
        ++p_;
        --n;
      }
      if (n == 0) return;
      if (p_ == end_) continue;
      if (!nextRun()) return;
    }
  }

 private:
  static constexpr std::size_t kPieceBytes = 1 << 16;

  // At least `k` unread bytes in the piece, reading on when the data hold
  // them; false when they do not.
  bool available(std::size_t k) {
    if (std::size_t(end_ - p_) >= k) return true;
    if (left_ == 0) return false;
    std::size_t kept = std::size_t(end_ - p_);
    if (kept != 0) std::memmove(piece_.data(), p_, kept);
    std::size_t want = std::min(left_, piece_.size() - kept);
    std::size_t got = in_.readAt(next_, piece_.data() + kept, want);
    next_ += got;
    left_ = got < want ? 0 : left_ - want;
    p_ = piece_.data();
    end_ = p_ + kept + got;
    return std::size_t(end_ - p_) >= k;
  }

  // Starts the run whose count byte is next; false at the end of the data.
  bool nextRun() {
    if (!available(2)) {
      p_ = end_;
      left_ = 0;
      return false;
    }
    run_ = *p_++ & kRunCountMask;
    value_ = *p_++;
    return true;
  }

  InputStream& in_;
  std::size_t next_;  // where the next piece starts in the source
  std::size_t left_;  // data bytes not yet read into a piece
  bool runLength_;
  std::vector<std::uint8_t> piece_;
  const std::uint8_t* p_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  unsigned run_ = 0;
  std::uint8_t value_ = 0;
};

// Spreads the 8 bits of a plane byte (leftmost pixel in the high bit) onto
// bit 0 of the 8 nibbles of four DIB bytes, left pixel in the high nibble.
constexpr std::array<std::uint32_t, 256> makeSpread() {
  std::array<std::uint32_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned j = 0; j < 8; ++j)
      if (b & (0x80u >> j)) t[b] |= 1u << ((j / 2) * 8 + (j % 2 == 0 ? 4 : 0));
  return t;
}
constexpr auto kSpread = makeSpread();

// For a DIB byte of two 4-bit pixels: byte p of the word holds bit p of the
// left pixel in bit 1 and bit p of the right pixel in bit 0.
constexpr std::array<std::uint32_t, 256> makeGather() {
  std::array<std::uint32_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v)
    for (unsigned p = 0; p < 4; ++p) t[v] |= ((v >> (4 + p) & 1u) << 1 | (v >> p & 1u)) << (8 * p);
  return t;
}
constexpr auto kGather = makeGather();

// Four plane lines of (width + 7) / 8 bytes into packed 4-bit pixels.
void planesToNibbles(const std::uint8_t* planes, std::size_t lineBytes, std::uint8_t* row) {
  for (std::size_t i = 0; i < lineBytes; ++i) {
    std::uint32_t v = kSpread[planes[i]] | kSpread[planes[lineBytes + i]] << 1 |
                      kSpread[planes[2 * lineBytes + i]] << 2 |
                      kSpread[planes[3 * lineBytes + i]] << 3;
    std::memcpy(row + 4 * i, &v, 4);
  }
}

// Packed 4-bit pixels into four plane lines of `lineBytes` bytes.
void nibblesToPlanes(const std::uint8_t* row, std::size_t width, std::size_t lineBytes,
                     std::uint8_t* planes) {
  std::size_t groups = (width + 7) / 8;  // eight pixels: four DIB bytes, one plane byte
  for (std::size_t i = 0; i < groups; ++i) {
    const std::uint8_t* b = row + 4 * i;
    std::uint32_t v = kGather[b[0]] << 6 | kGather[b[1]] << 4 | kGather[b[2]] << 2 | kGather[b[3]];
    for (int p = 0; p < 4; ++p) planes[p * lineBytes + i] = std::uint8_t(v >> (8 * p));
  }
}

}  // namespace

GlobalMem TPcx::Read(InputStream& file) {
  std::uint8_t head[kHeaderBytes];
  if (file.readAt(0, head, sizeof head) < sizeof head) {
    fail(KOVA_E_READ);
    return {};
  }
  PcxHeader h = parseHeader(head);
  if (h.manufacturer != kManufacturer && h.manufacturer != kManufacturerPacked) {
    fail(KOVA_E_PCX_INVALID);
    return {};
  }
  bool packedRows = h.manufacturer == kManufacturerPacked;
  int depth = h.bitsPerPlane * h.planes;
  std::size_t trailer = depth == 8 ? kTrailerBytes : 0;
  // A file must hold its header and its palette trailer.
  if (file.size() < kHeaderBytes + trailer) {
    fail(KOVA_E_READ);
    return {};
  }
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24) {
    fail(KOVA_E_PCX_PIXEL_SIZE);
    return {};
  }
  if ((depth == 4 && h.planes != 4) || (depth == 8 && h.planes != 1) ||
      (depth == 24 && h.planes != 3)) {
    fail(depth == 4   ? KOVA_E_PCX_BAD_4BIT
         : depth == 8 ? KOVA_E_PCX_BAD_8BIT
                      : KOVA_E_PCX_BAD_24BIT);
    return {};
  }
  if (h.xMax < h.xMin || h.yMax < h.yMin) {
    fail(KOVA_E_PCX_INVALID);
    return {};
  }
  int width = h.xMax - h.xMin + 1;
  int height = h.yMax - h.yMin + 1;
  // Bytes of a plane line that hold pixels; the rest is padding.
  std::size_t used = depth <= 4 ? (std::size_t(width) + 7) / 8 : std::size_t(width);
  if (h.bytesPerLine < used) {
    fail(KOVA_E_PCX_INVALID);
    return {};
  }

  int colours = depth == 24 ? 0 : 1 << depth;
  GlobalMem dib = AllocDib(width, height, depth, colours);
  LockedDib locked(dib.get());
  if (!locked) {
    fail(KOVA_E_DIB_INVALID);
    return {};
  }
  const DibView& v = locked.view();
  BITMAPINFOHEADER& info = v.header();
  info.biSizeImage = static_cast<DWORD>(v.stride() * height);
  info.biXPelsPerMeter = info.biYPelsPerMeter = kDefaultResolution;
  info.biClrImportant = depth == 8 ? 256 : depth == 4 ? 16 : 0;

  auto colors = v.colors();
  auto setColor = [&](int i, const std::uint8_t* rgb) { colors[i] = {rgb[2], rgb[1], rgb[0], 0}; };
  if (depth == 8) {
    std::uint8_t t[kTrailerBytes];
    if (file.readAt(file.size() - kTrailerBytes, t, sizeof t) < sizeof t || t[0] != kTrailerMark) {
      fail(KOVA_E_PCX_NO_PALETTE);
      return {};
    }
    for (int i = 0; i < 256; ++i) setColor(i, t + 1 + 3 * i);
  } else if (depth == 4) {
    bool standard = h.version == kVersionDefaultPalette;
    for (int i = 0; i < 16; ++i) setColor(i, standard ? kDefaultPalette[i] : h.palette + 3 * i);
  } else if (depth == 1) {
    // Always black and white, whatever the header palette says.
    colors[0] = {0, 0, 0, 0};
    colors[1] = {255, 255, 255, 0};
  }

  PlaneStream in(file, kHeaderBytes, file.size() - kHeaderBytes - trailer, h.encoding != 0);
  std::size_t padding = packedRows ? 0 : h.bytesPerLine - used;
  std::vector<std::uint8_t> planes(depth == 4 || depth == 24 ? used * h.planes : 0);

  // Progress before a row, every step rows counted from the end.
  RowProgress progress(progress_,
                       EveryNth(height, kRasterReports, ReadShare(depth, requestedBits_)));
  for (int i = 0; i < height; ++i) {
    if (!progress.at(height - i, i)) break;
    // Rows past the data stay as allocated, zeros: a small file that
    // declares a large picture costs no decoding for what it lacks.
    if (in.exhausted()) continue;
    std::uint8_t* row = v.storedRow(height - 1 - i);  // the top row first
    switch (depth) {
      case 1:
      case 8:
        in.fill(row, used);
        in.skip(padding);
        break;
      case 4:
        for (int p = 0; p < 4; ++p) {
          in.fill(planes.data() + p * used, used);
          in.skip(padding);
        }
        planesToNibbles(planes.data(), used, row);
        break;
      case 24: {
        for (int p = 0; p < 3; ++p) {
          in.fill(planes.data() + p * used, used);
          in.skip(padding);
        }
        const std::uint8_t* r = planes.data();
        const std::uint8_t* g = r + used;
        const std::uint8_t* b = g + used;
        for (std::size_t x = 0; x < used; ++x, row += 3) {
          row[0] = b[x];
          row[1] = g[x];
          row[2] = r[x];
        }
        break;
      }
    }
  }
  decodedBits_ = static_cast<short>(depth);
  return dib;
}

Status TPcx::Write(const DibView& dib, ByteSink& sink, bool runLength) {
  if (!dib) return fail(KOVA_E_DIB_INVALID);
  if (dib.compressed()) return fail(KOVA_E_PCX_RLE_DIB);
  int depth = dib.bits();
  // The window fields hold width - 1 and height - 1 in 16 bits.
  if ((depth != 1 && depth != 4 && depth != 8 && depth != 24) || dib.width() > 65536 ||
      dib.height() > 65536)
    return fail(KOVA_E_PCX_BAD_DIB);
  std::size_t width = std::size_t(dib.width());
  std::size_t height = std::size_t(dib.height());
  int planes = depth == 4 ? 4 : depth == 24 ? 3 : 1;
  std::size_t lineBytes = depth <= 4 ? 2 * ((width + 15) / 16) : (width + 1) / 2 * 2;
  std::size_t scanBytes = lineBytes * planes;
  std::size_t scanLines = (height + kScanLineRounding - 1) / kScanLineRounding * kScanLineRounding;

  std::uint8_t header[kHeaderBytes] = {};
  header[0] = kManufacturer;
  header[1] = kVersionWritten;
  header[2] = runLength ? 1 : 0;
  header[3] = depth <= 4 ? 1 : 8;
  putLe16(header + 8, static_cast<std::uint32_t>(width - 1));
  putLe16(header + 10, static_cast<std::uint32_t>(height - 1));
  putLe16(header + 12, kResolutionX);
  putLe16(header + 14, kResolutionY);
  if (depth <= 4) {
    int n = std::min(dib.colorCount(), 16);
    for (int i = 0; i < n; ++i) {
      RGBQUAD c = dib.color(unsigned(i));
      header[16 + 3 * i] = c.rgbRed;
      header[17 + 3 * i] = c.rgbGreen;
      header[18 + 3 * i] = c.rgbBlue;
    }
  }
  header[65] = static_cast<std::uint8_t>(planes);
  putLe16(header + 66, static_cast<std::uint32_t>(lineBytes));
  putLe16(header + 68, 1);

  // One scan line at a time: its planes gathered (padding, and the extra
  // scan lines below the picture, stay 0), encoded and written.
  std::vector<std::uint8_t> scan, encoded;
  try {
    scan.assign(scanBytes, 0);
    if (runLength) encoded.resize(2 * scanBytes);
  } catch (const std::bad_alloc&) {
    return fail(KOVA_E_BUFFER_ALLOC);
  }
  auto gather = [&](std::size_t i) {
    const std::uint8_t* row = dib.row(int(height - 1 - i));  // the top row first
    std::uint8_t* out = scan.data();
    switch (depth) {
      case 1: std::memcpy(out, row, (width + 7) / 8); break;
      case 8: std::memcpy(out, row, width); break;
      case 4: nibblesToPlanes(row, width, lineBytes, out); break;
      case 24: {
        std::uint8_t* r = out;
        std::uint8_t* g = out + lineBytes;
        std::uint8_t* b = out + 2 * lineBytes;
        for (std::size_t x = 0; x < width; ++x, row += 3) {
          b[x] = row[0];
          g[x] = row[1];
          r[x] = row[2];
        }
        break;
      }
    }
  };
  // Each scan line, all its planes together, is encoded on its own.
  auto encode = [&]() {
    std::uint8_t* o = encoded.data();
    const std::uint8_t* s = scan.data();
    const std::uint8_t* end = s + scanBytes;
    while (s < end) {
      std::uint8_t value = *s;
      const std::uint8_t* r = s + 1;
      const std::uint8_t* limit = std::min(end, s + kMaxRun);
      while (r < limit && *r == value) ++r;
      auto count = static_cast<std::uint8_t>(r - s);
      if (count > 1 || value >= kRunFlag) *o++ = kRunFlag | count;
      *o++ = value;
      s = r;
    }
    return std::size_t(o - encoded.data());
  };

  // The progress of gathering every row comes first, then that of encoding
  // every scan line, as when the whole picture was gathered before encoding.
  // Gathering the rows takes the first half of the scale when the encoding
  // follows.
  RowProgress gathering(progress_,
                        EveryNth(std::int64_t(height), kRasterReports, runLength ? 2 : 1));
  for (std::size_t i = 0; i < height; ++i) gathering.at(std::int64_t(height - i), std::int64_t(i));

  if (!sink.write(header, sizeof header)) return fail(KOVA_E_WRITE);
  std::int64_t n = std::int64_t(scanLines);
  RowProgress encoding(progress_, EveryNth(n, kRasterReports, 2));
  for (std::size_t line = 0; line < scanLines; ++line) {
    if (runLength) encoding.at(std::int64_t(line), n + std::int64_t(line));
    if (line < height)
      gather(line);
    else if (line == height)
      std::fill(scan.begin(), scan.end(), std::uint8_t(0));
    bool written =
        runLength ? sink.write(encoded.data(), encode()) : sink.write(scan.data(), scanBytes);
    if (!written) return fail(KOVA_E_WRITE);
  }
  if (depth == 8) {
    std::uint8_t trailer[kTrailerBytes] = {kTrailerMark};
    int n = std::min(dib.colorCount(), 256);
    for (int i = 0; i < n; ++i) {
      RGBQUAD c = dib.color(unsigned(i));
      trailer[1 + 3 * i] = c.rgbRed;
      trailer[2 + 3 * i] = c.rgbGreen;
      trailer[3 + 3 * i] = c.rgbBlue;
    }
    if (!sink.write(trailer, sizeof trailer)) return fail(KOVA_E_WRITE);
  }
  return kOk;
}

}  // namespace kova
