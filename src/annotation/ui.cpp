// Popup menus, the colour chooser and dialog start-up for the annotation layer.
#include "annotation/ui.h"

#include <commdlg.h>

#include "annotation/ini.h"
#include "annotation/set.h"
#include "core/module.h"

namespace kova::anno {

namespace {

// Owns a menu until it is destroyed with its submenus.
class MenuHandle {
 public:
  MenuHandle() : menu_(CreatePopupMenu()) {}
  ~MenuHandle() {
    if (menu_ != nullptr) DestroyMenu(menu_);
  }
  MenuHandle(const MenuHandle&) = delete;
  MenuHandle& operator=(const MenuHandle&) = delete;
  HMENU get() const { return menu_; }
  // Gives up ownership: the destructor then finds null and leaves the menu alone.
  HMENU release() {
    HMENU m = menu_;
    menu_ = nullptr;
    return m;
  }

 private:
  HMENU menu_;
};

const char* CaptionOf(const MenuItem& item) {
  return item.dialogCaption ? DialogCaption(item.key.c_str()) : MenuCaption(item.key.c_str());
}

// The order of tests decides an entry's kind: a non-empty `sub` makes a submenu, whose `id` and
// `enabled` are ignored, then an empty key makes a separator, and the rest are commands. Submenus
// are filled by recursion.
void Fill(HMENU menu, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    if (!item.sub.empty()) {
      MenuHandle sub;
      Fill(sub.get(), item.sub);
      // The parent owns the submenu from here on.
      AppendMenuA(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub.release()),
                  CaptionOf(item));
    } else if (item.key.empty()) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(menu, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED),
                  static_cast<UINT_PTR>(item.id), CaptionOf(item));
    }
  }
}

}  // namespace

void ShowPopupMenu(int x, int y, const std::vector<MenuItem>& items) {
  HWND window = Current().window;
  MenuHandle menu;
  if (menu.get() == nullptr) return;
  Fill(menu.get(), items);
  POINT p{x, y};
  ClientToScreen(window, &p);
  // Returns once the menu has closed, so the handle may destroy it afterwards. Without
  // TPM_RETURNCMD the choice goes to `window` as a message.
  TrackPopupMenu(menu.get(), TPM_RIGHTBUTTON, p.x, p.y, 0, window, nullptr);
}

// Caption keys are built from `word`: "Note" gives "DeleteNote" and "NoteProperties".
void ShowClassMenu(int x, int y, const char* word, std::vector<MenuItem> properties, bool editShape,
                   std::vector<MenuItem> tail) {
  std::vector<MenuItem> items;
  if (editShape) {
    items.push_back({kCmdEditShape, "EditShape"});
    items.push_back(Separator());
  }
  items.push_back({kCmdDelete, std::string("Delete") + word});
  items.push_back(Separator());
  items.push_back({kCmdFront, "BringToFront"});
  items.push_back({kCmdBack, "SendToBack"});
  items.push_back(Separator());
  // `tail` joins the properties submenu, not the top level. Were both lists empty, Fill would add
  // a plain entry with id 0 instead of a submenu.
  for (MenuItem& t : tail) properties.push_back(std::move(t));
  items.push_back({0, std::string(word) + "Properties", std::move(properties)});
  ShowPopupMenu(x, y, items);
}

// `colour` changes only on OK. `customColours` must point to 16 entries, which the dialog may also
// rewrite.
bool ChooseColour(COLORREF& colour, COLORREF initial, COLORREF* customColours) {
  CHOOSECOLORA request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = Current().window;
  request.rgbResult = initial;
  request.lpCustColors = customColours;
  request.Flags = CC_RGBINIT;
  if (!ChooseColorA(&request)) return false;
  colour = request.rgbResult;
  return true;
}

void SetCaptions(HWND dialog, const char* title,
                 std::initializer_list<std::pair<int, const char*>> items) {
  SetWindowTextA(dialog, DialogCaption(title));
  for (auto [id, key] : items) SetDlgItemTextA(dialog, id, DialogCaption(key));
}

bool ChoosePictureFile(HWND owner, const char* tiffLabel, std::string& path) {
  using namespace std::string_literals;
  // The filter is label and pattern pairs split by null characters and ended by two. The `s`
  // suffix keeps those embedded nulls, where a plain C string would stop at the first.
  const std::string filter = "bmp\0*.bmp\0jpeg\0*.jpg\0gif\0*.gif\0pcx\0*.pcx\0png\0*.png\0"s +
                             tiffLabel + "\0*.tif\0pcd\0*.pcd\0\0"s;
  // `file` supplies the name shown at first and receives the result; a path that doesn't fit its
  // 256 bytes makes the call fail, leaving `path` unchanged.
  char file[256] = "*.bmp", title[256] = {}, folder[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof folder, folder);
  OPENFILENAMEA request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = owner;
  request.lpstrFilter = filter.c_str();
  request.nFilterIndex = 1;
  request.lpstrFile = file;
  request.nMaxFile = sizeof file;
  request.lpstrFileTitle = title;
  request.nMaxFileTitle = sizeof title;
  request.lpstrInitialDir = folder;
  request.lpstrDefExt = "BMP";
  if (!GetOpenFileNameA(&request)) return false;
  path = file;
  return true;
}

// Blocks until the procedure ends the dialog and returns the value it ended with, or 0 or -1 if
// the dialog couldn't be started. The template is looked up in `ModuleInstance`, which must be set
// by then.
INT_PTR RunDialog(const char* name, DLGPROC procedure, LPARAM parameter, HWND owner) {
  return DialogBoxParamA(ModuleInstance, name, owner ? owner : Current().window, procedure,
                         parameter);
}

}  // namespace kova::anno
