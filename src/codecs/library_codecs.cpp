// The non-template parts of what the JPEG and PNG codecs share.
#include "codecs/library_codecs.h"

namespace kova {

// Reads the depth under a lock, widens 16- and 32-bit pixels, then matches the depth; `use` only
// borrows from `dib` or `copy`, so that owner must outlive it.
Status PrepareWriteDib(HGLOBAL dib, short targetBits, short showErrors, int userData,
                       GlobalMem& copy, HGLOBAL& use) {
  short bits = 0;
  {
    LockedDib view(dib);
    if (!view) return report(KOVA_E_DIB_INVALID, showErrors);
    bits = static_cast<short>(view->bits());
    // Bit-field pixels are widened by their masks below.
    bool bitFields = view->header().biCompression == BI_BITFIELDS && (bits == 16 || bits == 32);
    if (view->compressed() && !bitFields) return report(KOVA_E_DIB_INVALID, showErrors);
  }
  HGLOBAL source = dib;
  GlobalMem wide;
  if (bits == 16 || bits == 32) {
    wide = GlobalMem(bits == 16 ? DIB16To24(dib) : DIB32To24(dib));
    if (!wide) return report(KOVA_E_DIB_ALLOC, showErrors);
    source = wide.get();
    bits = 24;
  }
  if (targetBits == bits) {
    // A 32-bit DIB with target 24 hands its widened block over here, keeping `source` valid; a
    // 24-bit one leaves `copy` empty.
    copy = std::move(wide);
    use = source;
    return kOk;
  }
  Status s = MatchWriteDepth(source, copy, bits, targetBits, 1, showErrors, userData, nullptr);
  if (s != kOk) return s;
  // Success with an empty `copy` would otherwise put a null handle in `use`.
  if (!copy) return report(KOVA_E_DIB_ALLOC, showErrors);
  use = copy.get();
  return kOk;
}

}  // namespace kova
