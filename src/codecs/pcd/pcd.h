// The Photo CD reader: one of the three lower resolutions of an image pack
// (192 x 128, 384 x 256, 768 x 512) into a 24-bit DIB, PhotoYCC to RGB,
// portrait pictures turned upright. Failures are -1; the reader's messages
// are its own English texts, shown only when asked.
#pragma once

#include "core/byte_io.h"
#include "core/convert.h"
#include "core/dib.h"

namespace kova {

// The bytes of an image pack that a read can look at: the signature, the
// attribute byte and the three lower resolutions lie within them.
constexpr std::size_t kPcdReadBytes = 196608 + 768 * 512 * 3 / 2;
constexpr std::size_t kPcdSignatureEnd = 2048 + 7;

// True when the pack's signature is present.
bool IsPhotoCd(Bytes data);

class TPCD {
 public:
  TPCD(short show, Progress& progress) : show_(show), progress_(progress) {}

  // The 24-bit DIB of `resolution` (0, 1 or 2), or empty after a message.
  GlobalMem LoadImage(Bytes data, int resolution);

 private:
  bool Decode(Bytes data, std::size_t offset, int width, int height, bool portrait,
              const DibView& dib);
  void message(const char* text) const;

  short show_;
  Progress& progress_;
};

}  // namespace kova
