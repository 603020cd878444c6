// Packed DIB layout: colour counts, the checked view, the makers, and the
// exports CopyDIB and CropDIB.
#include "core/dib.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/boundary.h"

namespace kova {

namespace {

bool isInfoHeader(std::uint32_t size) { return size >= sizeof(BITMAPINFOHEADER); }

}  // namespace

// The general rule: biClrUsed, else the full table up to 8 bits, else none.
int DibColorCount(const BITMAPINFOHEADER* h) {
  if (h == nullptr) return 0;
  if (h->biClrUsed != 0) return static_cast<int>(h->biClrUsed);
  return h->biBitCount <= 8 ? 1 << h->biBitCount : 0;
}

DibView::DibView(void* base, std::size_t blockBytes) {
  if (base == nullptr || blockBytes < sizeof(BITMAPINFOHEADER)) return;
  auto* h = static_cast<BITMAPINFOHEADER*>(base);
  // Only info headers (40 bytes and the longer forms that extend them) are
  // viewed; a 12-byte core header has other field positions.
  if (!isInfoHeader(h->biSize) || h->biSize > blockBytes) return;
  int bits = h->biBitCount;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return;
  if (h->biWidth <= 0 || h->biHeight == 0 || h->biHeight == std::numeric_limits<LONG>::min())
    return;
  std::uint64_t colors = h->biClrUsed != 0 ? h->biClrUsed : (bits <= 8 ? 1u << bits : 0u);
  if (bits <= 8 && colors > 256) return;
  // Bit-field masks follow a 40-byte header; the longer headers hold them.
  std::uint64_t masks = h->biCompression == BI_BITFIELDS && h->biSize == 40 ? 12 : 0;
  std::uint64_t offset = h->biSize + masks + colors * 4;
  std::uint64_t height = h->biHeight < 0 ? -static_cast<std::int64_t>(h->biHeight) : h->biHeight;
  std::uint64_t stride = DibStride(static_cast<std::uint64_t>(h->biWidth), bits);
  std::uint64_t need = offset;
  if (h->biCompression == BI_RGB || h->biCompression == BI_BITFIELDS) need += stride * height;
  if (need > blockBytes) return;

  header_ = h;
  auto* bytes = static_cast<std::uint8_t*>(base);
  table_ = reinterpret_cast<RGBQUAD*>(bytes + h->biSize + masks);
  pixels_ = bytes + offset;
  blockBytes_ = blockBytes;
  pixelOffset_ = static_cast<std::size_t>(offset);
  stride_ = static_cast<std::size_t>(stride);
  width_ = h->biWidth;
  height_ = static_cast<int>(height);
  bits_ = bits;
  colorCount_ = static_cast<int>(colors);
  topDown_ = h->biHeight < 0;
}

DibView DibView::ofLocked(void* base) {
  HGLOBAL h = HandleOfLocked(base);
  if (h == nullptr) return {};
  return DibView(base, GlobalSize(h));
}

DibView DibView::ofPointer(void* base) { return DibView(base, DibBytesAt(base)); }

std::size_t DibBytesAt(const void* dib) {
  if (dib == nullptr) return 0;
  if (HGLOBAL h = HandleOfLocked(dib)) return GlobalSize(h);
  // Not the start of a global block: the header is trusted.
  const auto* h = static_cast<const BITMAPINFOHEADER*>(dib);
  std::uint64_t bytes = 0;
  if (h->biSize == sizeof(BITMAPCOREHEADER)) {
    const auto* core = static_cast<const BITMAPCOREHEADER*>(dib);
    std::uint64_t colors = core->bcBitCount <= 8 ? 1u << core->bcBitCount : 0;
    bytes = sizeof *core + colors * 3 + DibStride(core->bcWidth, core->bcBitCount) * core->bcHeight;
  } else if (isInfoHeader(h->biSize) && h->biWidth > 0 &&
             h->biHeight != std::numeric_limits<LONG>::min()) {
    int bits = h->biBitCount;
    std::uint64_t colors = h->biClrUsed != 0 ? h->biClrUsed : bits <= 8 ? 1u << (bits & 15) : 0;
    std::uint64_t masks = h->biCompression == BI_BITFIELDS && h->biSize == 40 ? 12 : 0;
    std::uint64_t height = h->biHeight < 0 ? -std::int64_t(h->biHeight) : h->biHeight;
    bool rows = h->biCompression == BI_RGB || h->biCompression == BI_BITFIELDS;
    bytes = h->biSize + masks + colors * 4 +
            (rows ? DibStride(std::uint64_t(h->biWidth), bits) * height : h->biSizeImage);
  }
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(bytes, std::numeric_limits<std::size_t>::max()));
}

BITMAPINFOHEADER MakeDibHeader(int width, int height, int bits) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  return h;
}

GlobalMem AllocDib(int width, int height, int bits, int colours) {
  if (width <= 0 || height <= 0 || colours < 0 || colours > 256) return {};
  std::uint64_t bytes = sizeof(BITMAPINFOHEADER) + std::uint64_t(colours) * 4 +
                        DibStride(static_cast<std::uint64_t>(width), bits) * height;
  if (bytes > std::numeric_limits<std::uint32_t>::max() / 2) return {};
  GlobalMem mem = GlobalMem::alloc(static_cast<std::size_t>(bytes));
  if (!mem) return {};
  GlobalLockGuard lock(mem.get());
  if (!lock) return {};
  auto* h = static_cast<BITMAPINFOHEADER*>(lock.get());
  *h = MakeDibHeader(width, height, bits);
  h->biClrUsed = static_cast<DWORD>(colours);
  return mem;
}

GlobalMem AllocPixellessDib(int width, int height, int bits, std::span<const RGBQUAD> table) {
  GlobalMem mem = GlobalMem::alloc(sizeof(BITMAPINFOHEADER) + table.size() * sizeof(RGBQUAD));
  GlobalLockGuard lock(mem.get());
  if (!lock) return {};
  auto* h = static_cast<BITMAPINFOHEADER*>(lock.get());
  *h = MakeDibHeader(width, height, bits);
  h->biClrUsed = static_cast<DWORD>(table.size());
  std::copy(table.begin(), table.end(), reinterpret_cast<RGBQUAD*>(h + 1));
  return mem;
}

HGLOBAL CreateEmptyDib(unsigned width, int height, short bits) {
  int depth = bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : bits <= 24 ? 24 : 4;
  int colours = depth == 24 ? 0 : 1 << depth;
  std::uint64_t rows = height < 0 ? -std::int64_t(height) : height;
  std::uint64_t bytes = 40 + std::uint64_t(colours) * 4 + DibStride(width, depth) * rows;
  if (bytes > std::numeric_limits<std::uint32_t>::max() / 2) return nullptr;
  GlobalMem mem = GlobalMem::alloc(static_cast<std::size_t>(bytes));
  if (!mem) return nullptr;
  {
    GlobalLockGuard lock(mem.get());
    if (!lock) return nullptr;
    *static_cast<BITMAPINFOHEADER*>(lock.get()) =
        MakeDibHeader(static_cast<int>(width), height, depth);
  }
  return mem.release();
}

HGLOBAL NewPaletteDib(int colours, int width, int height) {
  int depth = colours <= 16 ? 4 : colours <= 256 ? 8 : 24;
  int entries = depth == 24 ? 0 : 1 << depth;
  if (width < 0 || height < 0) return nullptr;
  std::uint64_t bytes = std::uint64_t(entries) * 4 +
                        DibStride(static_cast<std::uint64_t>(width), depth) * height + 72;
  if (bytes > std::numeric_limits<std::uint32_t>::max() / 2) return nullptr;
  GlobalMem mem = GlobalMem::alloc(static_cast<std::size_t>(bytes));
  if (!mem) return nullptr;
  {
    GlobalLockGuard lock(mem.get());
    if (lock) *static_cast<BITMAPINFOHEADER*>(lock.get()) = MakeDibHeader(width, height, depth);
  }
  return mem.release();
}

short DibBitCount(HGLOBAL dib) {
  if (dib == nullptr) return 0;
  GlobalLockGuard lock(dib);
  if (!lock || lock.size() < sizeof(BITMAPINFOHEADER)) return 0;
  return static_cast<short>(static_cast<BITMAPINFOHEADER*>(lock.get())->biBitCount);
}

void DibDecodedHook(HGLOBAL) {}

namespace {

// Copies `width` pixels starting at pixel `x` of a packed row of `bits`.
void copyRowPart(const std::uint8_t* src, std::uint8_t* dst, unsigned x, unsigned width, int bits) {
  switch (bits) {
    case 1: {
      unsigned shift = x % 8;
      const std::uint8_t* s = src + x / 8;
      unsigned bytes = (width + 7) / 8;
      if (shift == 0) {
        std::memcpy(dst, s, bytes);
      } else {
        // The last output byte may take bits from beyond the crop width;
        // those come from the source row and are cleared below.
        unsigned srcBytes = (x + width + 7) / 8 - x / 8;
        for (unsigned i = 0; i < bytes; ++i) {
          unsigned hi = s[i];
          unsigned lo = i + 1 < srcBytes ? s[i + 1] : 0;
          dst[i] = static_cast<std::uint8_t>(((hi << 8 | lo) << shift) >> 8);
        }
      }
      if (width % 8 != 0) dst[bytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width % 8));
      break;
    }
    case 4: {
      const std::uint8_t* s = src + x / 2;
      unsigned bytes = (width + 1) / 2;
      if (x % 2 == 0) {
        std::memcpy(dst, s, bytes);
      } else {
        for (unsigned i = 0; i < bytes; ++i) {
          unsigned next = 2 * i + 1 < width ? s[i + 1] >> 4 : 0;
          dst[i] = static_cast<std::uint8_t>((s[i] & 0x0F) << 4 | next);
        }
      }
      if (width % 2 != 0) dst[bytes - 1] &= 0xF0;
      break;
    }
    default: std::memcpy(dst, src + std::size_t(x) * (bits / 8), std::size_t(width) * (bits / 8));
  }
}

}  // namespace

}  // namespace kova

using namespace kova;

extern "C" HGLOBAL KOVA_API CopyDIB(HGLOBAL dib) {
  return guardedHandle([&]() -> HGLOBAL {
    if (dib == nullptr) return nullptr;
    GlobalLockGuard src(dib);
    if (!src) return nullptr;
    std::size_t bytes = src.size();
    GlobalMem copy = GlobalMem::alloc(bytes);
    if (!copy) return nullptr;
    GlobalLockGuard dst(copy.get());
    if (!dst) return nullptr;
    std::memcpy(dst.get(), src.get(), bytes);
    return copy.release();
  });
}

extern "C" HGLOBAL KOVA_API CropDIB(HGLOBAL dib, unsigned x, unsigned y, unsigned width,
                                    unsigned height) {
  return guardedHandle([&]() -> HGLOBAL {
    LockedDib src(dib);
    if (!src || src->header().biSize != sizeof(BITMAPINFOHEADER) || src->compressed())
      return nullptr;
    const DibView& s = src.view();
    // The rectangle must be non-empty and lie inside the source.
    if (width == 0 || height == 0 || x >= unsigned(s.width()) || y >= unsigned(s.height()) ||
        width > unsigned(s.width()) - x || height > unsigned(s.height()) - y)
      return nullptr;
    int colours = DibColorCount(&s.header());
    GlobalMem out = AllocDib(int(width), int(height), s.bits(), s.bits() <= 8 ? colours : 0);
    if (!out) return nullptr;
    LockedDib dst(out.get());
    if (!dst) return nullptr;
    const DibView& d = dst.view();
    BITMAPINFOHEADER& h = d.header();
    h.biSizeImage = static_cast<DWORD>(d.stride() * height);
    h.biXPelsPerMeter = h.biYPelsPerMeter = kDefaultResolution;
    auto srcColors = s.colors();
    std::copy(srcColors.begin(), srcColors.begin() + d.colorCount(), d.colors().begin());
    for (unsigned r = 0; r < height; ++r)
      copyRowPart(s.row(int(y + r)), d.row(int(r)), x, width, s.bits());
    return out.release();
  });
}
