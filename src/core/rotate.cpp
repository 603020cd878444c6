// Rotation by 90 and 180 degrees and mirroring, of DIBs in place and of
// bitmap pairs through a DIB.
#include <windows.h>

#include <algorithm>
#include <utility>

#include "core/boundary.h"
#include "core/convert.h"
#include "core/dib.h"
#include "kova.h"

namespace kova {

namespace {

// Reads and writes single pixels of a packed row: whole bytes for 8 and 24
// bits, one bit or nibble (keeping the rest of its byte) for 1 and 4 bits.
struct PixelAccess {
  int bits;
  std::uint32_t get(const std::uint8_t* row, int x) const {
    switch (bits) {
      case 1: return row[x >> 3] >> (7 - (x & 7)) & 1;
      case 4: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
      case 8: return row[x];
      default:
        return std::uint32_t(row[3 * x]) | std::uint32_t(row[3 * x + 1]) << 8 |
               std::uint32_t(row[3 * x + 2]) << 16;
    }
  }
  void put(std::uint8_t* row, int x, std::uint32_t v) const {
    switch (bits) {
      case 1: {
        std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
        row[x >> 3] = std::uint8_t(v ? row[x >> 3] | mask : row[x >> 3] & ~mask);
        break;
      }
      case 4:
        row[x >> 1] =
            std::uint8_t((x & 1) ? (row[x >> 1] & 0xF0) | v : (row[x >> 1] & 0x0F) | v << 4);
        break;
      case 8: row[x] = std::uint8_t(v); break;
      default:
        row[3 * x] = std::uint8_t(v);
        row[3 * x + 1] = std::uint8_t(v >> 8);
        row[3 * x + 2] = std::uint8_t(v >> 16);
    }
  }
};

// Makes the turned DIB and moves every pixel to where `place` puts it.
// `place(x, y)` takes and returns coordinates counted from the top row.
template <class Place>
HGLOBAL turn(HGLOBAL source, bool swapSides, Place place) {
  LockedDib src(source);
  if (!src || src->compressed()) return nullptr;
  const DibView& s = src.view();
  int bits = s.bits();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return nullptr;
  int w = s.width(), h = s.height();
  int outW = swapSides ? h : w, outH = swapSides ? w : h;
  GlobalMem out(CreateEmptyDib(static_cast<unsigned>(outW), outH, static_cast<short>(bits)));
  {
    LockedDib dst(out.get());
    if (!dst) return nullptr;
    const DibView& d = dst.view();
    auto from = s.colors();
    auto to = d.colors();
    std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
    PixelAccess px{bits};
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* row = s.row(h - 1 - y);
      for (int x = 0; x < w; ++x) {
        auto [tx, ty] = place(x, y, w, h);
        px.put(d.row(outH - 1 - ty), tx, px.get(row, x));
      }
    }
  }
  return out.release();
}

}  // namespace

HGLOBAL RotateDibBits90(HGLOBAL source) {
  return turn(source, true, [](int x, int y, int, int h) { return std::pair{h - 1 - y, x}; });
}

HGLOBAL RotateDibBits180(HGLOBAL source) {
  return turn(source, false, [](int x, int y, int w, int h) {
    return std::pair{w - 1 - x, h - 1 - y};
  });
}

HGLOBAL MirrorDibBits(HGLOBAL source) {
  return turn(source, false, [](int x, int y, int w, int) { return std::pair{w - 1 - x, y}; });
}

namespace {

using Worker = HGLOBAL (*)(HGLOBAL);

// Replaces the caller's DIB by its turned copy; `failure` when none is made.
short turnDibInPlace(HGLOBAL* dib, Worker worker, short failure) {
  if (dib == nullptr) return failure;
  GlobalMem turned(worker(*dib));
  if (!turned) return failure;
  GlobalMem(*dib).reset();
  *dib = turned.release();
  return kOk;
}

// The bitmap forms go through a DIB of `depth` and back to a bitmap pair.
short turnDdb(short depth, HBITMAP* bitmap, HPALETTE* palette, short showErrors, Worker worker,
              short failure) {
  if (bitmap == nullptr || palette == nullptr) return report(failure, showErrors);
  GlobalMem dib;
  Status s = DdbToDibInto(*bitmap, *palette, depth, 1, dib, {}, showErrors, 0, nullptr);
  if (s != kOk) return s;
  GlobalMem turned(worker(dib.get()));
  // A failed turn leaves the caller's bitmap and palette as they were.
  if (!turned) return report(failure, showErrors);
  // The unturned picture goes before the bitmap is made: only one of the
  // two is held beside the bitmaps.
  dib.reset();
  GlobalLockGuard lock(turned.get());
  return CreateDdbFromDib(lock.get(), bitmap, palette);
}

}  // namespace

}  // namespace kova

using namespace kova;

extern "C" {

short KOVA_API RotateDib90(HGLOBAL* dib, short) {
  return guarded<short>(KOVA_E_ROTATE90, KOVA_E_ROTATE90, 0,
                        [&] { return turnDibInPlace(dib, RotateDibBits90, KOVA_E_ROTATE90); });
}

short KOVA_API RotateDib180(HGLOBAL* dib, short) {
  return guarded<short>(KOVA_E_ROTATE180, KOVA_E_ROTATE180, 0,
                        [&] { return turnDibInPlace(dib, RotateDibBits180, KOVA_E_ROTATE180); });
}

short KOVA_API FlipDib(HGLOBAL* dib, short) {
  return guarded<short>(KOVA_E_FLIP, KOVA_E_FLIP, 0,
                        [&] { return turnDibInPlace(dib, MirrorDibBits, KOVA_E_FLIP); });
}

short KOVA_API RotateDdb90(short depth, HBITMAP* bitmap, HPALETTE* palette, short showErrors) {
  return guarded<short>(KOVA_E_ROTATE90, KOVA_E_ROTATE90, showErrors, [&] {
    return turnDdb(depth, bitmap, palette, showErrors, RotateDibBits90, KOVA_E_ROTATE90);
  });
}

short KOVA_API RotateDdb180(short depth, HBITMAP* bitmap, HPALETTE* palette, short showErrors) {
  return guarded<short>(KOVA_E_ROTATE180, KOVA_E_ROTATE180, showErrors, [&] {
    return turnDdb(depth, bitmap, palette, showErrors, RotateDibBits180, KOVA_E_ROTATE180);
  });
}

short KOVA_API FlipDdb(short depth, HBITMAP* bitmap, HPALETTE* palette, short showErrors) {
  return guarded<short>(KOVA_E_FLIP, KOVA_E_FLIP, showErrors, [&] {
    return turnDdb(depth, bitmap, palette, showErrors, MirrorDibBits, KOVA_E_FLIP);
  });
}

}  // extern "C"
