// The exported annotation functions: each finds its set, runs one operation
// of the manager on it, and never lets an exception out.
#include <cstring>
#include <string>

#include "annotation/container.h"
#include "annotation/manager.h"
#include "annotation/pages.h"
#include "annotation/record.h"
#include "annotation/shapes.h"
#include "kova.h"

using namespace kova::anno;

namespace {

// Runs `body` on the key's set; `fallback` for an unknown key or a failure.
template <class Result, class Body>
Result WithSet(int key, Result fallback, Body&& body) noexcept {
  try {
    SetScope scope(key);
    if (!scope) return fallback;
    return body(scope.set());
  } catch (...) {
    return fallback;
  }
}

template <class Body>
void WithSetVoid(int key, Body&& body) noexcept {
  WithSet(key, 0, [&](Set& s) {
    body(s);
    return 0;
  });
}

template <class Result, class Body>
Result WithLastSet(Result fallback, Body&& body) noexcept {
  try {
    SetScope scope{SetScope::LastUsed{}};
    if (!scope) return fallback;
    return body(scope.set());
  } catch (...) {
    return fallback;
  }
}

// A position argument of the create functions in the set's image space.
int Shift(int v, int scroll, unsigned short origin) {
  long long r = static_cast<long long>(v) + scroll - origin;
  return r > INT_MAX ? INT_MAX : r < INT_MIN ? INT_MIN : static_cast<int>(r);
}

int Create(int key, int type, const std::string& text) {
  return WithSet(key, 0, [&](Set& s) {
    int id = AddEntry(s, type, MakeFromText(type, text), DisplayName(type));
    InvalidateRect(s.window, nullptr, FALSE);
    return id < 0 ? 0 : id;
  });
}

std::string NodeFields(const int* xs, const int* ys, int count, const View& v) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out +=
        Format("\a %d %d ", Shift(xs[i], v.scrollX, v.originX), Shift(ys[i], v.scrollY, v.originY));
  return out;
}

int CreateNodes(int key, int type, const int* xs, const int* ys, int count,
                const std::string& header) {
  if (count < 0 || (count > 0 && (xs == nullptr || ys == nullptr))) return 0;
  return WithSet(key, 0, [&](Set& s) {
    return Create(key, type, Format("%d ", count) + header + NodeFields(xs, ys, count, s.view));
  });
}

std::string TextRecord(const std::string& numbers, const char* face, const char* text) {
  return numbers + kBel + RecordText(face ? face : "") + kBel +
         RecordText(text ? text : "", kLastField);
}

std::string FontZeros() { return "0 0 0 0 0 0 0 0 0 0 0 0 "; }

AnnoRec RecordOf(const Set& s, std::size_t index) {
  const Entry& e = s.entries[index];
  return {e.object.get(), e.type, e.id};
}

// The last entry whose object name is exactly `name`.
std::shared_ptr<AObject> ByName(Set& s, const char* name, int* index = nullptr,
                                int* type = nullptr) {
  if (name == nullptr || std::strlen(name) >= kNameLength) return nullptr;
  for (std::size_t i = s.entries.size(); i-- > 0;) {
    const Entry& e = s.entries[i];
    if (e.object && std::strcmp(e.object->name, name) == 0) {
      if (index) *index = static_cast<int>(i);
      if (type) *type = e.type;
      return e.object;
    }
  }
  return nullptr;
}

bool IsTextType(int type) { return type == kLabel || type == kTransLabel || type == kNotes; }

// Writes a rewritten container into the caller's buffer in place.
int StoreInPlace(char* text, const std::optional<std::string>& result) {
  if (!result) return 0;
  std::memcpy(text, result->c_str(), result->size() + 1);
  return static_cast<int>(result->size());
}

}  // namespace

extern "C" {

int KOVA_API InitAnnotation(int key, HWND viewWindow, int userData, KOVA_CREATE_DONE createDone,
                            KOVA_CUSTOM_DRAW customDraw, KOVA_CUSTOM_HARD_DRAW customHardDraw,
                            KOVA_PRE_DRAW preDraw, KOVA_POST_DRAW postDraw,
                            const char* stampsPath) {
  try {
    InitSet(key, viewWindow, userData, createDone, customDraw, customHardDraw, preDraw, postDraw,
            stampsPath);
  } catch (...) {
  }
  return 0;
}

int KOVA_API DestroyAnnotation(int key) {
  try {
    return DestroySet(key) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int KOVA_API MouseMon(int key, UINT message, WPARAM, LPARAM lParam) {
  return WithSet(key, 0, [&](Set& s) { return MouseMonitor(s, message, lParam); });
}

void KOVA_API MenuMsg(int key, int id) {
  WithSetVoid(key, [&](Set& s) { MenuMessage(s, id); });
}

void KOVA_API DrawAnnotation(int key, double zoom, int scrollX, int scrollY, unsigned short originX,
                             unsigned short originY, int border, HDC dc) {
  WithSetVoid(key, [&](Set& s) {
    DrawSet(s, zoom, scrollX, scrollY, originX, originY, border, dc, false);
  });
}

void KOVA_API DrawAnnotationWholeDC(int key, double zoom, int scrollX, int scrollY,
                                    unsigned short originX, unsigned short originY, int border,
                                    HDC dc) {
  WithSetVoid(
      key, [&](Set& s) { DrawSet(s, zoom, scrollX, scrollY, originX, originY, border, dc, true); });
}

void KOVA_API HardDrawAnnotation(int key, HBITMAP bitmap) {
  WithSetVoid(key, [&](Set& s) { HardDrawSet(s, bitmap); });
}

void KOVA_API RubberBandOFF(int key) {
  WithSetVoid(key, [&](Set& s) {
    if (s.selectedType == 0) return;
    s.selectedType = 0;
    s.editShapeType = 0;
    if (AObject* o = s.Selected()) o->Redraw();
  });
}

int KOVA_API IsAnnotation(int key) {
  return WithSet(key, 0, [](Set& s) { return static_cast<int>(s.entries.size()); });
}

AnnoRec KOVA_API GetAnnoRec(int key) {
  return WithSet(key, AnnoRec{}, [](Set& s) {
    return s.Valid(s.selectedIndex) ? RecordOf(s, static_cast<std::size_t>(s.selectedIndex))
                                    : AnnoRec{};
  });
}

AnnoRec KOVA_API GetAnnoRecByIndex(int key, int id) {
  return WithSet(key, AnnoRec{}, [&](Set& s) {
    for (std::size_t i = 0; i < s.entries.size(); ++i)
      if (s.entries[i].id == id) return RecordOf(s, i);
    return AnnoRec{};
  });
}

void KOVA_API EditAnnotation(const char* name) {
  WithLastSet(0, [&](Set& s) {
    int index = -1, type = 0;
    if (auto o = ByName(s, name, &index, &type)) {
      s.selectedType = type;
      s.selectedIndex = index;
      o->Select();
    }
    return 0;
  });
}

const char* KOVA_API GetLabelNotesText(const char* name) {
  return WithLastSet(static_cast<const char*>(nullptr), [&](Set& s) -> const char* {
    int type = 0;
    auto o = ByName(s, name, nullptr, &type);
    return o && IsTextType(type) ? o->GetText() : nullptr;
  });
}

void KOVA_API SetLabelNotesText(const char* name, const char* text) {
  WithLastSet(0, [&](Set& s) {
    int type = 0;
    auto o = ByName(s, name, nullptr, &type);
    if (o && IsTextType(type) && text != nullptr) o->SetText(text);
    return 0;
  });
}

void KOVA_API ClearAnnotation(int key) {
  WithSetVoid(key, [](Set& s) {
    ClearAllObjects(s);
    InvalidateRect(s.window, nullptr, FALSE);
  });
}

void KOVA_API DeleteByIndex(int key, int id) {
  WithSetVoid(key, [&](Set& s) {
    for (std::size_t i = 0; i < s.entries.size(); ++i)
      if (s.entries[i].id == id) {
        s.selectedIndex = static_cast<int>(i);
        DeleteSelected(s, true);
        return;
      }
  });
}

int KOVA_API CreateRectangle(int key, int x, int y, int width, int height, int penWidth,
                             int penStyle, int fillMode, int pattern, COLORREF foreColor,
                             COLORREF backColor, int) {
  return WithSet(key, 0, [&](Set& s) {
    return Create(key, kRectangle,
                  Format("%d %d %d %d %d %d %d %d %X %X", Shift(x, s.view.scrollX, s.view.originX),
                         Shift(y, s.view.scrollY, s.view.originY), width, height, penWidth,
                         penStyle, fillMode, pattern, static_cast<unsigned>(foreColor),
                         static_cast<unsigned>(backColor)));
  });
}

int KOVA_API CreateEllipse(int key, int x, int y, int width, int height, int penWidth, int penStyle,
                           int fillMode, int pattern, COLORREF foreColor, COLORREF backColor, int) {
  return WithSet(key, 0, [&](Set& s) {
    return Create(key, kEllipse,
                  Format("%d %d %d %d %d %d %d %d %X %X", Shift(x, s.view.scrollX, s.view.originX),
                         Shift(y, s.view.scrollY, s.view.originY), width, height, penWidth,
                         penStyle, fillMode, pattern, static_cast<unsigned>(foreColor),
                         static_cast<unsigned>(backColor)));
  });
}

int KOVA_API CreateHilite(int key, int x, int y, int width, int height, COLORREF color, int) {
  return WithSet(key, 0, [&](Set& s) {
    return Create(key, kHilite,
                  Format("%d %d %d %d %X", Shift(x, s.view.scrollX, s.view.originX),
                         Shift(y, s.view.scrollY, s.view.originY), width, height,
                         static_cast<unsigned>(color)));
  });
}

static int CreateLineOf(int key, int type, int x1, int y1, int x2, int y2, int penWidth,
                        int penStyle, COLORREF color) {
  return WithSet(key, 0, [&](Set& s) {
    const View& v = s.view;
    return Create(
        key, type,
        Format("%d %d %d %d %d %d %X", Shift(x1, v.scrollX, v.originX),
               Shift(y1, v.scrollY, v.originY), Shift(x2, v.scrollX, v.originX),
               Shift(y2, v.scrollY, v.originY), penWidth, penStyle, static_cast<unsigned>(color)));
  });
}

int KOVA_API CreateLine(int key, int x1, int y1, int x2, int y2, int penWidth, int penStyle,
                        COLORREF color, int) {
  return CreateLineOf(key, kLine, x1, y1, x2, y2, penWidth, penStyle, color);
}

int KOVA_API CreatePointer(int key, int x1, int y1, int x2, int y2, int penWidth, int penStyle,
                           COLORREF color, int) {
  return CreateLineOf(key, kPointer, x1, y1, x2, y2, penWidth, penStyle, color);
}

int KOVA_API CreatePolyline(int key, const int* xs, const int* ys, int count, int penWidth,
                            int penStyle, COLORREF color, int) {
  return CreateNodes(key, kPolyline, xs, ys, count,
                     Format("%d %d %X", penWidth, penStyle, static_cast<unsigned>(color)));
}

int KOVA_API CreateFreehand(int key, const int* xs, const int* ys, int count, int penWidth,
                            int penStyle, COLORREF color, int) {
  return CreateNodes(key, kFreehand, xs, ys, count,
                     Format("%d %d %X", penWidth, penStyle, static_cast<unsigned>(color)));
}

int KOVA_API CreatePolygon(int key, const int* xs, const int* ys, int count, int penWidth,
                           int penStyle, int fillMode, int pattern, COLORREF foreColor,
                           COLORREF backColor, int) {
  return CreateNodes(key, kPolygon, xs, ys, count,
                     Format("%d %d %d %d %X %X", penWidth, penStyle, fillMode, pattern,
                            static_cast<unsigned>(foreColor), static_cast<unsigned>(backColor)));
}

int KOVA_API CreateImage(int key, int x, int y, int width, int height, COLORREF backColor,
                         const char* path, int) {
  return WithSet(key, 0, [&](Set& s) {
    std::string line = Format("%d %d %d %d %X", Shift(x, s.view.scrollX, s.view.originX),
                              Shift(y, s.view.scrollY, s.view.originY), width, height,
                              static_cast<unsigned>(backColor));
    int id = AddEntry(s, kImage, std::make_shared<AImage>(line, path), DisplayName(kImage));
    InvalidateRect(s.window, nullptr, FALSE);
    return id < 0 ? 0 : id;
  });
}

static int CreateBoxText(int key, int type, const char* text, int x, int y, int width, int height,
                         COLORREF backColor, COLORREF fontBackColor, COLORREF fontColor,
                         const char* faceName, int fontHeight) {
  return WithSet(key, 0, [&](Set& s) {
    std::string numbers = Format(
        "0 %d %d %d %d %X %X %X %d ", Shift(x, s.view.scrollX, s.view.originX),
        Shift(y, s.view.scrollY, s.view.originY), width, height, static_cast<unsigned>(backColor),
        static_cast<unsigned>(fontBackColor), static_cast<unsigned>(fontColor), fontHeight);
    return Create(key, type, TextRecord(numbers + FontZeros(), faceName, text));
  });
}

int KOVA_API CreateLabel(int key, const char* text, int x, int y, int width, int height,
                         COLORREF backColor, COLORREF fontBackColor, COLORREF fontColor,
                         const char* faceName, int fontHeight, int) {
  return CreateBoxText(key, kLabel, text, x, y, width, height, backColor, fontBackColor, fontColor,
                       faceName, fontHeight);
}

int KOVA_API CreateNotes(int key, const char* text, int x, int y, int width, int height,
                         COLORREF backColor, COLORREF fontBackColor, COLORREF fontColor,
                         const char* faceName, int fontHeight, int) {
  return CreateBoxText(key, kNotes, text, x, y, width, height, backColor, fontBackColor, fontColor,
                       faceName, fontHeight);
}

int KOVA_API CreateTransParentLabel(int key, const char* text, int x, int y, int width, int height,
                                    COLORREF fontColor, const char* faceName, int fontHeight, int) {
  return WithSet(key, 0, [&](Set& s) {
    std::string numbers = Format("0 %d %d %d %d %X %d ", Shift(x, s.view.scrollX, s.view.originX),
                                 Shift(y, s.view.scrollY, s.view.originY), width, height,
                                 static_cast<unsigned>(fontColor), fontHeight);
    return Create(key, kTransLabel, TextRecord(numbers + FontZeros(), faceName, text));
  });
}

int KOVA_API CreateStamp(int key, int x, int y, const char* stampName, int) {
  return WithSet(key, 0, [&](Set& s) {
    std::string line = Format("%d %d ", Shift(x, s.view.scrollX, s.view.originX),
                              Shift(y, s.view.scrollY, s.view.originY)) +
                       kBel + RecordText(stampName ? stampName : "") + kBel;
    return Create(key, kStamp, line);
  });
}

int KOVA_API CreateCustom(int key, int x, int y, int width, int height, const char* name, int) {
  return WithSet(key, 0, [&](Set& s) {
    std::string line = Format("%d %d %d %d ", Shift(x, s.view.scrollX, s.view.originX),
                              Shift(y, s.view.scrollY, s.view.originY), width, height) +
                       kBel + RecordText(name ? name : "", kLastField);
    return Create(key, kCustom, line);
  });
}

int KOVA_API SaveAnnotation(int key, unsigned short page, const char* path) {
  return WithSet(key, 0, [&](Set& s) { return SaveSetToFile(s, page, path); });
}

int KOVA_API StreamSaveAnnotation(int key, unsigned short page, char** text) {
  return WithSet(key, 0, [&](Set& s) {
    if (text == nullptr || !FitsDirectory(page)) return kRefused;
    std::string old = *text ? std::string(*text) : std::string();
    auto result = ReplaceSetPage(s, page, old);
    if (!result) return kRefused;
    if (result->empty()) {
      *text = nullptr;
      return 0;
    }
    // Fixed memory: the caller frees it with GlobalFree.
    char* out = static_cast<char*>(GlobalAlloc(GMEM_FIXED, result->size() + 1));
    if (out == nullptr) return kRefused;
    std::memcpy(out, result->c_str(), result->size() + 1);
    *text = out;
    return static_cast<int>(result->size());
  });
}

int KOVA_API LoadAnnotation(int key, unsigned short page, const char* path) {
  return WithSet(key, 0, [&](Set& s) { return LoadSetFromFile(s, page, path); });
}

int KOVA_API StreamLoadAnnotation(int key, unsigned short page, const char* text) {
  return WithSet(key, 0, [&](Set& s) {
    ClearAllObjects(s);
    return text ? LoadPage(s, page, text) : 0;
  });
}

int KOVA_API RemoveAnnotation(int key, unsigned short page, const char* path) {
  return WithSet(key, 0, [&](Set&) { return PageOpOnFile(PageOp::Remove, page, 0, path); });
}

int KOVA_API StreamRemoveAnnotation(int key, unsigned short page, char* text) {
  return WithSet(key, 0, [&](Set&) {
    return text ? StoreInPlace(text, ApplyPageOp(PageOp::Remove, page, 0, text, true)) : 0;
  });
}

int KOVA_API InsertAnnotation(int key, unsigned short page, const char* path) {
  return WithSet(key, 0, [&](Set&) { return PageOpOnFile(PageOp::Insert, page, 0, path); });
}

int KOVA_API StreamInsertAnnotation(int key, unsigned short page, char* text) {
  return WithSet(key, 0, [&](Set&) {
    return text ? StoreInPlace(text, ApplyPageOp(PageOp::Insert, page, 0, text, true)) : 0;
  });
}

int KOVA_API ExchangeAnnotation(int key, unsigned short pageA, unsigned short pageB,
                                const char* path) {
  return WithSet(key, 0, [&](Set&) { return PageOpOnFile(PageOp::Exchange, pageA, pageB, path); });
}

int KOVA_API StreamExchangeAnnotation(int key, unsigned short pageA, unsigned short pageB,
                                      char* text) {
  return WithSet(key, 0, [&](Set&) {
    return text ? StoreInPlace(text, ApplyPageOp(PageOp::Exchange, pageA, pageB, text, true)) : 0;
  });
}

int KOVA_API CopyAnnotation(int key, unsigned short fromPage, const char* sourcePath,
                            unsigned short toPage, const char* destinationPath) {
  return WithSet(
      key, 0, [&](Set&) { return CopyPageFiles(fromPage, sourcePath, toPage, destinationPath); });
}

int KOVA_API StreamCopyAnnotation(int key, unsigned short fromPage, const char* source,
                                  unsigned short toPage, char* destination) {
  return WithSet(key, 0, [&](Set&) {
    if (source == nullptr || destination == nullptr) return 0;
    return StoreInPlace(destination, CopyPageBetween(fromPage, source, toPage, destination, true));
  });
}

}  // extern "C"
