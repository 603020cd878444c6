// Depth steps of the TIFF codec over the library's depth conversions.
#include "tiff/depth.h"

#include <cstring>

#include "core/dib.h"
#include "kova.h"

namespace kova::tiff {

// Brings DIBs to the depth a read or a write needs. Dib16To8Gray computes grey itself, pixel by
// pixel, into a DIB it allocates; the other two functions pick a library conversion from the depth
// the DIB has and the one wanted. TiffConvertDepth puts the outcome in its caller's holder, while
// WriteDepth hands it over in `result`, by way of 24 bits when the source has 16 or 32.
HGLOBAL Dib16To8Gray(HGLOBAL dib, int target) {
  LockedDib src(dib);
  if (!src || src->compressed() || src->topDown()) return nullptr;
  const DibView& s = src.view();
  if (s.bits() != 16 && s.bits() != 24) return nullptr;
  if (target != 8 && target != 16 && target != 24 && target != kSixteenBitSamples) return nullptr;
  // A 24-bit source has no 16-bit samples to keep, so 1616 gives it the 5-bit greys of target 16.
  if (target == kSixteenBitSamples && s.bits() != 16) target = 16;
  int bits = target == kSixteenBitSamples ? 16 : target;
  GlobalMem out = AllocDib(s.width(), s.height(), bits, bits == 8 ? 256 : 0);
  if (!out) return nullptr;
  LockedDib dst(out.get());
  if (!dst) return nullptr;
  const DibView& d = dst.view();
  BITMAPINFOHEADER& h = d.header();
  h.biXPelsPerMeter = s.header().biXPelsPerMeter;
  h.biYPelsPerMeter = s.header().biYPelsPerMeter;
  h.biSizeImage = 0;
  if (bits == 8)
    for (int i = 0; i < 256; ++i) d.colors()[i] = {BYTE(i), BYTE(i), BYTE(i), BYTE(i)};
  for (int y = 0; y < s.height(); ++y) {
    const std::uint8_t* in = s.storedRow(y);
    std::uint8_t* o = d.storedRow(y);
    if (target == kSixteenBitSamples) {
      std::memcpy(o, in, std::size_t(s.width()) * 2);
      continue;
    }
    for (int x = 0; x < s.width(); ++x) {
      unsigned g;
      if (s.bits() == 16) {
        unsigned v = in[2 * x] | in[2 * x + 1] << 8;  // a grey sample, 0 to 65,535
        // Rounded down: 65,535 gives 255 and 32,768 gives 127.
        g = v * 255u / 65535u;
      } else {
        const std::uint8_t* p = in + 3 * x;
        // The bytes lie blue, green, red and the weights add up to 100, so white stays 255; pure
        // green gives 255 * 59 / 100 = 150.
        g = (p[0] * 11u + p[1] * 59u + p[2] * 30u) / 100u;
      }
      if (bits == 8) {
        o[x] = static_cast<std::uint8_t>(g);
      } else if (bits == 16) {
        // 1057 is 1 + 32 + 1024, which repeats the five bits at bits 0, 5 and 10: a grey of 255
        // gives 31 * 1057 = 0x7FFF.
        unsigned word = (g / 8) * 1057u;  // the 5-bit grey in all three fields
        o[2 * x] = static_cast<std::uint8_t>(word);
        o[2 * x + 1] = static_cast<std::uint8_t>(word >> 8);
      } else {
        o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = static_cast<std::uint8_t>(g);
      }
    }
  }
  return out.release();
}

namespace {

int colourCountFor(int bits) { return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0; }

// A null `made` leaves `dib` holding the picture it had.
DepthResult replace(GlobalMem& dib, HGLOBAL made) {
  if (made == nullptr) return DepthResult::kFailed;
  dib.reset(made);
  return DepthResult::kConverted;
}

}  // namespace

DepthResult TiffConvertDepth(GlobalMem& dib, int bits, bool grey) {
  if (!dib) return DepthResult::kFailed;
  if (bits == kSixteenBitSamples) bits = 16;
  int from = DibBitCount(dib.get());
  // Grey is settled before `bits` is compared, so the depth asked for plays no part in it.
  if (grey) {
    // A 1-bit picture is grey already.
    if (from == 1) return DepthResult::kUnchanged;
    return replace(dib, ColorToGrayscale(dib.get()));
  }
  if (from == bits) return DepthResult::kUnchanged;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return DepthResult::kUnchanged;
  if (bits > from) return replace(dib, ImgIncreaseColors(dib.get(), bits));
  return replace(dib, ImgReduceColors(dib.get(), static_cast<unsigned>(colourCountFor(bits)), 1));
}

DepthResult WriteDepth(HGLOBAL dib, int bits, GlobalMem& result) {
  int from = DibBitCount(dib);
  if (from == 16 || from == 32) {
    result.reset(from == 16 ? DIB16To24(dib) : DIB32To24(dib));
    if (!result) return DepthResult::kFailed;
    // The grey is made from the 24-bit DIB just stored; when that fails, the 24-bit DIB stays and
    // still counts as converted.
    if (from == 16 && bits == 8) {
      // 16-bit pictures become grey at 8 bits.
      if (HGLOBAL grey = Dib16To8Gray(result.get(), 8)) result.reset(grey);
      return DepthResult::kConverted;
    }
    from = 24;
  }
  if (bits == from || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
    return result ? DepthResult::kConverted : DepthResult::kUnchanged;
  HGLOBAL source = result ? result.get() : dib;
  HGLOBAL made = nullptr;
  if (bits == 1) {
    made = from == 4 ? DIB4To1(source) : from == 8 ? DIB8To1(source) : DIB24To1(source);
  } else if (bits > from) {
    made = ImgIncreaseColors(source, bits);
  } else {
    made = ImgReduceColors(source, static_cast<unsigned>(colourCountFor(bits)), 1);
  }
  // A conversion that gives nothing leaves the picture at the depth it had.
  if (made == nullptr) return result ? DepthResult::kConverted : DepthResult::kFailed;
  // `source` may be the very DIB that `result` holds, so it is replaced only after the conversion
  // has read it.
  result.reset(made);
  return DepthResult::kConverted;
}

}  // namespace kova::tiff
