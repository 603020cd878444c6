// Shared annotation bitmaps and pattern brushes, made on first use.
#include "annotation/resources.h"

#include <array>

#include "core/handles.h"
#include "core/module.h"

namespace kova::anno {

namespace {

HBRUSH PatternBrush(int bitmapId) {
  // The brush keeps its own copy of the pattern.
  Bitmap bitmap(LoadBitmapA(ModuleInstance, MAKEINTRESOURCEA(bitmapId)));
  return bitmap ? CreatePatternBrush(bitmap.get()) : nullptr;
}

}  // namespace

HBRUSH DitherBrush(int level) {
  static std::array<HBRUSH, kDitherLevels> brushes = [] {
    std::array<HBRUSH, kDitherLevels> b{};
    for (int i = 0; i < kDitherLevels; ++i) b[static_cast<std::size_t>(i)] = PatternBrush(i + 1);
    return b;
  }();
  if (level < 1) level = 1;
  if (level > kDitherLevels) level = kDitherLevels;
  return brushes[static_cast<std::size_t>(level - 1)];
}

HBRUSH ShadowBrush() {
  static HBRUSH brush = PatternBrush(kShadowBitmap);
  return brush;
}

HBITMAP IconBitmap(int id) {
  static HBITMAP note = LoadBitmapA(ModuleInstance, MAKEINTRESOURCEA(kNoteIcon));
  static HBITMAP label = LoadBitmapA(ModuleInstance, MAKEINTRESOURCEA(kLabelIcon));
  return id == kNoteIcon ? note : label;
}

}  // namespace kova::anno
