// The GIF header probe, one body for the file and the memory forms, which
// differ only in how they treat the end of the data.
#include "codecs/gif/gif_probe.h"

#include <cstring>

#include "codecs/gif/gif_format.h"

namespace kova {

namespace {

constexpr std::size_t kSignatureBytes = 6;
constexpr std::size_t kScreenBytes = 7;

// Returns 1 or -1. The outputs are reset first and filled as parsing goes, so a -1 return can
// leave colour figures from the screen descriptor behind. A trailer met before any image returns 1
// with `format` still "None" and both sizes -1.
short probe(ByteReader& in, bool fileForm, char* format, short* width, short* height, short* bits,
            short* planes, short* background, short* colours, char* compression, short* interlace) {
  using namespace gif;
  *width = *height = *bits = *planes = *colours = *background = -1;
  *interlace = 0;
  // The caller's buffers must hold the longest text: 5 bytes for `format`, 16 for `compression`
  // ("LZW, Interlaced" and its zero).
  std::strcpy(format, "None");
  std::strcpy(compression, "None");
  // The file form gives up once it stands at the end of the file.
  auto atEnd = [&] { return fileForm ? in.atEnd() : in.truncated(); };

  std::uint8_t signature[kSignatureBytes];
  if (in.read(signature, sizeof signature) < sizeof signature) return -1;
  // Looser than SignatureOk: the last two signature bytes are read but not compared.
  if (std::memcmp(signature, "GIF8", 4) != 0) return -1;
  if (fileForm && atEnd()) return -1;
  std::uint8_t screen[kScreenBytes];
  if (in.read(screen, sizeof screen) < sizeof screen || (fileForm && atEnd())) return -1;
  // The low three bits give the depth less one: 7 means 8 bits, 256 colours and 768 table bytes to
  // skip.
  if (screen[4] & kTableFlag) {
    *bits = short((screen[4] & 7) + 1);
    *planes = 1;
    *colours = short(1 << *bits);
    *background = screen[5];
    in.skip(std::size_t(*colours) * 3);
    if (in.truncated() || (fileForm && atEnd())) return -1;
  }
  // A byte that is no known introducer matches no branch and is passed over, so stray bytes
  // between blocks do not stop the search.
  for (;;) {
    int b = in.byte();
    if (b < 0) return -1;
    if (b == kTrailer) return 1;
    if (b == kExtension) {
      in.byte();
      // An extension cut short still counts as success in the file form, though no image was
      // described.
      if (!SkipSubBlocks(in)) return fileForm ? 1 : -1;
    } else if (b == kImageSeparator) {
      std::uint8_t d[kDescriptorBytes];
      if (in.read(d, sizeof d) < sizeof d) return -1;
      *width = short(le16(d + 4));
      *height = short(le16(d + 6));
      std::strcpy(format, "GIF");
      bool interlaced = (d[8] & kInterlaceFlag) != 0;
      std::strcpy(compression, interlaced ? "LZW, Interlaced" : "LZW");
      *interlace = interlaced ? 1 : 0;
      // A local table's figures replace the global one's; with neither table they stay -1. The
      // background index comes from the screen descriptor either way.
      if (d[8] & kTableFlag) {
        *bits = short((d[8] & 7) + 1);
        *planes = 1;
        *colours = short(1 << *bits);
        *background = screen[5];
      }
      // The first image settles the answer; its codes are not read.
      return 1;
    }
  }
}

}  // namespace

short GifInfoFromStream(Bytes file, char* format, short* width, short* height, short* bits,
                        short* planes, short* background, short* colours, char* compression,
                        short* interlace) {
  ByteReader in(file);
  return probe(in, true, format, width, height, bits, planes, background, colours, compression,
               interlace);
}

short GifInfoFromMemory(Bytes buffer, char* format, short* width, short* height, short* bits,
                        short* planes, short* background, short* colours, char* compression,
                        short* interlace) {
  ByteReader in(buffer);
  return probe(in, false, format, width, height, bits, planes, background, colours, compression,
               interlace);
}

short GifInfoFrom(InputStream& source, bool fileForm, char* format, short* width, short* height,
                  short* bits, short* planes, short* background, short* colours, char* compression,
                  short* interlace) {
  // Rewinds, since the probe expects the signature at the reader's first byte.
  source.seek(0);
  ByteReader in(source);
  return probe(in, fileForm, format, width, height, bits, planes, background, colours, compression,
               interlace);
}

}  // namespace kova
