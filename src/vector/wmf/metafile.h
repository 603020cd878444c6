// The owner of a metafile handle, and the player that draws a metafile into
// a bitmap on a black background.
#pragma once

#include <windows.h>

#include <utility>

namespace kova {

class Metafile {
 public:
  Metafile() = default;
  explicit Metafile(HMETAFILE h) : h_(h) {}
  Metafile(Metafile&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  Metafile& operator=(Metafile&& o) noexcept {
    reset(std::exchange(o.h_, nullptr));
    return *this;
  }
  Metafile(const Metafile&) = delete;
  Metafile& operator=(const Metafile&) = delete;
  ~Metafile() { reset(); }
  HMETAFILE get() const { return h_; }
  HMETAFILE release() { return std::exchange(h_, nullptr); }
  explicit operator bool() const { return h_ != nullptr; }
  void reset(HMETAFILE h = nullptr) {
    if (h_ != nullptr) DeleteMetaFile(h_);
    h_ = h;
  }

 private:
  HMETAFILE h_ = nullptr;
};

// Device area a metafile is played onto.
constexpr int kPlayWidth = 800;
constexpr int kPlayHeight = 600;

// Plays `metafile` into `bitmap` (selected into a memory DC with `palette`,
// when given, as background palette): window extent `extentX` x `extentY`
// mapped onto 800 x 600 device pixels, over a black rectangle of the
// extent, with the black pen and brush of that rectangle still selected.
// False when there is no DC to draw with.
bool PlayIntoBitmap(HMETAFILE metafile, HBITMAP bitmap, HPALETTE palette, int extentX, int extentY);

}  // namespace kova
