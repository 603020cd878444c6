// What the scanning tests share: a host window with its message loop that
// notes the library's state and image messages, the timeline that the host
// and the test scanner write together (each triplet in the order it arrives,
// the window messages between them), and the check of delivered pages
// against the pictures the test scanners make.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kova.h"
#include "support/dib_builder.h"
#include "support/files.h"
#include "twain/scripted_image.h"

namespace kova::test {

inline std::string WindowsDir() {
  char b[MAX_PATH] = {};
  GetWindowsDirectoryA(b, MAX_PATH);
  return b;
}

inline std::string LogPath() { return Written("twain-timeline.txt"); }

inline void Note(const std::string& line) {
  std::ofstream(LogPath(), std::ios::app | std::ios::binary) << line << "\n";
}

// Writes a test scanner's script and starts an empty timeline; the scanner
// finds both through the two environment variables named.
inline void StartTimeline(const std::string& text, const char* scriptVariable,
                          const char* logVariable) {
  std::string script = Written("twain-script.txt");
  std::ofstream(script, std::ios::binary | std::ios::trunc) << text;
  DeleteFileA(LogPath().c_str());
  SetEnvironmentVariableA(scriptVariable, script.c_str());
  SetEnvironmentVariableA(logVariable, LogPath().c_str());
}

inline std::vector<std::string> Timeline() {
  std::vector<std::string> lines;
  std::ifstream in(LogPath(), std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& what) {
  for (const auto& l : lines)
    if (l.find(what) != std::string::npos) return true;
  return false;
}

// The lines that start with `prefix`, in order.
inline std::vector<std::string> Starting(const std::vector<std::string>& lines,
                                         const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) found.push_back(l);
  return found;
}

// The images the host's window was sent, in order.
inline std::vector<HGLOBAL> lentImages;

constexpr UINT kForeignMessage = WM_APP + 5;

inline LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  constexpr std::uint16_t kMagic = 12345;
  if (message == KOVA_WM_TWAIN_STATE) {
    auto* job = reinterpret_cast<const std::uint16_t*>(lParam);
    bool jobOk = job != nullptr && job[0] == kMagic && job[1] == wParam;
    Note("state " + std::to_string(wParam) + (jobOk ? "" : " (job record wrong)"));
    return 0;
  }
  if (message == KOVA_WM_TWAIN_IMAGE) {
    auto h = reinterpret_cast<HGLOBAL>(wParam);
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(h));
    int bits = header ? header->biBitCount : 0;
    GlobalUnlock(h);
    lentImages.push_back(h);
    Note("image bits=" + std::to_string(bits) +
         (IsWindowEnabled(window) ? " enabled" : " disabled"));
    return 0;
  }
  if (message == kForeignMessage) {
    Note("foreign message dispatched");
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// A host's own window, shown and active, with the test's thread as its loop.
// One window serves every test: without a window manager each window that
// goes away costs Wine a two-second wait.
class Host {
 public:
  Host() {
    static HWND shared = [] {
      WNDCLASSA c{};
      c.lpfnWndProc = HostProc;
      c.hInstance = GetModuleHandleA(nullptr);
      c.lpszClassName = "KovaScanHost";
      RegisterClassA(&c);
      return CreateWindowExA(0, "KovaScanHost", "Scan Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                             10, 300, 200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }();
    window = shared;
    EXPECT_NE(window, nullptr);
    SetActiveWindow(window);
    lentImages.clear();
  }
  HWND window;
};

// What the image callbacks received; the scans pass the user value 77.
inline std::vector<HGLOBAL> delivered;
inline void KOVA_CALLBACK KeepDib(HGLOBAL dib, int userData) {
  EXPECT_EQ(userData, 77);
  delivered.push_back(dib);
}
inline std::vector<std::pair<HBITMAP, HPALETTE>> deliveredPairs;
inline void KOVA_CALLBACK KeepPair(HBITMAP* bitmap, HPALETTE* palette, int) {
  deliveredPairs.emplace_back(*bitmap, *palette);
}

// The picture page `page` of depth `bits` shows, as a DIB reads it.
inline std::uint32_t PageColor(int page, int bits, int x, int y) {
  switch (bits) {
    case 24: return ScriptedRgb(page, x, y);
    case 8: return ScriptedTableColor(ScriptedIndex(page, x, y, 256));
    case 4: return ScriptedTableColor(ScriptedIndex(page, x, y, 16));
    default: return ScriptedBit(page, x, y) ? 0xFFFFFF : 0;
  }
}

// `dib` is page `page`, made at `sourceBits` and delivered at `bits`.
inline void ExpectPage(const Dib& dib, int page, int sourceBits, int bits, const std::string& what,
                       int width = 6, int height = 4) {
  // A block the library freed reads as empty (or as another page).
  ASSERT_GT(dib.size(), 0u) << what << ": no block";
  auto h = dib.header();
  ASSERT_EQ(h.biBitCount, bits) << what;
  ASSERT_EQ(h.biWidth, width) << what;
  ASSERT_EQ(h.biHeight, height) << what;
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (dib.rgb(x, y) != PageColor(page, sourceBits, x, y) && wrong++ < 3)
        ADD_FAILURE() << what << " pixel " << x << "," << y << std::hex << " " << dib.rgb(x, y)
                      << " != " << PageColor(page, sourceBits, x, y);
  EXPECT_EQ(wrong, 0) << what;
}

}  // namespace kova::test
