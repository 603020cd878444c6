/*
 * Drives an annotation set through a real window and reads the results back for tests.
 * Constructing a Host makes the window, enters it in a map from handle to Host and then ties the
 * set to it; the window procedure looks up that map to decide which Host records a command, a
 * posted selection or a WM_APP call. Mouse input goes straight to MouseMon, and the message queue
 * is drained afterwards so that posted messages have arrived before a test looks. Picture stands
 * apart: a memory bitmap whose pixels are read back directly.
 */
#include "annotation/host.h"

#include <cstdio>
#include <map>

#include "support/files.h"

namespace kova::test {

namespace {
std::map<HWND, Host*>& Hosts() {
  static std::map<HWND, Host*> hosts;
  return hosts;
}
const char* kClass = "KovaAnnotationHost";
}  // namespace

LRESULT CALLBACK Host::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto it = Hosts().find(window);
  // An entry is made after CreateWindowA returns and erased before DestroyWindow, so messages sent
  // while the window is being made or torn down find no Host and take the default path.
  Host* host = it == Hosts().end() ? nullptr : it->second;
  if (host != nullptr) {
    if (message == WM_COMMAND) {
      host->commands.push_back(LOWORD(wParam));
      MenuMsg(host->key_, LOWORD(wParam));
      return 0;
    }
    if (message == WM_APP) {
      if (host->onApp) host->onApp();
      return 0;
    }
    if (message == KOVA_ANNO_SELECTION) {
      host->posted.push_back({wParam, lParam});
      return 0;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

Host::Host(int key, HostOptions o) : key_(key) {
  // The static runs the registration once per process; a class name can't be registered a second
  // time.
  static bool registered = [] {
    WNDCLASSA c{};
    c.lpfnWndProc = Procedure;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = kClass;
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    return RegisterClassA(&c) != 0;
  }();
  (void)registered;
  window_ = CreateWindowA(kClass, "host", WS_POPUP | WS_VISIBLE, 0, 0, o.width, o.height, nullptr,
                          nullptr, GetModuleHandleA(nullptr), nullptr);
  Hosts()[window_] = this;
  InitAnnotation(key, window_, o.userData, o.createDone, o.customDraw, o.customHardDraw, o.preDraw,
                 o.postDraw, o.stamps.c_str());
  Pump();
}

Host::~Host() {
  DestroyAnnotation(key_);
  Hosts().erase(window_);
  DestroyWindow(window_);
  Pump();
}

void Host::Pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

void Host::Mouse(UINT message, int x, int y) {
  MouseMon(key_, message, 0, MAKELPARAM(x, y));
  Pump();
}

void Host::Drag(int x0, int y0, int x1, int y1, int steps) {
  Mouse(WM_LBUTTONDOWN, x0, y0);
  // Multiplying before dividing makes the last step land exactly on the end point: x from 100 to
  // 40 in four steps gives 85, 70, 55, 40.
  for (int i = 1; i <= steps; ++i)
    Mouse(WM_MOUSEMOVE, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  Mouse(WM_LBUTTONUP, x1, y1);
}

std::string Host::Save(unsigned short page) {
  char* text = nullptr;
  int n = StreamSaveAnnotation(key_, page, &text);
  std::string out = text ? std::string(text) : std::string();
  if (text) GlobalFree(text);
  // The returned length must match the text, and a null text needs length 0. The marker string
  // makes the caller's comparison fail visibly.
  if (n != static_cast<int>(out.size())) return "length mismatch";
  return out;
}

std::vector<std::string> Host::Records() {
  std::string c = Save();
  std::vector<std::string> lines;
  if (c.empty()) return lines;
  // Skip the header and the one directory line.
  std::size_t pos = 22 + 25;
  while (pos < c.size()) {
    std::size_t space = c.find(' ', pos);
    std::size_t end = c.find('\n', space);
    lines.push_back(c.substr(space + 1, end - space - 1));
    pos = end + 1;
  }
  return lines;
}

Picture::Picture(int width, int height, COLORREF fill) : width_(width), height_(height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // The negative height puts row 0 first in memory, which at() relies on when it indexes y *
  // width_ + x.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bits_ = static_cast<std::uint32_t*>(bits);
  dc_ = CreateCompatibleDC(nullptr);
  old_ = SelectObject(dc_, bitmap_);
  HBRUSH b = CreateSolidBrush(fill);
  RECT r{0, 0, width, height};
  FillRect(dc_, &r, b);
  DeleteObject(b);
}

Picture::~Picture() {
  // A bitmap can't be deleted while it is selected into a device context, so the old one goes back
  // first.
  SelectObject(dc_, old_);
  DeleteDC(dc_);
  DeleteObject(bitmap_);
}

COLORREF Picture::at(int x, int y) const {
  // GDI may still hold batched drawing; without the flush the memory could lack it.
  GdiFlush();
  std::uint32_t v = bits_[y * width_ + x];
  // The bitmap stores red in bits 16 to 23, a COLORREF in bits 0 to 7: pixel 0xFF0000 becomes
  // 0x0000FF.
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

int Picture::count(COLORREF colour, int x0, int y0, int x1, int y1) const {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += at(x, y) == colour;
  return n;
}

void Picture::SavePng(const std::string& name) const {
  std::FILE* f = std::fopen(Written(name + ".ppm").c_str(), "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P6\n%d %d\n255\n", width_, height_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      COLORREF c = at(x, y);
      unsigned char rgb[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
      std::fwrite(rgb, 1, 3, f);
    }
  std::fclose(f);
}

}  // namespace kova::test
