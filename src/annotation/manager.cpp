// The set table, the current set, the class registry and the entry list.
#include "annotation/manager.h"

#include <array>
#include <cstring>

#include "annotation/container.h"
#include "annotation/dialogs.h"
#include "annotation/ini.h"
#include "annotation/pages.h"
#include "annotation/shapes.h"

namespace kova::anno {

namespace {

std::array<std::shared_ptr<Set>, kMaxSets> Sets;
Set* Active = nullptr;
std::weak_ptr<Set> LastKeyed;

std::shared_ptr<Set> Find(int key) {
  for (auto& s : Sets)
    if (s && s->key == key) return s;
  return nullptr;
}

template <class T>
std::shared_ptr<AObject> Make() {
  return std::make_shared<T>();
}
template <class T>
std::shared_ptr<AObject> Load(std::string_view text) {
  return std::make_shared<T>(text);
}

struct ClassInfo {
  int type;
  const char* tag;
  const char* name;
  const char* loadedName;
  std::shared_ptr<AObject> (*make)();
  std::shared_ptr<AObject> (*load)(std::string_view);
};

const ClassInfo kClasses[] = {
    {kRectangle, "RECTANGLE", "Rectangle", "Rectangle", Make<ARectangle>, Load<ARectangle>},
    {kHilite, "HILITE", "Hilite", "Hilite", Make<AHilite>, Load<AHilite>},
    {kLine, "LINE", "Line", "Line", Make<ALine>, Load<ALine>},
    {kPointer, "POINTER", "Pointer", "Pointer", Make<APointer>, Load<APointer>},
    {kEllipse, "ELLIPSE", "Ellipse", "Ellipse", Make<AEllipse>, Load<AEllipse>},
    {kImage, "IMAGE", "Image", "Image", Make<AImage>, Load<AImage>},
    {kLabel, "LABEL", "Label", "Label", Make<ALabel>, Load<ALabel>},
    {kTransLabel, "TRANSLABEL", "TransLabel", "TransLabel", Make<ATransparentLabel>,
     Load<ATransparentLabel>},
    {kNotes, "NOTES", "Note", "Note", Make<ANotes>, Load<ANotes>},
    {kPolyline, "POLYLINE", "Polyline", "Polyline", Make<APolyline>, Load<APolyline>},
    {kFreehand, "FREEHAND", "Freehand", "Freehand", Make<AFreehand>, Load<AFreehand>},
    // A polygon read back from a page has always been named so.
    {kPolygon, "POLYGON", "Polygon", "Polygone", Make<APolygon>, Load<APolygon>},
    {kStamp, "STAMP", "Stamp", "Stamp", Make<AStamp>, Load<AStamp>},
    {kCustom, "CUSTOM", "Custom", "Custom", Make<ACustom>, Load<ACustom>},
};

const ClassInfo* Info(int type) {
  for (const ClassInfo& c : kClasses)
    if (c.type == type) return &c;
  return nullptr;
}

}  // namespace

Set& Current() {
  static Set inert;
  return Active != nullptr ? *Active : inert;
}

SetScope::SetScope(int key) : set_(Find(key)) {
  if (set_) LastKeyed = set_;
  Enter();
}

SetScope::SetScope(LastUsed) : set_(LastKeyed.lock()) { Enter(); }

void SetScope::Enter() {
  previous_ = Active;
  if (set_) Active = set_.get();
}

SetScope::~SetScope() { Active = previous_; }

std::shared_ptr<AObject> MakeFromText(int type, std::string_view text) {
  const ClassInfo* c = Info(type);
  return c ? c->load(text) : nullptr;
}

int TypeOfTag(const std::string& tag) {
  for (const ClassInfo& c : kClasses)
    if (tag == c.tag) return c.type;
  return 0;
}

const char* DisplayName(int type) {
  const ClassInfo* c = Info(type);
  return c ? c->name : "";
}
const char* LoadedName(int type) {
  const ClassInfo* c = Info(type);
  return c ? c->loadedName : "";
}

void InitSet(int key, HWND window, int userData, KOVA_CREATE_DONE createDone,
             KOVA_CUSTOM_DRAW customDraw, KOVA_CUSTOM_HARD_DRAW customHardDraw,
             KOVA_PRE_DRAW preDraw, KOVA_POST_DRAW postDraw, const char* stampsPath) {
  // A key that is in use starts its set afresh in the same slot.
  std::shared_ptr<Set>* slot = nullptr;
  for (auto& s : Sets)
    if (s && s->key == key) slot = &s;
  if (slot != nullptr) {
    SetScope scope(key);
    ClearAllObjects(**slot);
  } else {
    for (auto& s : Sets)
      if (!s) {
        slot = &s;
        break;
      }
  }
  if (slot != nullptr) {
    auto set = std::make_shared<Set>();
    set->key = key;
    set->window = window;
    set->userData = userData;
    set->createDone = createDone;
    set->customDraw = customDraw;
    set->customHardDraw = customHardDraw;
    set->preDraw = preDraw;
    set->postDraw = postDraw;
    set->stampsPath = stampsPath ? stampsPath : "";
    *slot = std::move(set);
    // The calls without a key act on the set just started, which is empty.
    LastKeyed = *slot;
  }
  InitTextFileDialog(window);
  LoadAnnotationTexts(IniPath());
}

bool DestroySet(int key) {
  SetScope scope(key);
  if (!scope) return false;
  ClearAllObjects(scope.set());
  for (auto& s : Sets)
    if (s && s->key == key) {
      s.reset();
      break;
    }
  return true;
}

void ClearAllObjects(Set& s) {
  while (!s.entries.empty()) {
    Entry e = std::move(s.entries.back());
    s.entries.pop_back();
    if (e.object) e.object->Erase();
  }
  s.creatingType = s.selectedType = s.movingType = s.resizingType = 0;
  s.editShapeType = s.nodeDrag = 0;
}

int NextObjectId(const Set& s) {
  int next = 0;
  for (const Entry& e : s.entries)
    if (e.id >= next) next = e.id + 1;
  return next;
}

int AddEntry(Set& s, int type, std::shared_ptr<AObject> object, const char* displayName) {
  if (!object || s.entries.size() >= kMaxEntries) return -1;
  const int id = NextObjectId(s);
  object->SetName(displayName, id);
  object->userData = s.userData;
  object->preDraw = s.preDraw;
  object->postDraw = s.postDraw;
  if (type == kCustom) {
    object->customDraw = s.customDraw;
    object->customHardDraw = s.customHardDraw;
  }
  s.entries.push_back({std::move(object), type, id});
  return id;
}

std::string SerializeObjects(Set& s) {
  std::vector<std::string> lines;
  std::vector<std::shared_ptr<AObject>> objects;
  for (const Entry& e : s.entries) objects.push_back(e.object);
  for (auto& o : objects)
    if (o) lines.push_back(o->SaveToText());
  return JoinRecords(lines);
}

int LoadPage(Set& s, long page, std::string_view container) {
  auto pages = ReadPages(container);
  if (pages) {
    for (const Page& p : *pages) {
      if (p.number != page) continue;
      for (const Record& r : SplitRecords(p.text)) {
        const int type = TypeOfTag(r.tag);
        if (type == 0) continue;
        if (s.entries.size() >= kMaxEntries) break;
        AddEntry(s, type, MakeFromText(type, r.body), LoadedName(type));
      }
    }
  }
  InvalidateRect(s.window, nullptr, FALSE);
  return static_cast<int>(s.entries.size());
}

}  // namespace kova::anno
