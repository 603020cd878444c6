/*
 * A background thread polls the top-level windows of the process for a visible dialog, copies its
 * caption and longest static text into a list, and posts the answer. The list is shared with the
 * test's thread under a mutex. Destruction sets a stop flag and joins the thread.
 */
#include "support/message_boxes.h"

#include <chrono>

namespace kova::test {

namespace {

struct Found {
  DWORD process;
  HWND box = nullptr;
};

BOOL CALLBACK findBox(HWND window, LPARAM param) {
  auto* f = reinterpret_cast<Found*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char cls[32] = {};
  GetClassNameA(window, cls, sizeof cls);
  if (pid == f->process && std::string(cls) == "#32770" && IsWindowVisible(window)) {
    f->box = window;
    // FALSE ends the enumeration, so one box is handled per pass.
    return FALSE;
  }
  return TRUE;
}

struct Parts {
  std::string text;
  HWND firstButton = nullptr;
};

BOOL CALLBACK readChild(HWND child, LPARAM param) {
  auto* p = reinterpret_cast<Parts*>(param);
  char cls[32] = {};
  GetClassNameA(child, cls, sizeof cls);
  char text[512] = {};
  GetWindowTextA(child, text, sizeof text);
  std::string c(cls);
  // A box may hold several Static controls, its icon among them, so the longest text is kept as
  // the message.
  if (c == "Static" && std::string(text).size() > p->text.size()) p->text = text;
  if (c == "Button" && p->firstButton == nullptr) p->firstButton = child;
  return TRUE;
}

}  // namespace

// thread_ is declared last, so the mutex, list and flag exist before run() starts.
MessageBoxWatcher::MessageBoxWatcher() : thread_([this] { run(); }) {}

MessageBoxWatcher::~MessageBoxWatcher() {
  stop_ = true;
  thread_.join();
}

std::vector<ShownBox> MessageBoxWatcher::seen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_;
}

void MessageBoxWatcher::run() {
  while (!stop_) {
    Found f{GetCurrentProcessId()};
    EnumWindows(findBox, reinterpret_cast<LPARAM>(&f));
    if (f.box != nullptr) {
      char caption[256] = {};
      GetWindowTextA(f.box, caption, sizeof caption);
      Parts parts;
      EnumChildWindows(f.box, readChild, reinterpret_cast<LPARAM>(&parts));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back({caption, parts.text});
      }
      // The answer is posted, not sent, so the watcher does not block while the box's own thread
      // acts on it.
      if (parts.firstButton != nullptr)
        PostMessageA(f.box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(parts.firstButton), BN_CLICKED),
                     reinterpret_cast<LPARAM>(parts.firstButton));
      else
        PostMessageA(f.box, WM_CLOSE, 0, 0);
      // Wait for the box to go before looking again.
      for (int i = 0; i < 200 && IsWindow(f.box); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

}  // namespace kova::test
