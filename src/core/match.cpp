// Depth matching on the read and write roads.
#include <windows.h>

#include "core/convert.h"
#include "core/dib.h"
#include "kova.h"

namespace kova {

namespace {

using Conversion = HGLOBAL(KOVA_API*)(HGLOBAL);

// Replaces `dib` by `convert` of it; 20086 when the conversion yields nothing.
Status replaceWith(GlobalMem& dib, Conversion convert, short showErrors) {
  // The old picture is given up only once the new one exists, so a failed conversion leaves `dib`
  // as it was.
  GlobalMem made(convert(dib.get()));
  if (!made) return report(KOVA_E_DIB_ALLOC, showErrors);
  dib = std::move(made);
  return kOk;
}

// Which direct conversion brings `from` bits to `to`; null when none does.
Conversion directConversion(int from, int to) {
  // The key is the source depth times 100 plus the target: 8 to 24 bits gives 824. Pairs such as
  // 24 to 8 or 8 to 4 are absent because they need a palette reduction.
  switch (from * 100 + to) {
    case 104: return DIB1to4;
    case 108: return DIB1To8;
    case 124: return DIB1To24;
    case 401: return DIB4To1;
    case 408: return DIB4To8;
    case 424: return DIB4To24;
    case 801: return DIB8To1;
    case 824: return DIB8To24;
    case 2401: return DIB24To1;
    default: return nullptr;
  }
}

}  // namespace

Status MatchDibDepth(GlobalMem& dib, short decodedDepth, short targetBits, short dither,
                     TargetPalette palette, short showErrors, Progress& progress) {
  {
    // Compressed pixels, whatever their coding, stay as they are, and a
    // picture without pixels has none to convert.
    GlobalLockGuard lock(dib.get());
    // A block that can't be locked or is shorter than a header falls through to the `LockedDib`
    // test, which reports it. Both locks end with this scope, before the handle can be replaced
    // below.
    if (lock && lock.size() >= sizeof(BITMAPINFOHEADER)) {
      const auto* h = static_cast<const BITMAPINFOHEADER*>(lock.get());
      if (h->biCompression != BI_RGB || h->biWidth == 0 || h->biHeight == 0) return kOk;
    }
    LockedDib d(dib.get());
    if (!d) return report(KOVA_E_DIB_INVALID, showErrors);
  }
  // Going to 24 bits first lets the tests below treat the picture as true colour: 32 to 24 ends at
  // the equality test, 32 to 8 goes on to the reduction.
  if (decodedDepth == 32) {
    if (Status s = replaceWith(dib, DIB32To24, showErrors); s != kOk) return s;
    decodedDepth = 24;
  }
  if (targetBits == decodedDepth) return kOk;
  bool reducible = (decodedDepth == 24 && (targetBits == 4 || targetBits == 8)) ||
                   (decodedDepth == 8 && targetBits == 4);
  if (reducible) {
    if (decodedDepth == 8)
      if (Status s = replaceWith(dib, DIB8To24, showErrors); s != kOk) return s;
    return ReduceDibInPlace(dib, targetBits, dither, palette, showErrors, progress.userData,
                            progress.callback);
  }
  Conversion convert = directConversion(decodedDepth, targetBits);
  // A pair without a conversion, such as 16 to 8, counts as success and leaves `dib` at its old
  // depth; `MatchWriteDepth` reports an error instead.
  return convert ? replaceWith(dib, convert, showErrors) : kOk;
}

Status MatchWriteDepth(HGLOBAL source, GlobalMem& result, short sourceDepth, short targetBits,
                       short dither, short showErrors, int userData, KOVA_PROGRESS progress) {
  // `result` is not touched here, so the caller must go on using `source`.
  if (targetBits == sourceDepth) return kOk;
  // 16- and 32-bit pictures are colour: they go through 24 bits.
  if (sourceDepth == 16 || sourceDepth == 32) {
    GlobalMem wide((sourceDepth == 16 ? DIB16To24 : DIB32To24)(source));
    if (!wide) return report(KOVA_E_DIB_ALLOC, showErrors);
    // The recursive call would return at its equality test without setting `result`, and the
    // widened picture would be lost with `wide`.
    if (targetBits == 24) {
      result = std::move(wide);
      return kOk;
    }
    return MatchWriteDepth(wide.get(), result, 24, targetBits, dither, showErrors, userData,
                           progress);
  }
  auto made = [&](HGLOBAL h) {
    result.reset(h);
    return h ? kOk : report(KOVA_E_DIB_ALLOC, showErrors);
  };
  // Widen to 24 bits, then reduce to the system palette.
  auto viaSystemPalette = [&](Conversion widen) {
    GlobalMem wide(widen(source));
    if (!wide) return report(KOVA_E_DIB_ALLOC, showErrors);
    Status s = ReduceDibInPlace(wide, 0, dither, {}, showErrors, userData, progress);
    // `result` changes only on success; `source` is only read, since the reduction works on the
    // widened copy.
    if (s == kOk) result = std::move(wide);
    return s;
  };
  // A target of 0 asks for the system palette, so 8 bits to that target gives 800.
  switch (sourceDepth * 100 + targetBits) {
    case 100: return made(DIB1to4(source));
    case 400: return viaSystemPalette(DIB4To24);
    case 800: return viaSystemPalette(DIB8To24);
    case 804: return made(ImgReduceColors(source, 16, 4));
    case 2400:
    case 2404:
    case 2408:
      return ReduceDibCopy(source, result, targetBits, dither, showErrors, userData, progress);
    default: {
      Conversion convert = directConversion(sourceDepth, targetBits);
      if (convert == nullptr) return report(KOVA_E_DIB_INVALID, showErrors);
      return made(convert(source));
    }
  }
}

}  // namespace kova
