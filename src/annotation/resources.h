// The annotation bitmaps from the library's resources. Pattern brushes and
// icons are made once per process and shared by every object, so that a set
// of a thousand highlights or notes costs no handle of its own.
#pragma once

#include <windows.h>

namespace kova::anno {

constexpr int kDitherLevels = 16;  // bitmaps 1-16
constexpr int kShadowBitmap = 21;  // the notes' dotted shadow
constexpr int kNoteIcon = 120;     // a folded note, 40 by 40
constexpr int kLabelIcon = 121;    // a folded label, 40 by 40
constexpr int kIconSize = 40;

HBRUSH DitherBrush(int level);  // level 1..16
HBRUSH ShadowBrush();
HBITMAP IconBitmap(int id);

}  // namespace kova::anno
