/*
 * Builds packed DIBs in movable global memory and reads or writes their pixels one at a time.
 * MakeDib lays out header, colour table and zeroed rows in one block; the picture makers then fill
 * it through SetPixel. Reading and writing share the row addressing in Locked, while pixel() and
 * SetPixel each hold their own copy of the bit layout for a depth and must change together.
 * Coordinates are not checked, so callers keep x and y inside the picture.
 */
#include "support/dib_builder.h"

#include <cstring>

namespace kova::test {

namespace {

// Keeps the block locked for one scope. Pointers taken from p, header() or row() must not outlive
// it.
struct Locked {
  explicit Locked(HGLOBAL h) : h(h), p(static_cast<std::uint8_t*>(GlobalLock(h))) {}
  ~Locked() { GlobalUnlock(h); }
  HGLOBAL h;
  std::uint8_t* p;
  BITMAPINFOHEADER* header() const { return reinterpret_cast<BITMAPINFOHEADER*>(p); }
  int tableEntries() const {
    auto* hd = header();
    // A nonzero biClrUsed wins at any depth; otherwise 4 bits gives 16 entries and 24 bits gives
    // none.
    if (hd->biClrUsed != 0) return static_cast<int>(hd->biClrUsed);
    return hd->biBitCount <= 8 ? 1 << hd->biBitCount : 0;
  }
  std::uint8_t* row(int y) const {
    auto* hd = header();
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4
    // = 16 bytes.
    std::size_t stride = (std::size_t(hd->biWidth) * hd->biBitCount + 31) / 32 * 4;
    return p + hd->biSize + tableEntries() * 4 + stride * y;
  }
};

}  // namespace

BITMAPINFOHEADER Dib::header() const {
  Locked l(h_);
  return *l.header();
}

std::vector<RGBQUAD> Dib::colors() const {
  Locked l(h_);
  auto* t = reinterpret_cast<RGBQUAD*>(l.p + l.header()->biSize);
  return {t, t + l.tableEntries()};
}

std::uint32_t Dib::pixel(int x, int y) const {
  Locked l(h_);
  const std::uint8_t* r = l.row(y);
  switch (l.header()->biBitCount) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
    case 1: return r[x / 8] >> (7 - x % 8) & 1;
    case 4: return x % 2 ? r[x / 2] & 15 : r[x / 2] >> 4;
    case 8: return r[x];
    case 16: return r[2 * x] | r[2 * x + 1] << 8;
    case 24: return std::uint32_t(r[3 * x + 2]) << 16 | r[3 * x + 1] << 8 | r[3 * x];
    case 32: return std::uint32_t(r[4 * x + 2]) << 16 | r[4 * x + 1] << 8 | r[4 * x];
    default: return 0;
  }
}

std::uint32_t Dib::rgb(int x, int y) const {
  auto h = header();
  std::uint32_t v = pixel(x, y);
  if (h.biBitCount > 8) return v;
  auto table = colors();
  // A table shortened by biClrUsed can be smaller than the index range; an index past its end
  // reads as black.
  if (v >= table.size()) return 0;
  const RGBQUAD& c = table[v];
  return std::uint32_t(c.rgbRed) << 16 | c.rgbGreen << 8 | c.rgbBlue;
}

Dib MakeDib(int width, int height, int bits, std::initializer_list<std::uint32_t> colors,
            bool setClrUsed) {
  // Must agree with Locked::tableEntries(), or row() would look for the pixels at another offset
  // than the one allocated for.
  int entries = setClrUsed ? int(colors.size()) : (bits <= 8 ? 1 << bits : 0);
  std::size_t stride = (std::size_t(width) * bits + 31) / 32 * 4;
  std::size_t bytes = 40 + entries * 4 + stride * height;
  // Zeroed memory leaves biCompression at BI_RGB and every pixel at 0.
  Dib dib(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes));
  Locked l(dib.get());
  BITMAPINFOHEADER* h = l.header();
  h->biSize = 40;
  h->biWidth = width;
  h->biHeight = height;
  h->biPlanes = 1;
  h->biBitCount = static_cast<WORD>(bits);
  h->biSizeImage = static_cast<DWORD>(stride * height);
  if (setClrUsed) h->biClrUsed = static_cast<DWORD>(colors.size());
  auto* t = reinterpret_cast<RGBQUAD*>(l.p + 40);
  int i = 0;
  for (std::uint32_t c : colors) {
    if (i >= entries) break;
    t[i++] = {BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0};
  }
  return dib;
}

void SetPixel(const Dib& dib, int x, int y, std::uint32_t v) {
  Locked l(dib.get());
  std::uint8_t* r = l.row(y);
  switch (l.header()->biBitCount) {
    // Only the pixel's own bit changes, since the byte holds seven neighbours: x = 10 clears mask
    // 0x20, then sets bit 5 from v.
    case 1: r[x / 8] = std::uint8_t((r[x / 8] & ~(0x80 >> x % 8)) | (v & 1) << (7 - x % 8)); break;
    case 4:
      r[x / 2] = std::uint8_t(x % 2 ? (r[x / 2] & 0xF0) | (v & 15) : (r[x / 2] & 15) | v << 4);
      break;
    case 8: r[x] = std::uint8_t(v); break;
    case 16:
      r[2 * x] = BYTE(v);
      r[2 * x + 1] = BYTE(v >> 8);
      break;
    case 24:
      r[3 * x] = BYTE(v);
      r[3 * x + 1] = BYTE(v >> 8);
      r[3 * x + 2] = BYTE(v >> 16);
      break;
    case 32:
      r[4 * x] = BYTE(v);
      r[4 * x + 1] = BYTE(v >> 8);
      r[4 * x + 2] = BYTE(v >> 16);
      break;
  }
}

Dib GradientDib24(int width, int height) {
  Dib d = MakeDib(width, height, 24);
  // Each ramp ends at exactly 255: width 5 gives reds 0, 63, 127, 191, 255. A single column or row
  // divides by 1 instead of 0.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      SetPixel(d, x, y,
               std::uint32_t((x * 255 / (width > 1 ? width - 1 : 1)) << 16 |
                             (y * 255 / (height > 1 ? height - 1 : 1)) << 8 | ((x + y) * 7 & 255)));
  return d;
}

Dib CheckerDib1(int width, int height) {
  Dib d = MakeDib(width, height, 1, {0x000000, 0xFFFFFF});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixel(d, x, y, (x + y) & 1);
  return d;
}

Dib IndexDib8(int width, int height, int colors) {
  Dib d = MakeDib(width, height, 8);
  {
    Locked l(d.get());
    auto* t = reinterpret_cast<RGBQUAD*>(l.p + 40);
    // Red wraps at 256 (entry 100 is red 44, green 155, blue 100), but blue equals the index, so
    // all entries stay distinct.
    for (int i = 0; i < 256; ++i) t[i] = {BYTE(i * 3), BYTE(255 - i), BYTE(i), 0};
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixel(d, x, y, std::uint32_t((x + y) % colors));
  return d;
}

}  // namespace kova::test
