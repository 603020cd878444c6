// Header probes for BMP, DCX, PCX and PNG, and the signature test that
// keeps the TGA probe from claiming other formats.
#include "codecs/info/probes.h"

#include <zlib.h>

#include <cstring>

#include "codecs/gif/gif_probe.h"
#include "core/byte_io.h"

namespace kova::info {

namespace {

constexpr std::size_t kBmpFileHeader = 14;
constexpr std::uint32_t kBmpCoreHeader = 12;
constexpr std::uint32_t kDcxMagic = 0x3ADE68B1;
constexpr std::uint8_t kPcxManufacturer = 10;
constexpr std::size_t kPcxHeader = 128;
constexpr std::uint64_t kPcxPaletteBack = 769;  // the marker byte before a 256-colour table
constexpr std::uint8_t kPcxPaletteMarker = 12;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint32_t kPngMaxDimension = 0x7FFFFFFF;

short s16(std::uint32_t v) { return static_cast<short>(v); }

// A PCX header's fields, shared by the DCX and PCX probes.
bool reportPcx(const ProbeSource& s, std::uint64_t headerAt, std::uint64_t end, const char* format,
               const Outputs& o) {
  std::uint8_t h[kPcxHeader];
  if (!s.read(headerAt, h, sizeof h) || h[0] != kPcxManufacturer) return false;
  int planes = h[65], bits = h[3];
  *o.planes = s16(planes);
  *o.bits = s16(bits);
  *o.width = s16(le16(h + 8) - le16(h + 4) + 1);
  *o.height = s16(le16(h + 10) - le16(h + 6) + 1);
  o.setFormat(format);
  o.setCompression("RLE");
  int depth = planes * bits;
  short colours = 16;
  if (depth == 1) colours = 2;
  if (h[1] > 4 && depth > 4) {
    std::uint8_t marker = 0;
    if (end >= kPcxPaletteBack && s.read(end - kPcxPaletteBack, &marker, 1) &&
        marker == kPcxPaletteMarker)
      colours = 256;
  }
  if (depth > 8) colours = 0;
  *o.colours = colours;
  return true;
}

// A PNG chunk's CRC over its type and data.
bool chunkCrcOk(const ProbeSource& s, std::uint64_t at, std::uint32_t length) {
  uLong crc = crc32(0, nullptr, 0);
  std::uint8_t buf[4096];
  std::uint64_t left = std::uint64_t(length) + 4, pos = at + 4;
  while (left > 0) {
    std::size_t n = left < sizeof buf ? static_cast<std::size_t>(left) : sizeof buf;
    if (!s.read(pos, buf, n)) return false;
    crc = crc32(crc, buf, static_cast<uInt>(n));
    pos += n;
    left -= n;
  }
  std::uint8_t stored[4];
  return s.read(pos, stored, 4) && be32(stored) == crc;
}

}  // namespace

void Outputs::setFormat(const char* text) const { std::strcpy(format, text); }
void Outputs::setCompression(const char* text) const { std::strcpy(compression, text); }
void Outputs::preset() const {
  *width = *height = *bits = *planes = *colours = -1;
  setFormat("None");
  setCompression("None");
}

bool ProbeBmp(const ProbeSource& s, const Outputs& o) {
  std::uint64_t at = s.start();
  std::uint8_t h[kBmpFileHeader + 40] = {};
  if (!s.read(at, h, kBmpFileHeader + 4) || h[0] != 'B' || h[1] != 'M') return false;
  const std::uint8_t* info = h + kBmpFileHeader;
  std::uint32_t headerSize = le32(info);
  int bits, compression = 0;
  std::uint32_t used = 0;
  if (headerSize == kBmpCoreHeader) {
    if (!s.read(at, h, kBmpFileHeader + kBmpCoreHeader)) return false;
    *o.width = s16(le16(info + 4));
    *o.height = s16(le16(info + 6));
    *o.planes = s16(le16(info + 8));
    bits = le16(info + 10);
  } else {
    if (!s.read(at, h, sizeof h)) return false;
    *o.width = s16(le32(info + 4));
    *o.height = s16(le32(info + 8));
    *o.planes = s16(le16(info + 12));
    bits = le16(info + 14);
    compression = static_cast<int>(le32(info + 16));
    used = le32(info + 32);
  }
  *o.bits = s16(bits);
  short colours = 0;
  if (used != 0)
    colours = s16(used);
  else if (bits == 1 || bits == 4 || bits == 8)
    colours = s16(1u << bits);
  *o.colours = colours;
  o.setFormat("BMP");
  switch (compression) {
    case BI_RGB: o.setCompression("None"); break;
    case BI_RLE8: o.setCompression("RLE 8-bit"); break;
    case BI_RLE4: o.setCompression("RLE 4-bit"); break;
    case BI_BITFIELDS: o.setCompression("Bitfields"); break;
    default: o.setCompression("Unknown"); break;
  }
  return true;
}

bool ProbeDcx(const ProbeSource& s, const Outputs& o) {
  std::uint64_t at = s.start();
  std::uint8_t h[12];
  if (!s.read(at, h, sizeof h) || le32(h) != kDcxMagic) return false;
  std::uint64_t pageStart = le32(h + 4);
  std::uint64_t pageEnd = le32(h + 8);
  if (pageEnd == 0 || pageEnd > s.size()) pageEnd = s.size();
  return reportPcx(s, pageStart, pageEnd, "DCX", o);
}

bool ProbePcx(const ProbeSource& s, const Outputs& o) {
  return reportPcx(s, s.start(), s.size(), "PCX", o);
}

bool ProbePng(const ProbeSource& s, const Outputs& o) {
  std::uint64_t at = s.start();
  std::uint8_t sig[8];
  if (!s.read(at, sig, 8) || std::memcmp(sig, kPngSignature, 8) != 0) return false;
  at += 8;
  // IHDR first, whole and with a sound CRC, as a PNG decoder insists.
  std::uint8_t ihdr[8 + 13];
  if (!s.read(at, ihdr, sizeof ihdr) || be32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0 ||
      !chunkCrcOk(s, at, 13))
    return false;
  std::uint32_t width = be32(ihdr + 8), height = be32(ihdr + 12);
  int depth = ihdr[16], type = ihdr[17];
  int channels = 0;
  bool depthOk = false;
  switch (type) {
    case 0:
      channels = 1;
      depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
      break;
    case 3:
      channels = 1;
      depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8;
      break;
    case 2:
    case 4:
    case 6:
      channels = type == 2 ? 3 : type == 4 ? 2 : 4;
      depthOk = depth == 8 || depth == 16;
      break;
    default: break;
  }
  if (!depthOk || width == 0 || height == 0 || width > kPngMaxDimension ||
      height > kPngMaxDimension)
    return false;
  // The palette, if any, comes before the first image data.
  short colours = 0;
  at += sizeof ihdr + 4;
  for (;;) {
    std::uint8_t head[8];
    if (!s.read(at, head, 8)) break;
    std::uint32_t length = be32(head);
    if (std::memcmp(head + 4, "PLTE", 4) == 0) {
      if (length % 3 != 0 || length > 768 || !chunkCrcOk(s, at, length)) return false;
      colours = s16(length / 3);
      break;
    }
    if (std::memcmp(head + 4, "IDAT", 4) == 0 || std::memcmp(head + 4, "IEND", 4) == 0) break;
    at += 12 + std::uint64_t(length);
  }
  *o.width = s16(width);
  *o.height = s16(height);
  *o.bits = s16(depth * channels);
  *o.planes = s16(channels);
  *o.colours = colours;
  o.setFormat("PNG");
  static const char* const kTypes[] = {"GRAYSCALE",  "UNKNOWN", "RGB",      "Palette",
                                       "GRAY ALPHA", "UNKNOWN", "RGB ALPHA"};
  o.setCompression(kTypes[type]);
  return true;
}

bool ProbeGif(const ProbeSource& s, const Outputs& o, bool fileForm) {
  std::uint64_t at = fileForm ? 0 : s.start();
  std::uint8_t sig[4];
  // Only data that start like a GIF are read whole.
  if (!s.read(at, sig, 4) || std::memcmp(sig, "GIF8", 4) != 0) return false;
  std::vector<std::uint8_t> storage;
  Bytes data = s.rest(at, storage);
  short background = 0, interlace = 0;
  auto probe = fileForm ? GifInfoFromStream : GifInfoFromMemory;
  return probe(data, o.format, o.width, o.height, o.bits, o.planes, &background, o.colours,
               o.compression, &interlace) == 1;
}

bool HasSignature(const ProbeSource& s) {
  std::uint8_t h[kPcxHeader] = {};
  std::uint64_t at = s.start();
  std::uint8_t raw[4] = {};
  bool rawOk = s.read(0, raw, 4);
  if (rawOk && ((raw[0] == 'I' && raw[1] == 'I' && raw[2] == 42 && raw[3] == 0) ||
                (raw[0] == 'M' && raw[1] == 'M' && raw[2] == 0 && raw[3] == 42) ||
                le32(raw) == 0xC6D3D0C5 || (raw[0] == '%' && raw[1] == '!')))
    return true;  // TIFF, EPS
  if (!s.read(at, h, 8)) return false;
  if (h[0] == 'B' && h[1] == 'M') return true;
  if (std::memcmp(h, "GIF8", 4) == 0) return true;
  if (le32(h) == kDcxMagic) return true;
  if (std::memcmp(h, kPngSignature, 8) == 0) return true;
  if (h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF) return true;  // JPEG
  // PCX has only a weak signature: its manufacturer, version, encoding and
  // depth bytes together.
  bool version = h[1] == 0 || h[1] == 2 || h[1] == 3 || h[1] == 4 || h[1] == 5;
  bool depth = h[3] == 1 || h[3] == 2 || h[3] == 4 || h[3] == 8;
  return h[0] == kPcxManufacturer && version && h[2] == 1 && depth;
}

}  // namespace kova::info
