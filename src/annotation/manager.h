// The annotation sets of all host windows and the operations on one set that
// the exports run: entries, creation, deletion, mouse and menu dispatch,
// drawing, and the container's save and load.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "annotation/set.h"

namespace kova::anno {

// Makes a keyed set the current one for the length of a call, and restores
// the set that was current before (a host may call in from a dialog, menu or
// callback of another set). The set stays alive while the scope lasts, even
// when the host destroys it meanwhile.
class SetScope {
 public:
  explicit SetScope(int key);
  // The set of the last keyed call, for the keyless exports.
  struct LastUsed {};
  explicit SetScope(LastUsed);
  ~SetScope();
  SetScope(const SetScope&) = delete;
  SetScope& operator=(const SetScope&) = delete;
  explicit operator bool() const { return set_ != nullptr; }
  Set& set() const { return *set_; }

 private:
  void Enter();
  std::shared_ptr<Set> set_;
  Set* previous_ = nullptr;
};

void InitSet(int key, HWND window, int userData, KOVA_CREATE_DONE createDone,
             KOVA_CUSTOM_DRAW customDraw, KOVA_CUSTOM_HARD_DRAW customHardDraw,
             KOVA_PRE_DRAW preDraw, KOVA_POST_DRAW postDraw, const char* stampsPath);
bool DestroySet(int key);

void ClearAllObjects(Set& s);
int NextObjectId(const Set& s);
// Registers a new object: entry id, object name, callbacks. -1 when full.
int AddEntry(Set& s, int type, std::shared_ptr<AObject> object, const char* displayName);
// A new object from the text of a record (a saved line or a create
// function's text); null for an unknown type.
std::shared_ptr<AObject> MakeFromText(int type, std::string_view text);
int TypeOfTag(const std::string& tag);
const char* DisplayName(int type);
const char* LoadedName(int type);

void DeleteSelected(Set& s, bool suppressRedraw);
int MouseMonitor(Set& s, UINT message, LPARAM lParam);
void MenuMessage(Set& s, int id);

void DrawSet(Set& s, double zoom, int scrollX, int scrollY, unsigned short originX,
             unsigned short originY, int border, HDC dc, bool whole);
void HardDrawSet(Set& s, HBITMAP bitmap);

// Container save and load (text in memory, without the disk's CR LF).
std::string SerializeObjects(Set& s);
int LoadPage(Set& s, long page, std::string_view container);

}  // namespace kova::anno
