// Mouse and menu dispatch, interactive creation and deletion, and painting
// of a set.
#include <cmath>

#include "annotation/ini.h"
#include "annotation/manager.h"
#include "annotation/shapes.h"
#include "annotation/ui.h"

namespace kova::anno {

namespace {

// Turns mouse, menu and paint calls into actions on one set of annotations. MouseMonitor is a
// state machine whose mode lies in the set's type fields, tested in a fixed order: node editing,
// creation, move, resize, selection, then a fresh click. A right click with nothing selected opens
// the New menu; the chosen command comes back through MenuMessage, StartCreate adds the entry, and
// later mouse messages shape it until EndCreation. Entries lie in painting order with the topmost
// last, so drawing runs forwards and hit tests backwards.
struct NewItem {
  int type;
  const char* key;
  const char* section;
};
constexpr NewItem kNewItems[] = {{kHilite, "Hilite", "Hilite"},
                                 {kRectangle, "Rectangle", "Rectangle"},
                                 {kLine, "Line", "Line"},
                                 {kPointer, "Pointer", "Pointer"},
                                 {kEllipse, "Ellipse", "Ellipse"},
                                 {kPolyline, "Polyline", "PolyLine"},
                                 {kFreehand, "Freehand", "FreeHand"},
                                 {kPolygon, "Polygon", "PolyGon"},
                                 {kImage, "Image", "Image"},
                                 {kLabel, "Label", "Label"},
                                 {kTransLabel, "TransParentLabel", "TransParentLabel"},
                                 {kNotes, "Notes", "Notes"},
                                 {kStamp, "RubberStamp", "RubberStamp"},
                                 {kCustom, "Custom", "Custom"}};

// These shapes end their creation on the right button; the others end when the left one is
// released.
bool ClickCreated(int type) { return type == kPolyline || type == kPolygon; }

// The shared pointer keeps the object alive while its handler runs, even if that handler removes
// the entry.
std::shared_ptr<AObject> SelectedObject(const Set& s) {
  return s.Valid(s.selectedIndex) ? s.entries[static_cast<std::size_t>(s.selectedIndex)].object
                                  : nullptr;
}

void ShowNewMenu(Set& s, int x, int y) {
  const std::string ini = IniPath();
  LoadAnnotationTexts(ini);
  std::vector<MenuItem> types;
  for (const NewItem& n : kNewItems) {
    MenuItem item{n.type, n.key};
    // A missing key reads as 1, so a type is enabled unless the file says otherwise.
    item.enabled = GetPrivateProfileIntA(n.section, "Enabled", 1, ini.c_str()) == 1;
    types.push_back(item);
  }
  (void)s;
  ShowPopupMenu(x, y, {{0, "New", types}});
}

void StartCreate(Set& s, int type) {
  // One creation runs at a time, and a full set refuses new entries without a message.
  if (s.creatingType != 0 || s.entries.size() >= kMaxEntries) return;
  std::shared_ptr<AObject> object;
  switch (type) {
    case kRectangle: object = std::make_shared<ARectangle>(); break;
    case kHilite: object = std::make_shared<AHilite>(); break;
    case kLine: object = std::make_shared<ALine>(); break;
    case kPointer: object = std::make_shared<APointer>(); break;
    case kEllipse: object = std::make_shared<AEllipse>(); break;
    case kPolyline: object = std::make_shared<APolyline>(); break;
    case kFreehand: object = std::make_shared<AFreehand>(); break;
    case kPolygon: object = std::make_shared<APolygon>(); break;
    case kImage: object = std::make_shared<AImage>(); break;
    case kLabel: object = std::make_shared<ALabel>(); break;
    case kTransLabel: object = std::make_shared<ATransparentLabel>(); break;
    case kNotes: object = std::make_shared<ANotes>(); break;
    case kStamp: object = std::make_shared<AStamp>(); break;
    case kCustom: object = std::make_shared<ACustom>(); break;
    default: return;
  }
  // The creation state is set only once the entry is in the set, because MouseMonitor drops a
  // creation whose object it cannot find there.
  if (AddEntry(s, type, object, DisplayName(type)) >= 0) {
    s.creatingType = type;
    s.creating = object;
  }
}

void EndCreation(Set& s, const std::shared_ptr<AObject>& object, int x, int y) {
  const int type = s.creatingType;
  object->EndCreate(x, y);
  // Cleared before the callback, so createDone can start the next creation without StartCreate
  // refusing it.
  s.creatingType = 0;
  object->Invalidate(0);
  if (ClickCreated(type)) ClipCursor(nullptr);
  if (s.createDone != nullptr) s.createDone(s.userData);
}

void Post(const Set& s, WPARAM what, AObject* object) {
  PostMessageA(s.window, kSelectionMessage, what, reinterpret_cast<LPARAM>(object));
}

void EndGestures(Set& s) {
  s.selectedType = s.movingType = s.resizingType = s.editShapeType = s.nodeDrag = 0;
}

}  // namespace

void DeleteSelected(Set& s, bool suppressRedraw) {
  // Only an entry that is really there is deleted.
  if (!s.Valid(s.selectedIndex)) return;
  const std::size_t index = static_cast<std::size_t>(s.selectedIndex);
  // This copy keeps the object alive for Erase after its entry has left the set.
  Entry e = s.entries[index];
  if (!suppressRedraw) e.object->Redraw();
  EndGestures(s);
  // Deleting the object under construction ends its creation too.
  if (s.creatingType != 0 && s.creating.lock() == e.object) s.creatingType = 0;
  s.entries.erase(s.entries.begin() + static_cast<std::ptrdiff_t>(index));
  e.object->Erase();
  InvalidateRect(s.window, nullptr, FALSE);
}

int MouseMonitor(Set& s, UINT message, LPARAM lParam) {
  const int x = LOWORD(lParam), y = HIWORD(lParam);
  const bool move = message == WM_MOUSEMOVE, leftDown = message == WM_LBUTTONDOWN;
  const bool leftUp = message == WM_LBUTTONUP, rightDown = message == WM_RBUTTONDOWN;
  std::shared_ptr<AObject> selected = SelectedObject(s);
  // The branches below use selected unchecked in these modes, so the modes must end when the
  // object is gone.
  if ((s.movingType || s.resizingType || s.selectedType || s.editShapeType) && !selected)
    EndGestures(s);

  // Comes first so that a press on a node drags the node instead of moving the whole shape; a
  // message not used here goes on to the modes below.
  if (s.editShapeType != 0 && selected &&
      (s.selectedType == kPolyline || s.selectedType == kFreehand || s.selectedType == kPolygon)) {
    if (s.nodeDrag != 0) {
      if (move) selected->TrackNodeDrag(x, y);
      if (leftUp) {
        selected->EndNodeDrag(x, y);
        s.nodeDrag = 0;
      }
      return 0;
    }
    if (leftDown && selected->HitNode(x, y)) {
      selected->BeginNodeDrag(x, y);
      s.nodeDrag = 1;
      return 0;
    }
    // Nodes are tested before segments, since a node lies on the segments it joins; the last
    // argument tells the menu which was hit.
    if (rightDown) {
      if (selected->HitNode(x, y)) {
        selected->ShowNodeMenu(x, y, 1);
        return 0;
      }
      if (selected->HitSegment(x, y)) {
        selected->ShowNodeMenu(x, y, 0);
        return 0;
      }
    }
  }

  if (s.creatingType != 0) {
    std::shared_ptr<AObject> object = s.creating.lock();
    bool present = false;
    // The entry may have been removed while the creation was pending; then it ends without
    // createDone.
    for (const Entry& e : s.entries) present = present || (object && e.object == object);
    if (!present) {
      s.creatingType = 0;
      return 0;
    }
    if (move) object->TrackCreate(x, y);
    if (leftDown) object->BeginCreate(x, y);
    if (ClickCreated(s.creatingType) ? rightDown : leftUp) EndCreation(s, object, x, y);
    return 0;
  }

  if (s.movingType != 0) {
    if (move) selected->TrackMove(x, y);
    if (leftUp) {
      selected->EndMove(x, y);
      s.movingType = 0;
    }
    return 0;
  }
  if (s.resizingType != 0) {
    if (move) selected->TrackResize(x, y);
    if (leftUp) {
      selected->EndResize(x, y);
      s.resizingType = 0;
    }
    return 0;
  }

  if (s.selectedType != 0) {
    const int grip = selected->HitGrip(x, y);
    if (move && grip != 0) return 0;
    if (leftDown) {
      const int type = s.selectedType;
      // Stamps and iconic labels or notes keep their size, so pressing a grip falls through to the
      // move test.
      const bool fixedSize =
          type == kStamp ||
          ((type == kLabel || type == kTransLabel || type == kNotes) && selected->iconic);
      if (grip != 0 && !fixedSize) {
        s.resizingType = type;
        selected->BeginResize(x, y, grip);
        return 0;
      }
      if (selected->HitTestArea(x, y)) {
        s.movingType = type;
        selected->BeginMove(x, y);
        Post(s, kMoveStarted, selected.get());
        return 0;
      }
      // A press outside only deselects; picking the object beneath takes another click.
      s.selectedType = 0;
      s.editShapeType = 0;
      selected->Redraw();
      return 0;
    }
    if (rightDown) {
      if (selected->HitTestArea(x, y)) selected->ShowMenu(x, y);
      return 0;
    }
  }

  if (leftDown) {
    // Testing i before the decrement makes the unsigned index stop at 0: three entries give 2, 1,
    // 0 and an empty set gives none.
    for (std::size_t i = s.entries.size(); i-- > 0;) {
      std::shared_ptr<AObject> object = s.entries[i].object;
      if (object && object->HitTest(x, y)) {
        s.selectedType = s.entries[i].type;
        s.selectedIndex = static_cast<int>(i);
        object->Select();
        Post(s, kSelected, object.get());
        break;
      }
    }
  } else if (rightDown) {
    ShowNewMenu(s, x, y);
  }
  return 0;
}

void MenuMessage(Set& s, int id) {
  const int command = id & 0xFFFF;
  // Each creatable type except kCustom must lie from kRectangle to kStamp, and no kCmd number may
  // fall in that range.
  const bool createCommand = (command >= kRectangle && command <= kStamp) || command == kCustom;
  if (createCommand) {
    StartCreate(s, command);
    s.selectedIndex = static_cast<int>(s.entries.size()) - 1;
    s.selectedType = 0;
    return;
  }
  std::shared_ptr<AObject> selected = SelectedObject(s);
  if (!selected) return;
  const std::size_t index = static_cast<std::size_t>(s.selectedIndex);
  switch (command) {
    case kCmdDelete: DeleteSelected(s, false); break;
    case kCmdFront: {
      // Front means last: taking B from A B C D gives A C D B, and the selection follows to index
      // 3.
      Entry e = s.entries[index];
      s.entries.erase(s.entries.begin() + static_cast<std::ptrdiff_t>(index));
      s.entries.push_back(e);
      s.selectedIndex = static_cast<int>(s.entries.size()) - 1;
      InvalidateRect(s.window, nullptr, FALSE);
      break;
    }
    case kCmdBack: {
      Entry e = s.entries[index];
      s.entries.erase(s.entries.begin() + static_cast<std::ptrdiff_t>(index));
      s.entries.insert(s.entries.begin(), e);
      s.selectedIndex = 0;
      InvalidateRect(s.window, nullptr, FALSE);
      break;
    }
    case kCmdEditShape:
      s.editShapeType = s.selectedType;
      selected->Invalidate(0);
      break;
    // Gets the full id, not just the low 16 bits tested above.
    default: selected->OnCommand(id); break;
  }
}

void DrawSet(Set& s, double zoom, int scrollX, int scrollY, unsigned short originX,
             unsigned short originY, int border, HDC dc, bool whole) {
  // The negated test also rejects NaN. A bad zoom returns before the view changes, so the last
  // good one stays in use.
  if (!(zoom > 0) || !std::isfinite(zoom)) return;
  s.view.zoom = zoom;
  s.view.scrollX = scrollX;
  s.view.scrollY = scrollY;
  s.view.originX = originX;
  s.view.originY = originY;
  RECT r{};
  GetWindowRect(s.window, &r);
  s.clip.reset(CreateRectRgn(0, 0, r.right - r.left - border, r.bottom - r.top - border));
  // A snapshot: a callback may delete entries while they are drawn.
  std::vector<Entry> entries = s.entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::shared_ptr<AObject>& o = entries[i].object;
    if (!o) continue;
    if (whole)
      o->DrawWhole(dc);
    else
      o->Draw(dc);
    // The index refers to the live set, so handles are drawn only if that slot still holds the
    // object from the snapshot.
    if (static_cast<int>(i) == s.selectedIndex && s.Valid(s.selectedIndex) &&
        s.entries[i].object == o) {
      if (s.editShapeType != 0)
        o->DrawNodeHandles();
      else if (s.selectedType != 0)
        o->DrawGrips();
    }
  }
}

void HardDrawSet(Set& s, HBITMAP bitmap) {
  // A snapshot here too, so the loop survives a change to the set.
  std::vector<Entry> entries = s.entries;
  for (const Entry& e : entries)
    if (e.object) e.object->HardDraw(bitmap);
}

}  // namespace kova::anno
