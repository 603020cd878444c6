// Playing a metafile into a bitmap: the export WMFtoDDB and the body that
// the DXF bitmap road shares with it.
#include "core/boundary.h"
#include "core/handles.h"
#include "kova.h"
#include "vector/wmf/metafile.h"

namespace kova {

namespace {

// Selects a palette as background palette and realises it; the previous
// one comes back on exit.
class BackgroundPalette {
 public:
  BackgroundPalette(HDC dc, HPALETTE palette)
      : dc_(dc), old_(palette ? SelectPalette(dc, palette, TRUE) : nullptr) {
    if (palette != nullptr) RealizePalette(dc);
  }
  BackgroundPalette(const BackgroundPalette&) = delete;
  BackgroundPalette& operator=(const BackgroundPalette&) = delete;
  ~BackgroundPalette() {
    if (old_ != nullptr) SelectPalette(dc_, old_, TRUE);
  }

 private:
  HDC dc_;
  HPALETTE old_;
};

}  // namespace

bool PlayIntoBitmap(HMETAFILE metafile, HBITMAP bitmap, HPALETTE palette, int extentX,
                    int extentY) {
  WindowDC window(GetActiveWindow());
  if (!window) return false;
  MemoryDC memory(window.get());
  if (!memory) return false;
  HDC dc = memory.get();
  SelectGuard selectBitmap(dc, bitmap);
  BackgroundPalette selectPalette(dc, palette);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetWindowExtEx(dc, extentX, extentY, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SetViewportExtEx(dc, kPlayWidth, kPlayHeight, nullptr);
  SetTextAlign(dc, TA_BOTTOM);
  // The black pen and brush paint the background and stay selected while
  // the metafile plays: a figure drawn without choosing its own is black.
  Pen black(CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
  Brush blackBrush(CreateSolidBrush(RGB(0, 0, 0)));
  SelectGuard pen(dc, black.get());
  SelectGuard brush(dc, blackBrush.get());
  Rectangle(dc, 0, 0, extentX, extentY);
  PlayMetaFile(dc, metafile);
  return true;
}

}  // namespace kova

using namespace kova;

extern "C" short KOVA_API WMFtoDDB(HMETAFILE metafile, HBITMAP* bitmap, HPALETTE* palette) {
  return guarded<short>(KOVA_FAIL, KOVA_FAIL, 0, [&]() -> short {
    if (metafile == nullptr || bitmap == nullptr || *bitmap == nullptr) return KOVA_FAIL;
    BITMAP info{};
    if (GetObjectA(*bitmap, sizeof info, &info) == 0) return KOVA_FAIL;
    HPALETTE pal = palette != nullptr ? *palette : nullptr;
    return PlayIntoBitmap(metafile, *bitmap, pal, info.bmWidth, info.bmHeight) ? KOVA_OK
                                                                               : KOVA_FAIL;
  });
}
