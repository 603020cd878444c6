// TDXF: one DXF drawing loaded for one export call, from a file or from a
// caller's global memory block, and turned into a metafile, a bitmap pair,
// a DIB or only its size.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "core/convert.h"
#include "vector/dxf/dxf_model.h"

namespace kova::dxf {

class TDXF {
 public:
  TDXF(int userData, KOVA_PROGRESS progress) : progress_{userData, progress} {}

  // Reads the drawing from `block`, from its start to its end, instead of
  // a file.
  bool SetMemorySource(HGLOBAL block);

  short ToMetafile(const char* name, HMETAFILE* metafile);
  short ToDdb(const char* name, HBITMAP* bitmap, HPALETTE* palette);
  short ToDib(const char* name, short bits, short dither, HGLOBAL* dib, short showErrors);
  short GetInfo(const char* name, short* width, short* height, short* bits);

 private:
  struct DrawingHeader {
    BITMAPINFOHEADER info{};
    RGBQUAD colors[256] = {};
  };

  bool Load(const char* name);
  short PlayToBitmap(HMETAFILE metafile, HBITMAP* bitmap, HPALETTE* palette);

  Progress progress_;
  HGLOBAL block_ = nullptr;
  bool memoryMode_ = false;
  Drawing drawing_;
  Fit fit_;
  DrawingHeader header_;
};

}  // namespace kova::dxf
