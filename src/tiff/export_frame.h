// The frame every TIFF export runs in: failures and exceptions are -1, and
// the page and tag operations get the call's TTIF over a file or over the
// caller's block.
#pragma once

#include <cstddef>

#include "core/boundary.h"
#include "tiff/ttif.h"

namespace kova::tiff {

inline short guardedTiff(auto&& body) { return guarded<short>(kFail, kFail, 0, body); }

// Runs `body` on the caller's block of `size` TIFF bytes, changed in place.
template <class Body>
short onBlock(void* buffer, int size, Body&& body) {
  return guardedTiff([&]() -> short {
    TTIF object;
    if (buffer == nullptr || size < 0 || !object.attach(buffer, static_cast<std::size_t>(size)))
      return kFail;
    return body(object);
  });
}

// Runs `body` on a TTIF in file mode; the body names the file.
template <class Body>
short onFile(Body&& body) {
  return guardedTiff([&]() -> short {
    TTIF object;
    return body(object);
  });
}

}  // namespace kova::tiff
