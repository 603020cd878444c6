// Answers the popup menus and dialogs that code under test runs modally.
// While an answerer lives, a thread finds every new visible popup menu
// (#32768) or dialog (#32770) of this process and hands it to the test's
// handler, which reads it and picks an answer with the helpers below.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kova::test {

struct ShownWindow {
  HWND window;
  bool menu;  // a popup menu, else a dialog
  std::string caption;
};

class UiAnswerer {
 public:
  using Handler = std::function<void(const ShownWindow&)>;
  explicit UiAnswerer(Handler handler);
  ~UiAnswerer();
  UiAnswerer(const UiAnswerer&) = delete;
  UiAnswerer& operator=(const UiAnswerer&) = delete;
  std::vector<std::string> captions() const;

 private:
  void run();
  Handler handler_;
  mutable std::mutex mutex_;
  std::vector<std::string> captions_;
  std::set<HWND> handled_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The item texts of a shown popup menu (separators as "").
std::vector<std::string> MenuItems(HWND menuWindow);
// Whether the item at `index` of the shown menu is greyed.
bool MenuItemGreyed(HWND menuWindow, int index);
// Moves down to the `index`-th selectable item and opens or chooses it. In a
// submenu opened from the keyboard the first item is already selected.
void PickMenuItem(HWND menuWindow, int selectableIndex, bool openSubmenu = false,
                  bool firstSelected = false);
void CloseMenu(HWND menuWindow);
// The text of a dialog control, and setting one.
std::string ControlText(HWND dialog, int id);
void SetControlText(HWND dialog, int id, const std::string& text);
void SelectCombo(HWND dialog, int id, int index);
int ComboSelection(HWND dialog, int id);
void PressButton(HWND dialog, int id);

}  // namespace kova::test
