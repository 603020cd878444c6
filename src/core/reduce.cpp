// ReduceDib and its internal forms: a 24-bit DIB to 4 or 8 bits through the
// median-cut quantizer, with an optimal, system or caller palette.
#include <algorithm>
#include <limits>

#include "core/boundary.h"
#include "core/convert.h"
#include "core/dib.h"
#include "core/quantize.h"
#include "kova.h"

namespace kova {

namespace {

constexpr short kSystemPaletteBits = 0;  // 4 bits in the system colours, dithered

// Reduces `source` into a new block stored in `out`. `bits` 0, 4 or 8; a
// non-empty `palette` fixes the colours. Failures are shown here, after the
// quantizer's own message.
Status reduceInto(const DibView& source, short bits, int dither, TargetPalette palette,
                  short showErrors, int userData, KOVA_PROGRESS callback, GlobalMem& out) {
  if (bits != kSystemPaletteBits && bits != 4 && bits != 8)
    return report(KOVA_E_REDUCE, showErrors);
  const int colours = bits == 8 ? 256 : 16;
  const int outBits = bits == 8 ? 8 : 4;
  PaletteMode mode = bits == kSystemPaletteBits ? PaletteMode::System : PaletteMode::Optimal;
  bool diffuse = bits == kSystemPaletteBits || dither != 0;
  int callerCount = 0;
  if (!palette.empty()) {
    mode = PaletteMode::Caller;
    callerCount = std::min<int>(colours, int(palette.size()));
  }

  GlobalMem block;
  if (source) {
    std::uint64_t bytes = sizeof(BITMAPINFOHEADER) + std::uint64_t(colours) * sizeof(RGBQUAD) +
                          DibStride(std::uint64_t(source.width()), outBits) * source.height();
    if (bytes <= std::numeric_limits<std::uint32_t>::max() / 2)
      block = GlobalMem::alloc(std::size_t(bytes));
    if (!block) return report(KOVA_E_DIB_ALLOC, showErrors);
  }
  Status s;
  {
    GlobalLockGuard lock(block.get());
    if (block && !lock) return report(KOVA_E_DIB_ALLOC, showErrors);
    Progress progress{userData, callback};
    s = MedianCutReduce(source, lock.get(), lock.size(), outBits, colours, diffuse, mode,
                        callerCount, palette.data(), showErrors, progress);
  }
  if (s != kOk) return report(KOVA_E_REDUCE, showErrors);
  out = std::move(block);
  return kOk;
}

}  // namespace

Status ReduceDibInPlace(GlobalMem& dib, short bits, int dither, TargetPalette palette,
                        short showErrors, int userData, KOVA_PROGRESS progress) {
  GlobalMem out;
  Status s;
  {
    LockedDib source(dib.get());
    s = reduceInto(source.view(), bits, dither, palette, showErrors, userData, progress, out);
  }
  if (s == kOk) dib = std::move(out);
  return s;
}

Status ReduceDibCopy(HGLOBAL source, GlobalMem& result, short bits, int dither, short showErrors,
                     int userData, KOVA_PROGRESS progress) {
  LockedDib src(source);
  return reduceInto(src.view(), bits, dither, {}, showErrors, userData, progress, result);
}

}  // namespace kova

using namespace kova;

extern "C" short KOVA_API ReduceDib(void** dib, short bits, int dither, short paletteCount,
                                    const PALETTEENTRY* palette, short showErrors, int userData,
                                    KOVA_PROGRESS progress) {
  return guarded<short>(KOVA_E_BUFFER_ALLOC, KOVA_E_REDUCE, showErrors, [&]() -> short {
    if (dib == nullptr || *dib == nullptr || (paletteCount > 0 && palette == nullptr))
      return report(KOVA_E_REDUCE, showErrors);
    TargetPalette target;
    if (paletteCount > 0) target = TargetPalette(palette, std::min<std::size_t>(paletteCount, 256));
    GlobalMem out;
    Status s = reduceInto(DibView::ofLocked(*dib), bits, dither, target, showErrors, userData,
                          progress, out);
    if (s != kOk) return s;
    // The caller's block is replaced by the new one, handed over locked.
    GlobalMem old(HandleOfLocked(*dib));
    *dib = GlobalLock(out.release());
    return kOk;
  });
}
