/*
 * A polling thread collects the visible menus and dialogs of the process, notes each one's caption
 * and calls the test's handler on that same thread. The handler answers through the free functions
 * below, which send messages to read or set state and post those that choose or close. Only the
 * caption list is locked; the set of handled windows belongs to the thread alone.
 */
#include "support/ui_answerer.h"

#include <chrono>

namespace kova::test {

namespace {

constexpr UINT kGetMenuHandle = 0x01E1;  // MN_GETHMENU

struct Scan {
  DWORD process;
  std::vector<std::pair<HWND, bool>> found;
};

BOOL CALLBACK FindShown(HWND window, LPARAM param) {
  auto* s = reinterpret_cast<Scan*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char cls[32] = {};
  GetClassNameA(window, cls, sizeof cls);
  std::string c(cls);
  // Windows are only gathered here and handled after the enumeration, since a handler may close
  // them.
  if (pid == s->process && IsWindowVisible(window) && (c == "#32768" || c == "#32770"))
    s->found.push_back({window, c == "#32768"});
  return TRUE;
}

void Key(HWND window, WPARAM key) {
  PostMessageA(window, WM_KEYDOWN, key, 0);
  PostMessageA(window, WM_KEYUP, key, 0);
  // The pause lets the menu act on one key before the next is posted.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

}  // namespace

// The handler is stored before the thread starts, because it is declared first and thread_ last.
UiAnswerer::UiAnswerer(Handler handler)
    : handler_(std::move(handler)), thread_([this] { run(); }) {}

UiAnswerer::~UiAnswerer() {
  stop_ = true;
  thread_.join();
}

std::vector<std::string> UiAnswerer::captions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return captions_;
}

void UiAnswerer::run() {
  while (!stop_) {
    Scan scan{GetCurrentProcessId(), {}};
    EnumWindows(FindShown, reinterpret_cast<LPARAM>(&scan));
    for (auto [window, menu] : scan.found) {
      // A window left open by its handler is not offered again. Once hidden or destroyed it leaves
      // the set, so showing it again counts as new.
      if (handled_.count(window) != 0) continue;
      handled_.insert(window);
      // Gives a window that has just become visible time to settle before it is read.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      char caption[256] = {};
      GetWindowTextA(window, caption, sizeof caption);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        captions_.push_back(menu ? "#menu" : caption);
      }
      // Called without the lock, so a handler may itself call captions().
      handler_({window, menu, caption});
    }
    // A window handle may be reused once its window has gone.
    for (auto it = handled_.begin(); it != handled_.end();)
      it = IsWindow(*it) && IsWindowVisible(*it) ? std::next(it) : handled_.erase(it);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::string> MenuItems(HWND menuWindow) {
  HMENU menu = reinterpret_cast<HMENU>(SendMessageA(menuWindow, kGetMenuHandle, 0, 0));
  std::vector<std::string> items;
  int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    char text[128] = {};
    // Looked up by position, so separators count in the index here and in MenuItemGreyed.
    GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    items.push_back(text);
  }
  return items;
}

bool MenuItemGreyed(HWND menuWindow, int index) {
  HMENU menu = reinterpret_cast<HMENU>(SendMessageA(menuWindow, kGetMenuHandle, 0, 0));
  return (GetMenuState(menu, static_cast<UINT>(index), MF_BYPOSITION) & MF_GRAYED) != 0;
}

void PickMenuItem(HWND menuWindow, int selectableIndex, bool openSubmenu, bool firstSelected) {
  // Index 2 takes three downs when nothing is selected yet, and two when the first item already
  // is.
  for (int i = firstSelected ? 1 : 0; i <= selectableIndex; ++i) Key(menuWindow, VK_DOWN);
  Key(menuWindow, openSubmenu ? VK_RIGHT : VK_RETURN);
}

void CloseMenu(HWND menuWindow) {
  Key(menuWindow, VK_ESCAPE);
  Key(menuWindow, VK_ESCAPE);
}

std::string ControlText(HWND dialog, int id) {
  char text[1024] = {};
  SendDlgItemMessageA(dialog, id, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

void SetControlText(HWND dialog, int id, const std::string& text) {
  SendDlgItemMessageA(dialog, id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void SelectCombo(HWND dialog, int id, int index) {
  SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int ComboSelection(HWND dialog, int id) {
  return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
}

void PressButton(HWND dialog, int id) {
  // Posted so that the caller does not wait for whatever the button's command runs.
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace kova::test
