// A real window hosting an annotation set, as an application does: it
// forwards menu commands to MenuMsg and records what the layer posts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kova.h"

namespace kova::test {

struct HostOptions {
  int width = 400, height = 300;
  KOVA_CREATE_DONE createDone = nullptr;
  KOVA_CUSTOM_DRAW customDraw = nullptr;
  KOVA_CUSTOM_HARD_DRAW customHardDraw = nullptr;
  KOVA_PRE_DRAW preDraw = nullptr;
  KOVA_POST_DRAW postDraw = nullptr;
  std::string stamps = "written/stamps.ann";
  int userData = 7;
};

class Host {
 public:
  explicit Host(int key, HostOptions options = {});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  int key() const { return key_; }
  HWND window() const { return window_; }
  void Mouse(UINT message, int x, int y);
  void Drag(int x0, int y0, int x1, int y1, int steps = 4);
  void Click(int x, int y) {
    Mouse(WM_LBUTTONDOWN, x, y);
    Mouse(WM_LBUTTONUP, x, y);
  }
  void Pump();
  void Paint(double zoom = 1.0, int scrollX = 0, int scrollY = 0) {
    DrawAnnotation(key_, zoom, scrollX, scrollY, 0, 0, 0, nullptr);
  }
  // The set as the only page 0 of a container, or "" for an empty set.
  std::string Save(unsigned short page = 0);
  int Load(const std::string& text, unsigned short page = 0) {
    return StreamLoadAnnotation(key_, page, text.c_str());
  }
  // The record lines of page 0 (without length and line end).
  std::vector<std::string> Records();

  // Runs when WM_APP arrives: what a host does from its message loop while
  // one of the layer's dialogs or menus is open.
  std::function<void()> onApp;
  std::vector<int> commands;
  std::vector<std::pair<WPARAM, LPARAM>> posted;

 private:
  static LRESULT CALLBACK Procedure(HWND, UINT, WPARAM, LPARAM);
  int key_;
  HWND window_;
};

// A 32-bit top-down picture of `width` by `height` that a test draws into.
class Picture {
 public:
  Picture(int width, int height, COLORREF fill = RGB(255, 255, 255));
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  HDC dc() const { return dc_; }
  COLORREF at(int x, int y) const;
  int count(COLORREF colour, int x0, int y0, int x1, int y1) const;
  void SavePng(const std::string& name) const;  // a PPM for looking at

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  std::uint32_t* bits_ = nullptr;
};

}  // namespace kova::test
