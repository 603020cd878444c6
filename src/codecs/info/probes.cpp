// Header probes for BMP, DCX, PCX and PNG, and the signature test that
// keeps the TGA probe from claiming other formats.
#include "codecs/info/probes.h"

#include <cstring>

#include "codecs/gif/gif_probe.h"
#include "codecs/jpeg/jpeg_glue.h"
#include "codecs/png/png_glue.h"
#include "core/byte_io.h"

namespace kova::info {

namespace {

// Each probe tests a signature first and then fills the caller's outputs, returning true once the
// format is recognised. BMP, PCX and DCX fields are picked out of fixed offsets here, while PNG,
// JPEG and GIF data go in growing pieces to those codecs' own header readers. All but the GIF
// probe leave the outputs alone when they fail; what that one leaves behind, a later successful
// probe overwrites. HasSignature fills nothing and only answers whether the data look like another
// format.
constexpr std::size_t kBmpFileHeader = 14;
constexpr std::uint32_t kBmpCoreHeader = 12;
constexpr std::uint32_t kDcxMagic = 0x3ADE68B1;
constexpr std::uint8_t kPcxManufacturer = 10;
constexpr std::size_t kPcxHeader = 128;
constexpr std::uint64_t kPcxPaletteBack = 769;  // the marker byte before a 256-colour table
constexpr std::uint8_t kPcxPaletteMarker = 12;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Keeps the low 16 bits, so a side of 40000 is reported as -25536.
short s16(std::uint32_t v) { return static_cast<short>(v); }

// A PCX header's fields, shared by the DCX and PCX probes.
bool reportPcx(const ProbeSource& s, std::uint64_t headerAt, std::uint64_t end, const char* format,
               const Outputs& o) {
  std::uint8_t h[kPcxHeader];
  if (!s.read(headerAt, h, sizeof h) || h[0] != kPcxManufacturer) return false;
  // Byte 3 holds the bits per pixel of one plane, byte 65 the number of planes. The window's
  // corners are inclusive, hence the + 1 below: columns 0 to 639 give a width of 640.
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
  // A 256-colour table lies in the last 768 bytes, behind its marker. Without the marker an 8-bit
  // picture stays at 16 colours. The test of end comes first because the unsigned subtraction
  // would wrap on shorter data.
  if (h[1] > 4 && depth > 4) {
    std::uint8_t marker = 0;
    if (end >= kPcxPaletteBack && s.read(end - kPcxPaletteBack, &marker, 1) &&
        marker == kPcxPaletteMarker)
      colours = 256;
  }
  // Placed after the marker test so that it has the last word: three planes of 8 bits give depth
  // 24 and 0 colours, even if a pixel byte happened to equal the marker.
  if (depth > 8) colours = 0;
  *o.colours = colours;
  return true;
}

}  // namespace

// Copies without a limit, so the caller's buffer must hold the text and its NUL; "None" and "JPEG"
// need 5 bytes.
void Outputs::setFormat(const char* text) const { std::strcpy(format, text); }
void Outputs::setCompression(const char* text) const { std::strcpy(compression, text); }
// These values stand for "unknown" until a probe succeeds. The TGA probe calls this again to wipe
// an answer it does not believe.
void Outputs::preset() const {
  *width = *height = *bits = *planes = *colours = -1;
  setFormat("None");
  setCompression("None");
}

bool ProbeBmp(const ProbeSource& s, const Outputs& o) {
  std::uint64_t at = s.start();
  std::uint8_t h[kBmpFileHeader + 40] = {};
  // Reads only as far as the header size field, 18 bytes; the size found there decides how much
  // more must be present. A file with the 12-byte header may thus be shorter than the 54 bytes of
  // the larger form.
  if (!s.read(at, h, kBmpFileHeader + 4) || h[0] != 'B' || h[1] != 'M') return false;
  const std::uint8_t* info = h + kBmpFileHeader;
  std::uint32_t headerSize = le32(info);
  int bits, compression = 0;
  std::uint32_t used = 0;
  // This short header has 16-bit sides and neither a compression nor a colour count, so both keep
  // their 0 and the result is "None" with colours taken from the depth. Every other header size is
  // read in the 40-byte layout.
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
  // A count given in the header wins: 8 bits with 16 colours used reports 16, with 0 used 256.
  // Depths other than 1, 4 and 8 without a count report 0.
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
  // Only the first page is reported. The second entry of the page table serves as its end, where
  // the palette marker is looked for; if that entry is 0 or lies past the data, the page runs to
  // the end of the data.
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
  // The PNG library reads the header chunks; what it rejects is no PNG.
  // A header the piece holds whole reads as from the whole file.
  PngHeader h;
  // Serves twice: its value tells probePieces whether to stop or to bring a larger piece, and
  // afterwards whether the header was read at all.
  bool read = false;
  s.probePieces(0, [&](Bytes data, bool) { return read = ReadPngHeader(data, h); });
  // Bits are reported per pixel and planes as channels: 8-bit RGB with alpha gives 32 bits and 4
  // planes.
  if (!read) return false;
  *o.width = s16(h.width);
  *o.height = s16(h.height);
  *o.bits = s16(std::uint32_t(h.bitDepth * h.channels));
  *o.planes = s16(std::uint32_t(h.channels));
  *o.colours = s16(std::uint32_t(h.paletteEntries));
  o.setFormat("PNG");
  switch (h.colourType) {
    case 3: o.setCompression("Palette"); break;
    case 2: o.setCompression("RGB"); break;
    case 0: o.setCompression("GRAYSCALE"); break;
    case 6: o.setCompression("RGB ALPHA"); break;
    case 4: o.setCompression("GRAY ALPHA"); break;
    default: o.setCompression("UNKNOWN"); break;
  }
  return true;
}

bool ProbeJpeg(const ProbeSource& s, const Outputs& o) {
  std::uint8_t soi[2];
  // Every JPEG starts with its start-of-image marker; other data are not
  // read further.
  if (!s.read(s.start(), soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8) return false;
  JpegHeader h;
  bool read = false;
  s.probePieces(0, [&](Bytes data, bool) { return read = ReadJpegHeader(data, h); });
  if (!read) return false;
  *o.width = s16(std::uint32_t(h.width));
  *o.height = s16(std::uint32_t(h.height));
  *o.planes = 1;
  o.setFormat("JPEG");
  // The output space decides depth and colours; anything other than CMYK or RGB is reported as
  // 8-bit grayscale.
  if (h.outputSpace == JCS_CMYK) {
    o.setCompression("CMYK");
    *o.bits = 32;
    *o.colours = 0;
  } else if (h.outputSpace == JCS_RGB) {
    o.setCompression("RGB");
    *o.bits = 24;
    *o.colours = 0;
  } else {
    o.setCompression("GRAYSCALE");
    *o.bits = 8;
    *o.colours = 256;
  }
  return true;
}

bool ProbeGif(const ProbeSource& s, const Outputs& o, bool fileForm) {
  // The file form always starts at offset 0; only the memory form looks behind a MacBinary prefix.
  std::uint64_t at = fileForm ? 0 : s.start();
  std::uint8_t sig[4];
  // Only data that start like a GIF are read further.
  if (!s.read(at, sig, 4) || std::memcmp(sig, "GIF8", 4) != 0) return false;
  short background = 0, interlace = 0, result = -1;
  auto probe = fileForm ? GifInfoFromStream : GifInfoFromMemory;
  // The lambda's answer only means stop or bring more; the verdict is in result, overwritten with
  // each piece. If the first descriptor lies 100 KB into a longer file, the 64 KB piece does not
  // settle it and the next, of 512 KB or the whole rest, does.
  s.probePieces(at, [&](Bytes data, bool whole) {
    result = probe(data, o.format, o.width, o.height, o.bits, o.planes, &background, o.colours,
                   o.compression, &interlace);
    // An image descriptor settles it; a failure, or an end without one (the
    // trailer, or the data ending in an extension), may be the piece's end.
    return whole || (result == 1 && std::strcmp(o.format, "GIF") == 0);
  });
  return result == 1;
}

bool HasSignature(const ProbeSource& s) {
  std::uint8_t h[kPcxHeader] = {};
  std::uint64_t at = s.start();
  std::uint8_t raw[4] = {};
  // TIFF and EPS are looked for at offset 0, before any prefix is skipped, and need only 4 bytes.
  // le32 takes the low byte first, so the number compared below stands for the bytes C5 D0 D3 C6
  // in that order.
  bool rawOk = s.read(0, raw, 4);
  if (rawOk && ((raw[0] == 'I' && raw[1] == 'I' && raw[2] == 42 && raw[3] == 0) ||
                (raw[0] == 'M' && raw[1] == 'M' && raw[2] == 0 && raw[3] == 42) ||
                le32(raw) == 0xC6D3D0C5 || (raw[0] == '%' && raw[1] == '!')))
    return true;  // TIFF, EPS
  // Data shorter than 8 bytes count as having no signature, which lets the TGA probe's answer
  // stand.
  if (!s.read(at, h, 8)) return false;
  if (h[0] == 'B' && h[1] == 'M') return true;
  if (std::memcmp(h, "GIF8", 4) == 0) return true;
  if (le32(h) == kDcxMagic) return true;
  if (std::memcmp(h, kPngSignature, 8) == 0) return true;
  if (h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF) return true;  // JPEG
  // PCX has only a weak signature: its manufacturer, version, encoding and
  // depth bytes together.
  bool version = h[1] == 0 || h[1] == 2 || h[1] == 3 || h[1] == 4 || h[1] == 5;
  // All four bytes must fit. A TGA starts with the length of its ID field, so one with a 10-byte
  // ID also begins with 10 and would be turned away if that byte alone decided.
  bool depth = h[3] == 1 || h[3] == 2 || h[3] == 4 || h[3] == 8;
  return h[0] == kPcxManufacturer && version && h[2] == 1 && depth;
}

}  // namespace kova::info
