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
    if (buffer == nullptr || size < 0 ||
        !object.TiffAttachStream(buffer, static_cast<std::size_t>(size)))
      return kFail;
    return body(object);
  });
}

// Runs `body` on the caller's memory that a write may grow or replace:
// `*buffer` a locked block (or null for a new one) holding `*size` TIFF
// bytes, taken as 0 when `startEmpty`. On success both receive the block's
// address and the TIFF length; on failure `*buffer` still points at the
// caller's block (where it is now) and `*size` keeps its value. A pointer
// that is no block leaves both untouched.
template <class Body>
short onMemory(void** buffer, int* size, bool startEmpty, Body&& body) {
  return guardedTiff([&]() -> short {
    if (buffer == nullptr || size == nullptr) return kFail;
    const int given = startEmpty ? 0 : *size;
    if (given < 0) return kFail;
    TTIF object;
    if (!object.TiffAttachStream(*buffer, static_cast<std::size_t>(given))) return kFail;
    *size = given;
    short s = body(object);
    if (s == kOk) {
      *size = static_cast<int>(object.memory().dataSize);
      *buffer = object.handOver();
    } else if (!object.memory().madeHere) {
      *buffer = object.settle();
    }
    return s;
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
