// The layer's user interface pieces shared by every class: the popup menu
// builder, the colour chooser and modal dialogs on the library's resources.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace kova::anno {

class AObject;

enum Command : int {
  kCmdText = 101,
  kCmdIconic = 122,
  kCmdOpen = 123,
  kCmdDelete = 228,
  kCmdFont = 229,
  kCmdChangeStamp = 231,
  kCmdLineStyle = 510,
  kCmdFillStyle = 511,
  kCmdForeColor = 512,
  kCmdBackColor = 513,
  kCmdFront = 514,
  kCmdBack = 515,
  kCmdCustomName = 516,
  kCmdFontBackColor = 520,
  kCmdEditShape = 521,
  kCmdDeleteNode = 522,
  kCmdAddNode = 523,
};

struct MenuItem {
  MenuItem() = default;
  MenuItem(int i, std::string k, std::vector<MenuItem> s = {})
      : id(i), key(std::move(k)), sub(std::move(s)) {}
  int id = 0;  // 0 with no key: a separator
  std::string key;
  std::vector<MenuItem> sub;  // non-empty: a submenu captioned by key
  bool enabled = true;
  bool dialogCaption = false;  // caption from section "Dialogs"
};
inline MenuItem Separator() { return {}; }

// Shows a popup menu at a point of the view window's client area; the
// chosen command reaches the view window as WM_COMMAND.
void ShowPopupMenu(int x, int y, const std::vector<MenuItem>& items);
// The menu of an ordinary class: [Edit Shape,] Delete <word>, front, back and
// "<word> Properties" holding `properties`, then `tail`.
void ShowClassMenu(int x, int y, const char* word, std::vector<MenuItem> properties,
                   bool editShape = false, std::vector<MenuItem> tail = {});

// The colour chooser owned by the view window; true on OK.
bool ChooseColour(COLORREF& colour, COLORREF initial, COLORREF* customColours);
// Sets a dialog's title and control texts from the captions of section
// "Dialogs", each named by its key.
void SetCaptions(HWND dialog, const char* title,
                 std::initializer_list<std::pair<int, const char*>> items);
// The open-file dialog for a picture file, owned by `owner`, with one filter
// pair per format (the TIFF pair's label `tiffLabel`); true with the chosen
// full path.
bool ChoosePictureFile(HWND owner, const char* tiffLabel, std::string& path);
// Runs a dialog template of the library modally, owned by the view window.
INT_PTR RunDialog(const char* name, DLGPROC procedure, LPARAM parameter, HWND owner = nullptr);

}  // namespace kova::anno
