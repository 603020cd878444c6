// The one picture loader of the picture and rubber-stamp annotations: the
// library's own exported file readers, chosen by the extensions the path
// holds, at the screen's colour depth.
#include <algorithm>
#include <cctype>

#include "annotation/shapes.h"
#include "core/module.h"

namespace kova::anno {

namespace {

// The readers are looked up by export name, so that a family that is not
// part of this build simply reads nothing.
using PlainReader = short(KOVA_API*)(const char*, short, short, HBITMAP*, HPALETTE*, int,
                                     KOVA_PROGRESS, short);
using GifReader = short(KOVA_API*)(const char*, short, short, HBITMAP*, HPALETTE*, int,
                                   KOVA_PROGRESS, short, const char*, short*);
using PcdReader = short(KOVA_API*)(const char*, short, short, short, HBITMAP*, HPALETTE*, int,
                                   KOVA_PROGRESS, short);
using JpegReader = short(KOVA_API*)(const char*, short, short, short, HBITMAP*, HPALETTE*, int,
                                    KOVA_PROGRESS, short);
using TiffReader = short(KOVA_API*)(const char*, short, short, short, short, HBITMAP*, HPALETTE*,
                                    int, KOVA_PROGRESS, short, const char*);

// GetProcAddress gives null when this module has no export of that name, so callers test the
// result before calling it. The cast cannot check anything: Fn has to match the export's
// parameters exactly.
template <class Fn>
Fn Reader(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(ModuleInstance, name)));
}

// Bits per pixel times planes gives the depth: 8 bits on 1 plane ask for 8, 32 bits for 32. A
// 16-bit screen is raised to 24, and 24 also serves when there is no window DC.
short ScreenDepth() {
  WindowDC dc(Current().window);
  int bits = dc ? GetDeviceCaps(dc.get(), BITSPIXEL) * GetDeviceCaps(dc.get(), PLANES) : 24;
  return static_cast<short>(bits == 16 ? 24 : bits);
}

constexpr short kSilent = 0, kShow = 1, kNoDither = 0;

}  // namespace

// Readers run in the order of the tests below, not in the order of the path: "a.bmp.gif" goes
// through the GIF reader and then the BMP reader, and the BMP result stays. A path that matches no
// test gives an empty Picture, which PaintPicture skips.
Picture LoadPicture(const std::string& path) {
  std::string upper = path;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  // Points into upper, which must therefore stay unchanged until the last reader has returned. The
  // readers get the upper-case path, which works because Windows ignores case in file names by
  // default.
  const char* file = upper.c_str();
  const short depth = ScreenDepth();
  Picture picture;
  // Searches the whole path, so ".TIF" also matches "SCAN.TIFF", and a folder name can match too.
  auto has = [&](const char* ext) { return upper.find(ext) != std::string::npos; };
  // A later reader's result replaces an earlier one's.
  auto take = [&](HBITMAP b, HPALETTE p) {
    picture.bitmap.reset(b);
    picture.palette.reset(p);
  };
  auto plain = [&](const char* ext, const char* name) {
    if (!has(ext)) return;
    auto read = Reader<PlainReader>(name);
    HBITMAP b = nullptr;
    HPALETTE p = nullptr;
    if (read != nullptr) read(file, depth, kNoDither, &b, &p, 0, nullptr, kSilent);
    take(b, p);
  };
  plain(".PNG", "readpngfile");
  plain(".PCX", "readpcxfile");
  if (has(".GIF")) {
    auto read = Reader<GifReader>("readgiffile");
    HBITMAP b = nullptr;
    HPALETTE p = nullptr;
    short background = 0;
    if (read != nullptr)
      read(file, depth, kNoDither, &b, &p, 0, nullptr, kSilent, nullptr, &background);
    take(b, p);
  }
  if (has(".PCD")) {
    auto read = Reader<PcdReader>("readpcdfile");
    HBITMAP b = nullptr;
    HPALETTE p = nullptr;
    if (read != nullptr) read(file, depth, 1, 0, &b, &p, 0, nullptr, kSilent);
    take(b, p);
  }
  if (has(".JPG")) {
    auto read = Reader<JpegReader>("readjpgfile");
    HBITMAP b = nullptr;
    HPALETTE p = nullptr;
    if (read != nullptr) read(file, depth, 1, kNoDither, &b, &p, 0, nullptr, kShow);
    take(b, p);
  }
  plain(".BMP", "readbmpfile");
  if (has(".TIF")) {
    auto read = Reader<TiffReader>("readtiffile");
    HBITMAP b = nullptr;
    HPALETTE p = nullptr;
    if (read != nullptr) read(file, depth, 0, 0, 100, &b, &p, 0, nullptr, 0, nullptr);
    take(b, p);
  }
  return picture;
}

void PaintPicture(HDC dc, const Picture& p, int l, int t, int w, int h, bool setStretchMode) {
  if (!p.bitmap) return;
  MemoryDC memory(dc);
  if (!memory) return;
  if (p.palette) {
    SelectPalette(memory.get(), p.palette.get(), FALSE);
    RealizePalette(memory.get());
    // The palette stays selected in the target, as a host painting the
    // picture expects.
    SelectPalette(dc, p.palette.get(), FALSE);
  }
  BITMAP info{};
  GetObjectA(p.bitmap.get(), sizeof info, &info);
  // Declared after the memory DC, so that its scope ends first and the bitmap is released before
  // the DC goes away.
  SelectGuard picture(memory.get(), p.bitmap.get());
  // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining their bits,
  // which would distort colours. With the flag false, the mode already set in the target applies.
  if (setStretchMode) SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, l, t, w, h, memory.get(), 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
}

}  // namespace kova::anno
