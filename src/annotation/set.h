// An annotation set: the objects over one host window, its view transform and
// interaction state. Every call works on one set, reached through Current();
// the object classes read the view, window and clip region from it.
#pragma once

#include <windows.h>

#include <cmath>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "core/handles.h"
#include "kova.h"

namespace kova::anno {

class AObject;

enum TypeCode : int {
  kRectangle = 1,
  kHilite = 2,
  kLine = 3,
  kPointer = 4,
  kEllipse = 5,
  kPolyline = 6,
  kFreehand = 7,
  kPolygon = 8,
  kImage = 9,
  kLabel = 10,
  kTransLabel = 11,
  kNotes = 12,
  kStamp = 13,
  kCustom = 25,
};

constexpr std::size_t kMaxEntries = 1000;
constexpr std::size_t kMaxSets = 1000;
constexpr UINT kSelectionMessage = WM_USER + 513;
constexpr WPARAM kSelected = 1;
constexpr WPARAM kMoveStarted = 2;

// Every float-to-integer conversion of the layer truncates toward zero; out
// of range values saturate so that extreme coordinates stay defined.
inline int Trunc(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

// Image point (x, y) shows at window ((x - scroll) * zoom + origin).
struct View {
  double zoom = 1.0;
  int scrollX = 0, scrollY = 0;
  unsigned short originX = 0, originY = 0;

  int WindowX(double x) const { return Trunc((x - scrollX) * zoom + originX); }
  int WindowY(double y) const { return Trunc((y - scrollY) * zoom + originY); }
  int ImageX(double wx) const { return Trunc((wx - originX) / zoom + scrollX); }
  int ImageY(double wy) const { return Trunc((wy - originY) / zoom + scrollY); }
};

struct Entry {
  std::shared_ptr<AObject> object;
  int type = 0;
  int id = 0;
};

struct Set {
  int key = 0;
  int creatingType = 0;
  // The object being created: the host may add entries after it meanwhile.
  std::weak_ptr<AObject> creating;
  int selectedType = 0;
  int selectedIndex = -1;
  int movingType = 0;
  int resizingType = 0;
  int editShapeType = 0;
  int nodeDrag = 0;
  KOVA_CREATE_DONE createDone = nullptr;
  int userData = 0;
  std::vector<Entry> entries;
  std::string stampsPath;
  View view;
  Region clip;
  HWND window = nullptr;
  KOVA_CUSTOM_DRAW customDraw = nullptr;
  KOVA_CUSTOM_HARD_DRAW customHardDraw = nullptr;
  KOVA_PRE_DRAW preDraw = nullptr;
  KOVA_POST_DRAW postDraw = nullptr;

  bool Valid(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < entries.size() &&
           entries[static_cast<std::size_t>(index)].object != nullptr;
  }
  AObject* Selected() const {
    return Valid(selectedIndex) ? entries[static_cast<std::size_t>(selectedIndex)].object.get()
                                : nullptr;
  }
};

// The set the running call works on. Never null while an object operation
// runs: a call with no set in scope works on an inert empty set.
Set& Current();

}  // namespace kova::anno
