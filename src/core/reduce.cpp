// ReduceDib: a 24-bit DIB to 4 or 8 bits through the median-cut quantizer.
#include "core/convert.h"
#include "kova.h"

namespace kova {

// Until the quantizer exists every reduction fails.
Status ReduceDibInPlace(GlobalMem&, short, int, TargetPalette, short showErrors, int,
                        KOVA_PROGRESS) {
  return report(KOVA_E_REDUCE, showErrors);
}

Status ReduceDibCopy(HGLOBAL, GlobalMem&, short, int, short showErrors, int, KOVA_PROGRESS) {
  return report(KOVA_E_REDUCE, showErrors);
}

}  // namespace kova

extern "C" HGLOBAL KOVA_API ImgReduceColors(HGLOBAL, unsigned, int) { return nullptr; }
