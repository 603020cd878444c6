// TTif: the TIFF probe. It reads the header and the first directory, at
// checked offsets and no more than it needs.
//
// It stands apart from the TIFF reader's directory code (tiff/ifd.cpp) on
// purpose: the codecs reach the TIFF family only through the public header,
// and what it reports is the first directory's own fields as stored, not
// the reader's page summary. Its BitsPerSample rule (the one value, or 8
// when three values are all 8, else 0) and its six tags are what the
// image-information functions have always answered; the reader's rule
// validates the samples and chooses a decoding instead.
#include "codecs/info/probes.h"

#include <string>

#include "core/byte_io.h"

namespace kova::info {

namespace {

constexpr std::uint16_t kTiffMagic = 42;
constexpr std::size_t kEntryBytes = 12;
enum Tag : std::uint16_t {
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kSamplesPerPixel = 277,
};
constexpr std::uint16_t kTypeShort = 3;

const char* PhotometricText(std::uint32_t p) {
  switch (p) {
    case 0:
    case 1: return "GRAYSCALE ";
    case 2: return "RGB ";
    case 3: return "PALETTE ";
    case 4: return "TRANS MASK ";
    case 5: return "CMYK ";
    case 6: return "YCbCr ";
    case 8: return "CIE ";
    default: return "UNKNOWN ";
  }
}

const char* CompressionName(std::uint32_t c) {
  switch (c) {
    case 1: return "NONE";
    case 2: return "CCITT";
    case 3: return "GRP3FAX";
    case 4: return "GRP4FAX";
    case 5: return "LZW";
    case 6: return "JPEG";
    case 32773: return "PACKBITS";
    default: return "UNKNOWN";
  }
}

class TTif {
 public:
  explicit TTif(const ProbeSource& s) : s_(s) {}

  bool GetInfo(const Outputs& o) {
    std::uint8_t h[8];
    if (!s_.read(0, h, sizeof h)) return false;
    if (h[0] == 'I' && h[1] == 'I')
      little_ = true;
    else if (h[0] == 'M' && h[1] == 'M')
      little_ = false;
    else
      return false;
    if (u16(h + 2) != kTiffMagic) return false;
    std::uint32_t ifd = u32(h + 4);
    std::uint8_t countBytes[2];
    if (ifd == 0 || !s_.read(ifd, countBytes, 2)) return false;
    std::uint32_t count = u16(countBytes);
    std::uint32_t width = 0, length = 0, bitsPerSample = 1, samples = 1, compression = 1,
                  photometric = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint8_t e[kEntryBytes];
      if (!s_.read(std::uint64_t(ifd) + 2 + i * kEntryBytes, e, sizeof e)) return false;
      std::uint16_t tag = u16(e), type = u16(e + 2);
      std::uint32_t n = u32(e + 4);
      std::uint32_t shortValue = u16(e + 8), longValue = u32(e + 8);
      switch (tag) {
        case kImageWidth: width = type == kTypeShort ? shortValue : longValue; break;
        case kImageLength: length = type == kTypeShort ? shortValue : longValue; break;
        case kBitsPerSample:
          if (n == 1) {
            bitsPerSample = shortValue;
          } else {
            // Three values beyond the entry: 8 when all are 8.
            std::uint8_t v[6];
            bitsPerSample =
                s_.read(longValue, v, sizeof v) && u16(v) == 8 && u16(v + 2) == 8 && u16(v + 4) == 8
                    ? 8
                    : 0;
          }
          break;
        case kCompression: compression = shortValue; break;
        case kPhotometric: photometric = shortValue; break;
        case kSamplesPerPixel: samples = shortValue; break;
        default: break;
      }
    }
    std::uint32_t bits = bitsPerSample * samples;
    o.setFormat("TIFF");
    *o.width = static_cast<short>(width);
    *o.height = static_cast<short>(length);
    *o.bits = static_cast<short>(bits);
    *o.colours = static_cast<short>(bits >= 1 && bits <= 15 ? 1u << bits : 0);
    *o.planes = 0;
    std::string text = std::string(PhotometricText(photometric)) + CompressionName(compression);
    o.setCompression(text.c_str());
    return true;
  }

 private:
  std::uint32_t u16(const std::uint8_t* p) const { return little_ ? le16(p) : be16(p); }
  std::uint32_t u32(const std::uint8_t* p) const { return little_ ? le32(p) : be32(p); }

  const ProbeSource& s_;
  bool little_ = true;
};

}  // namespace

bool ProbeTiff(const ProbeSource& s, const Outputs& o) { return TTif(s).GetInfo(o); }

}  // namespace kova::info
