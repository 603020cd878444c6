// DIBs to device-dependent bitmaps and back, at the screen's terms.
#include <windows.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/boundary.h"
#include "core/convert.h"
#include "core/dib.h"

namespace kova {

namespace {

// A logical palette of the given entries; null for none.
HPALETTE makePalette(std::span<const RGBQUAD> colors) {
  // A null result is accepted by PaletteGuard, which then selects nothing, so callers can pass on
  // a picture without a colour table unchecked.
  if (colors.empty() || colors.size() > 256) return nullptr;
  // LOGPALETTE already declares one entry, so the block has room for one more than is filled.
  std::vector<std::uint8_t> block(sizeof(LOGPALETTE) + colors.size() * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(colors.size());
  // The channels go over by name because RGBQUAD stores blue first and PALETTEENTRY red first.
  for (std::size_t i = 0; i < colors.size(); ++i)
    lp->palPalEntry[i] = {colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
  return CreatePalette(lp);
}

// A DIB with a 12-byte core header, rewritten with an info header and a
// table of 4-byte entries, the form the rest of the library reads; empty
// when `dib` is no core-header DIB or its block is too short.
std::vector<std::uint8_t> WidenedCoreDib(const void* dib) {
  // A size of 0, which DibBytesAt gives for no header, ends here before anything is read through
  // the pointer.
  const std::size_t block = DibBytesAt(dib);
  if (block < sizeof(BITMAPCOREHEADER)) return {};
  BITMAPCOREHEADER core;
  std::memcpy(&core, dib, sizeof core);
  if (core.bcSize != sizeof core) return {};
  const unsigned bits = core.bcBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return {};
  // The core header has no colour count, so the table is the full one for the depth: 8 bits give
  // 256 entries, which take 768 bytes here and 1024 in the widened form.
  const std::size_t colors = bits <= 8 ? std::size_t(1) << bits : 0;
  const std::size_t pixels = DibStride(core.bcWidth, bits) * core.bcHeight;
  const std::size_t tableAt = sizeof core, pixelsAt = tableAt + colors * 3;
  if (core.bcWidth == 0 || core.bcHeight == 0 || pixelsAt + pixels > block) return {};
  std::vector<std::uint8_t> out(sizeof(BITMAPINFOHEADER) + colors * 4 + pixels);
  BITMAPINFOHEADER info = MakeDibHeader(core.bcWidth, core.bcHeight, static_cast<int>(bits));
  std::memcpy(out.data(), &info, sizeof info);
  auto* in = static_cast<const std::uint8_t*>(dib);
  // Both entry forms begin with blue, green, red. Three bytes are copied, and the fourth stays
  // zero from the vector's construction.
  for (std::size_t i = 0; i < colors; ++i)
    std::memcpy(out.data() + sizeof info + i * 4, in + tableAt + i * 3, 3);
  // Rows are padded alike under both headers, so the pixels move as one piece; only their offset
  // changes.
  std::memcpy(out.data() + sizeof info + colors * 4, in + pixelsAt, pixels);
  return out;
}

// The match is exact and ignores rgbReserved: 254, 254, 254 counts as neither colour.
bool isBlackOrWhite(const RGBQUAD& c) {
  bool black = c.rgbRed == 0 && c.rgbGreen == 0 && c.rgbBlue == 0;
  bool white = c.rgbRed == 255 && c.rgbGreen == 255 && c.rgbBlue == 255;
  return black || white;
}

}  // namespace

// For a palette, GetObject delivers just its entry count as a WORD. `entries` must have room for
// that many, up to 256; 0 means that nothing usable was read.
short GetPaletteColors(HPALETTE palette, PALETTEENTRY* entries) {
  if (palette == nullptr) return 0;
  WORD count = 0;
  if (GetObjectA(palette, sizeof count, &count) == 0 || count < 1 || count > 256) return 0;
  return GetPaletteEntries(palette, 0, count, entries) != 0 ? static_cast<short>(count) : 0;
}

// Both outputs are cleared first, so an early return leaves no stale handles. `palette` may be
// null when the caller doesn't want one, but `bitmap` is required.
Status CreateDdbFromDib(const void* dib, HBITMAP* bitmap, HPALETTE* palette) {
  if (bitmap != nullptr) *bitmap = nullptr;
  if (palette != nullptr) *palette = nullptr;
  // When filled, this buffer is the memory that `v` looks into, so it has to live as long as the
  // view.
  std::vector<std::uint8_t> widened = WidenedCoreDib(dib);
  DibView v = widened.empty() ? DibView::ofPointer(const_cast<void*>(dib))
                              : DibView(widened.data(), widened.size());
  if (!v || bitmap == nullptr) return kFail;

  // The palette goes to the caller also when no bitmap can be made.
  Palette pal(makePalette(v.colors()));
  // Runs on every return from here on. `store` is declared after `pal`, so it is destroyed first
  // and takes the handle before `pal` could delete it. The guards below are destroyed earlier
  // still, so the palette is no longer selected when it is handed over.
  struct StorePalette {
    Palette& pal;
    HPALETTE* out;
    ~StorePalette() {
      if (out != nullptr) *out = pal.release();
    }
  } store{pal, palette};
  // With no active window the handle is null, and GetDC then gives the whole screen's context.
  WindowDC dc(GetActiveWindow());
  if (!dc) return kFail;
  Bitmap made;
  auto* info = reinterpret_cast<const BITMAPINFO*>(&v.header());
  auto colors = v.colors();
  // Black-and-white pictures, run-length ones too, become monochrome bitmaps.
  if (colors.size() == 2 && isBlackOrWhite(colors[0]) && isBlackOrWhite(colors[1])) {
    // Created without initial bits; the 1:1 StretchDIBits below fills it and also expands
    // run-length data. The branch is chosen by colour count, not by depth.
    made.reset(CreateBitmap(v.width(), v.height(), 1, 1, nullptr));
    MemoryDC mem(dc.get());
    if (made && mem) {
      SelectGuard sel(mem.get(), made.get());
      if (StretchDIBits(mem.get(), 0, 0, v.width(), v.height(), 0, 0, v.width(), v.height(),
                        v.pixels(), info, DIB_RGB_COLORS, SRCCOPY) == 0)
        made.reset();
    } else {
      made.reset();
    }
  } else {
    // The palette has to be realised before the bitmap is made, because CreateDIBitmap matches the
    // colours against what this context offers.
    PaletteGuard sel(dc.get(), pal.get());
    made.reset(CreateDIBitmap(dc.get(), &v.header(), CBM_INIT, v.pixels(), info, DIB_RGB_COLORS));
  }
  if (!made) return kFail;
  *bitmap = made.release();
  return kOk;
}

// Reads the bitmap at a depth GDI can deliver directly, then lets ReduceDibInPlace bring it to
// `targetBits`. `out` is set before that reduction, and failures before that point leave it
// untouched.
Status DdbToDibInto(HBITMAP bitmap, HPALETTE palette, short targetBits, int dither, GlobalMem& out,
                    TargetPalette target, short showErrors, int userData, KOVA_PROGRESS progress) {
  BITMAP bm{};
  if (bitmap == nullptr || GetObjectA(bitmap, sizeof bm, &bm) == 0)
    return report(KOVA_E_DIB_INVALID, showErrors);
  // A 32-bit bitmap with target 8 is read at 24 bits and reduced afterwards. With target 1, GDI
  // itself converts to one bit, so `dither` and `target` play no part.
  int readDepth = bm.bmBitsPixel == targetBits ? bm.bmBitsPixel : targetBits == 1 ? 1 : 24;
  int depth, entries;
  switch (readDepth) {
    case 24:
    case 16:
    case 32:
      depth = 24;
      entries = 0;
      break;
    case 8:
      depth = 8;
      entries = 256;
      break;
    case 4:
    case 0:
      depth = 4;
      entries = 16;
      break;
    default:
      depth = 1;
      entries = 2;
      break;
  }
  GlobalMem dib = AllocDib(bm.bmWidth, bm.bmHeight, depth, entries);
  if (!dib) return report(KOVA_E_DIB_ALLOC, showErrors);
  {
    LockedDib d(dib.get());
    if (!d) return report(KOVA_E_DIB_ALLOC, showErrors);
    BITMAPINFOHEADER& h = d->header();
    h.biSizeImage = static_cast<DWORD>(d->stride() * d->height());
    WindowDC screen(nullptr);
    PaletteGuard sel(screen.get(), palette);
    // GetDIBits needs a bitmap that is not selected into any device context. It writes the colour
    // table behind the header as well as the rows.
    int lines = GetDIBits(screen.get(), bitmap, 0, static_cast<UINT>(bm.bmHeight), d->pixels(),
                          reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS);
    if (lines == 0) return report(KOVA_E_DIB_INVALID, showErrors);
    // GetDIBits may rewrite biClrUsed; the table is always the full one here.
    h.biClrUsed = static_cast<DWORD>(entries);
  }
  out = std::move(dib);
  // Compares the depth asked for, not the one stored: a 32-bit bitmap with target 32 ends here as
  // a 24-bit DIB without any reduction.
  if (readDepth != targetBits)
    return ReduceDibInPlace(out, targetBits, dither, target, showErrors, userData, progress);
  return kOk;
}

// A colour table wins whatever the depth. Without one, just 24-bit pictures get a palette; 16 and
// 32 bits give null, as does a header of another size than BITMAPINFOHEADER.
HPALETTE DibToPalette(HGLOBAL dib) {
  LockedDib d(dib);
  if (!d || d->header().biSize != sizeof(BITMAPINFOHEADER)) return nullptr;
  if (d->colorCount() > 0) return makePalette(d->colors());
  if (d->bits() != 24) return nullptr;
  // A fixed 8 x 8 x 4 colour cube for true-colour pictures.
  std::vector<RGBQUAD> cube(256);
  // The index is split into two bits of red, three of green and three of blue. Entry 100 is 1, 4,
  // 4 and becomes 64, 128, 128; the brightest, 255, is 192, 224, 224.
  for (int i = 0; i < 256; ++i)
    cube[i] = {static_cast<BYTE>(i / 64 * 64), static_cast<BYTE>(i / 8 % 8 * 32),
               static_cast<BYTE>(i % 8 * 32), 0};
  return makePalette(cube);
}

// Makes a display bitmap at the largest scale tried that fits the budget and that GDI can both
// create and fill. Null when no scale works; the caller owns the result.
HBITMAP DibtoDdbFit(HGLOBAL dib, HPALETTE palette, const FitRules& rules) {
  constexpr double kBudget = 8000000.0;  // bytes a display bitmap may take
  LockedDib d(dib);
  if (!d) return nullptr;
  const DibView& v = d.view();
  int colors = v.colorCount();
  // Bytes per pixel go by colour count: two colours take one bit, and counts other than 2, 16 and
  // 256 are reckoned as three bytes.
  double perPixel = colors == 2 ? 0.125 : colors == 16 ? 0.5 : colors == 256 ? 1.0 : 3.0;
  double estimate = std::floor(std::floor(double(v.width()) * v.height() * perPixel) * rules.scale);
  // A 4000 x 3000 true-colour picture at scale 1 needs 36,000,000 bytes, so it starts at 8/36,
  // about 0.22. The factor applies to both sides, giving 888 x 666.
  double scale = estimate > kBudget ? kBudget / estimate : rules.scale;
  auto table = v.colors();
  bool mono = colors == 2 && (!rules.monoNeedsBlackWhite ||
                              (isBlackOrWhite(table[0]) && isBlackOrWhite(table[1])));

  WindowDC dc(GetActiveWindow());
  MemoryDC mem(dc.get());
  if (!dc || !mem) return nullptr;
  // BLACKONWHITE combines dropped rows and columns so that black wins, which keeps thin dark lines
  // when shrinking; COLORONCOLOR simply drops them.
  SetStretchBltMode(mem.get(), colors == 2 ? BLACKONWHITE : COLORONCOLOR);
  PaletteGuard pal(mem.get(), palette);
  auto* info = reinterpret_cast<const BITMAPINFO*>(&v.header());
  // Each failed try takes 0.05 off the scale itself, not 5 percent of what is left. A starting
  // scale of zero or less gives null at once.
  for (; scale > 0; scale -= 0.05) {
    // Whole ints: a side beyond 32767 (a long thin page) stays positive.
    auto h = static_cast<int>(scale * v.height());
    auto w = static_cast<int>(scale * v.width());
    if (w <= 0 || h <= 0) break;
    // Needed because the estimate counts the scale once, not squared. 1000 x 1000 in true colour
    // at scale 2 is estimated at 6,000,000 bytes but takes 12,000,000, so the loop steps down to
    // about 1.6.
    if (double(w) * h * perPixel > kBudget) continue;
    Bitmap bmp;
    if (mono) {
      bmp.reset(CreateBitmap(w, h, 1, 1, nullptr));
      if (rules.monoBlackBackground) {
        SetBkColor(mem.get(), RGB(0, 0, 0));
        SetTextColor(mem.get(), RGB(0, 255, 0));
        SetBkMode(mem.get(), OPAQUE);
      } else {
        SetBkColor(mem.get(), RGB(255, 255, 255));
      }
    } else {
      // Just this copy gets the new size; `info` must go on describing the source rows for
      // StretchDIBits.
      BITMAPINFOHEADER hdr = v.header();
      hdr.biWidth = w;
      hdr.biHeight = h;
      if (rules.sixteenBitsAsTwentyFour && hdr.biBitCount == 16) hdr.biBitCount = 24;
      bmp.reset(CreateDIBitmap(dc.get(), &hdr, 0, nullptr, nullptr, DIB_RGB_COLORS));
    }
    if (!bmp) continue;
    // Declared after `bmp`, so a failed try deselects the bitmap before deleting it; DeleteObject
    // does not delete a bitmap that is still selected.
    SelectGuard sel(mem.get(), bmp.get());
    int lines = StretchDIBits(mem.get(), 0, 0, w, h, 0, 0, v.width(), v.height(), v.pixels(), info,
                              DIB_RGB_COLORS, SRCCOPY);
    bool copied = rules.needAllLines ? lines >= v.height() - 1 : lines != 0;
    // GDI_ERROR is -1 as an int and would pass the test for nonzero lines, hence the separate
    // check.
    if (copied && lines != int(GDI_ERROR)) return bmp.release();
  }
  return nullptr;
}

// Reads the bitmap straight into a DIB of the given depth, with no reduction step. Depth 0 means
// the bitmap's own, and 32 is stored as 24.
HGLOBAL DdbtoDibDepth(HBITMAP bitmap, HPALETTE palette, short depth) {
  BITMAP bm{};
  if (bitmap == nullptr || GetObjectA(bitmap, sizeof bm, &bm) == 0) return nullptr;
  if (palette == nullptr) palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  if (depth == 0) depth = bm.bmBitsPixel;
  if (depth == 32) depth = 24;
  BITMAPINFOHEADER h = MakeDibHeader(bm.bmWidth, bm.bmHeight, depth);
  h.biXPelsPerMeter = h.biYPelsPerMeter = kDefaultResolution;
  h.biClrUsed = static_cast<DWORD>(DibColorCount(&h));
  std::uint64_t stride = DibStride(static_cast<std::uint64_t>(bm.bmWidth), depth);
  // Summed in 64 bits so that the limit below sees the true size. 100 x 50 at 8 bits gives 40 +
  // 1024 + 5000 = 6064 bytes.
  std::uint64_t bytes = 40 + std::uint64_t(h.biClrUsed) * 4 + stride * bm.bmHeight;
  if (bm.bmWidth <= 0 || bm.bmHeight <= 0 || bytes > std::numeric_limits<std::uint32_t>::max() / 2)
    return nullptr;
  GlobalMem dib = GlobalMem::alloc(static_cast<std::size_t>(bytes));
  if (!dib) return nullptr;
  {
    GlobalLockGuard lock(dib.get());
    if (!lock) return nullptr;
    auto* hdr = static_cast<BITMAPINFOHEADER*>(lock.get());
    *hdr = h;
    hdr->biSizeImage = static_cast<DWORD>(stride * bm.bmHeight);
    WindowDC screen(nullptr);
    PaletteGuard sel(screen.get(), palette);
    auto* pixels = static_cast<std::uint8_t*>(lock.get()) + 40 + h.biClrUsed * 4;
    if (GetDIBits(screen.get(), bitmap, 0, static_cast<UINT>(bm.bmHeight), pixels,
                  reinterpret_cast<BITMAPINFO*>(hdr), DIB_RGB_COLORS) == 0)
      return nullptr;
    // The rows were placed behind a table of this many entries, and readers find them through the
    // count, so it must be the same again after GetDIBits.
    hdr->biClrUsed = h.biClrUsed;
  }
  return dib.release();
}

}  // namespace kova

using namespace kova;

extern "C" short KOVA_API DibtoDdb(void* dib, HBITMAP* bitmap, HPALETTE* palette) {
  return guarded<short>(kFail, kFail, 0, [&] { return CreateDdbFromDib(dib, bitmap, palette); });
}

// On return `*dib` is null or a pointer with one lock on a block the caller now owns; GlobalHandle
// leads back to the handle for unlocking and freeing.
extern "C" short KOVA_API DdbtoDib(HBITMAP bitmap, HPALETTE palette, short targetBits, int dither,
                                   void** dib, short paletteCount,
                                   const PALETTEENTRY* paletteEntries, short showErrors,
                                   int userData, KOVA_PROGRESS progress) {
  return guarded<short>(KOVA_E_DIB_ALLOC, KOVA_E_DIB_INVALID, showErrors, [&]() -> short {
    if (dib == nullptr) return report(KOVA_E_DIB_INVALID, showErrors);
    *dib = nullptr;
    // Stays at its default unless the caller gives both a positive count and entries; entries
    // beyond 256 are ignored.
    TargetPalette target;
    if (paletteCount > 0 && paletteEntries != nullptr)
      target = TargetPalette(paletteEntries, std::min<std::size_t>(paletteCount, 256));
    GlobalMem out;
    Status s = DdbToDibInto(bitmap, palette, targetBits, dither, out, target, showErrors, userData,
                            progress);
    // The caller receives a locked pointer, also to the unreduced DIB after a
    // failed reduction.
    if (out) *dib = GlobalLock(out.release());
    return s;
  });
}
