// Builds packed DIBs for tests, and reads their pixels back.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kova::test {

// An owned global block, freed at scope exit.
class Dib {
 public:
  Dib() = default;
  explicit Dib(HGLOBAL h) : h_(h) {}
  Dib(Dib&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Dib& operator=(Dib&& o) noexcept {
    if (this != &o) {
      reset(o.h_);
      o.h_ = nullptr;
    }
    return *this;
  }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  ~Dib() { reset(); }
  void reset(HGLOBAL h = nullptr) {
    if (h_ != nullptr) GlobalFree(h_);
    h_ = h;
  }
  HGLOBAL get() const { return h_; }
  HGLOBAL* out() {
    reset();
    return &h_;
  }
  HGLOBAL release() {
    HGLOBAL h = h_;
    h_ = nullptr;
    return h;
  }
  explicit operator bool() const { return h_ != nullptr; }

  // Header fields and pixels, read through a short lock.
  BITMAPINFOHEADER header() const;
  std::vector<RGBQUAD> colors() const;
  // Pixel (x, y), y counted from the bottom row as stored: the palette index
  // for 1, 4 and 8 bits, 0xRRGGBB for 24 and 32 bits, the word for 16 bits.
  std::uint32_t pixel(int x, int y) const;
  // The colour of pixel (x, y) as 0xRRGGBB, through the table for palette DIBs.
  std::uint32_t rgb(int x, int y) const;
  std::size_t size() const { return h_ ? GlobalSize(h_) : 0; }

 private:
  HGLOBAL h_ = nullptr;
};

// A new uncompressed bottom-up DIB with a 40-byte header; `colors` entries
// (as 0xRRGGBB) fill the table and set biClrUsed when `setClrUsed`.
Dib MakeDib(int width, int height, int bits, std::initializer_list<std::uint32_t> colors = {},
            bool setClrUsed = false);
void SetPixel(const Dib& dib, int x, int y, std::uint32_t value);

// The common test pictures.
Dib GradientDib24(int width, int height);          // r = x*k, g = y*k, b = (x+y)*k
Dib CheckerDib1(int width, int height);            // black and white, (x + y) odd is white
Dib IndexDib8(int width, int height, int colors);  // index (x + y) % colors, grey-ish table

}  // namespace kova::test
