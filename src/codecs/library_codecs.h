// What the codecs over the JPEG and PNG libraries share: the MacBinary
// prefix, the DIB a writer encodes, how a write ends, and the
// progressive-display road.
#pragma once

#include "codecs/road.h"

namespace kova {

// Files copied from a Macintosh may carry a 128-byte header in front of the
// image; its first byte is 0, which neither format starts with.
constexpr std::size_t kMacBinaryHeader = 128;

// The image bytes behind a MacBinary prefix, or all of `data` without one.
// A prefix cut short leaves nothing.
inline Bytes SkipMacBinary(Bytes data) {
  if (data.empty() || data[0] != 0) return data;
  return data.size() <= kMacBinaryHeader ? Bytes{} : data.subspan(kMacBinaryHeader);
}

// The DIB a writer encodes: the caller's own when it has `targetBits`, else a
// copy in `copy` matched to it (16- and 32-bit DIBs are widened to 24 bits
// first). The caller's DIB is never changed.
Status PrepareWriteDib(HGLOBAL dib, short targetBits, short showErrors, int userData,
                       GlobalMem& copy, HGLOBAL& use);

// How the writers over the two libraries end: a write that did not reach the
// disk or the buffer becomes the codec's own `writeFailure`, shown, and a
// memory target's count is stored only after success.
inline FinishRule LibraryFinish(Status writeFailure) {
  return {writeFailure, KOVA_E_CREATE_OUTPUT, false, true};
}

// The progressive-display road: the display callback receives the DIB and
// owns it; 100 is reported when decoding ran to its end.
template <class Read>
Status ReadForDisplay(const Source& source, short showErrors, int userData, KOVA_PROGRESS callback,
                      KOVA_DISPLAY display, Read&& read) {
  if (display == nullptr) return report(KOVA_E_DIB_INVALID, showErrors);
  LoadedSource in = LoadSource(source);
  if (in.status != kOk) return report(in.status, showErrors);
  Progress progress{userData, callback};
  Status s = read(in.bytes, progress);
  if (s == kOk && progress.keepGoing == 1 && callback != nullptr) callback(100, userData);
  return s;
}

}  // namespace kova
