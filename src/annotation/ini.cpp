// Caption table and validators of the annotation ini file.
#include "annotation/ini.h"

#include <map>
#include <string_view>
#include <vector>

namespace kova::anno {

namespace {

// Holds the menu and dialog captions in one process-wide table and reads style settings from the
// ini file. Table builds the English defaults on first use, LoadAnnotationTexts replaces the texts
// with what the file holds, and MenuCaption and DialogCaption look them up by section and key.
// IniInt and IniString bypass the table and read the file on each call. The validators turn a
// value outside their accepted set into a default.
constexpr std::size_t kWindowsDirLimit = 190;

struct Caption {
  std::string section;
  std::string key;
  // Kept apart from text so that a reload can return to the default once a key has gone from the
  // file.
  std::string fallback;
  std::string text;
};

struct ClassWord {
  const char* word;
  const char* caption;
};
// Each word yields three keys: Line gives Line, DeleteLine and LineProperties.
constexpr ClassWord kClassWords[] = {{"Ellipse", "Ellipse"},
                                     {"Polyline", "Polyline"},
                                     {"Rectangle", "Rectangle"},
                                     {"Custom", "Custom"},
                                     {"Polygon", "Polygon"},
                                     {"Pointer", "Pointer"},
                                     {"Notes", "Notes"},
                                     {"Label", "Label"},
                                     {"Line", "Line"},
                                     {"Hilite", "Hilite"},
                                     {"Freehand", "Freehand"},
                                     {"Image", "Image"},
                                     {"TransParentLabel", "TransParent Label"},
                                     {"RubberStamp", "Rubber Stamp"}};

constexpr std::pair<const char*, const char*> kMenuKeys[] = {
    {"LineMenu", "Line ..."},
    {"Fill", "Fill ..."},
    {"CustomMenu", "Name Custom ..."},
    {"ForegroundColor", "Foreground Color ..."},
    {"BackgroundColor", "Background Color ..."},
    {"BringToFront", "Bring To Front"},
    {"SendToBack", "Send To Back"},
    {"EditShape", "Edit Shape"},
    {"DeleteNode", "Delete Node"},
    {"AddNode", "Add Node"},
    {"ViewIconic", "View Iconic"},
    {"Picture", "Picture"},
    {"TextMenu", "Text ..."},
    {"FontMenu", "Font ..."},
    {"Color", "Color ..."},
    {"FontBackgroundColor", "Font Background Color ..."},
    {"ChangeStamp", "Change Stamp ..."},
    {"OpenLabel", "Open Label"},
    {"OpenTransParentLabel", "Open TransParent Label"},
    {"OpenNote", "Open Note"},
    {"New", "New ..."}};

// Fill is in kMenuKeys too; the section in the table's id keeps the two captions apart.
constexpr std::pair<const char*, const char*> kDialogKeys[] = {
    {"CustomDiag", "Custom"},
    {"LineDiag", "Line"},
    {"LineWidth", "Line Width"},
    {"LineStyle", "Line Style"},
    {"OK", "OK"},
    {"Cancel", "Cancel"},
    {"Fill", "Fill"},
    {"Mode", "Mode"},
    {"Patterns", "Patterns"},
    {"Text", "Text"},
    {"LoadFromFile", "Load From File ..."},
    {"Date", "Date"},
    {"Time", "Time"},
    {"SaveToFile", "Save To File ..."},
    {"Font", "Font ..."},
    {"CreateImageStamp", "Create Image Stamp ..."},
    {"StampName", "Stamp Name"},
    {"ImageStampFile", "Image Stamp File"},
    {"Browse", "Browse ..."},
    {"Stamps", "Stamps"},
    {"StampText", "Stamp Text"},
    {"CreateText", "Create Text ..."},
    {"CreateImage", "Create Image ..."},
    {"Delete", "Delete"},
    {"Edit", "Edit ..."},
    {"CreateTextRubberStamp", "Create Text Rubber Stamp"}};

// Built once with the English defaults; keyed by section and key.
std::map<std::string, Caption, std::less<>>& Table() {
  static std::map<std::string, Caption, std::less<>> table = [] {
    std::map<std::string, Caption, std::less<>> t;
    auto add = [&](const char* section, std::string key, std::string fallback) {
      std::string id = std::string(section) + "/" + key;
      // text starts as the fallback, so lookups work before any file is loaded.
      t[id] = {section, key, fallback, fallback};
    };
    for (const ClassWord& w : kClassWords) {
      std::string word = w.word, caption = w.caption;
      add("Menus", word, caption);
      add("Menus", "Delete" + word, "Delete " + caption);
      // The stamp's properties caption lives among the dialog captions.
      add(word == "RubberStamp" ? "Dialogs" : "Menus", word + "Properties",
          caption + " Properties");
    }
    for (auto [key, fallback] : kMenuKeys) add("Menus", key, fallback);
    for (auto [key, fallback] : kDialogKeys) add("Dialogs", key, fallback);
    return t;
  }();
  return table;
}

// An unknown key gives an empty string, never null. The pointer aims into the table and holds
// until LoadAnnotationTexts next assigns that text, so callers should not keep it across a reload.
const char* Lookup(const char* section, const char* key) {
  std::string id = std::string(section) + "/" + key;
  auto it = Table().find(id);
  return it == Table().end() ? "" : it->second.text.c_str();
}

}  // namespace

int ValidBkMode(int value) { return value == 2 || value == 200 ? value : 1; }
// 0 to 5 are the GDI hatch styles; 100 is the number listed as Solid in kPatterns.
int ValidPattern(int value) { return value >= 0 && value <= 5 ? value : 100; }
int ValidPenStyle(int value) {
  switch (value) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6: return value;
    default: return 0;
  }
}

std::string IniPath() {
  char dir[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryA(dir, sizeof dir);
  // On a buffer that is too small the call returns the size it needs, so the clamp also keeps n
  // inside dir. A failed call gives 0 and leaves just the backslash and the file name.
  if (n >= kWindowsDirLimit) n = kWindowsDirLimit;
  return std::string(dir, n) + "\\" + kIniName;
}

int LoadAnnotationTexts(const std::string& path) {
  for (auto& [id, c] : Table()) {
    char buffer[kCaptionLength] = {};
    // A missing file or key yields the fallback, and longer captions are cut to fit kCaptionLength
    // with its terminator.
    GetPrivateProfileStringA(c.section.c_str(), c.key.c_str(), c.fallback.c_str(), buffer,
                             sizeof buffer, path.c_str());
    c.text = buffer;
  }
  return 0;
}

const char* MenuCaption(const char* key) { return Lookup("Menus", key); }
const char* DialogCaption(const char* key) { return Lookup("Dialogs", key); }

int IniInt(const char* section, const char* key, int fallback) {
  // The fallback covers a missing key; a value that is not a number reads as 0.
  return static_cast<int>(GetPrivateProfileIntA(section, key, fallback, kIniName));
}

std::string IniString(const char* section, const char* key, const char* fallback,
                      std::size_t capacity) {
  // capacity counts characters without the terminator, hence the extra byte.
  std::vector<char> buffer(capacity + 1, '\0');
  GetPrivateProfileStringA(section, key, fallback, buffer.data(), static_cast<DWORD>(buffer.size()),
                           kIniName);
  return buffer.data();
}

}  // namespace kova::anno
