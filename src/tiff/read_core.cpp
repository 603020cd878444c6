// The read and information cores.
#include "tiff/cores.h"
#include "tiff/reader.h"

namespace kova::tiff {

Status TiffReadDib(TTIF& object, const char* name, int bits, bool convert, int page,
                   GlobalMem& out) {
  if (!object.valid) return kFail;
  auto image = ImgHandle::ImgOpen(object, name);
  // Opening has already read page 0, so a file whose first counted page is unsupported fails for
  // any `page`; a number past the last selects the first.
  if (!image || !image->ImgSelectPage(page)) return kFail;
  out = image->ImgGetDIB(convert, bits);
  return out ? kOk : kFail;
}

Status TiffGetInfo(TTIF& object, const char* name, int page, PageInfo& info) {
  info = {};
  if (!object.valid) return kFail;
  auto image = ImgHandle::ImgOpen(object, name);
  if (!image || !image->ImgSelectPage(page)) return kFail;
  const TiffIfdInfo& i = image->info();
  info.width = static_cast<int>(i.width);
  info.height = static_cast<int>(i.length);
  // The low 16 bits in a signed short: PackBits, 32773, comes out as -32763.
  info.compression = static_cast<short>(i.compression & 0xFFFF);
  info.colourMap = i.colorMap.empty() ? 0 : 1;
  info.pages = static_cast<short>(image->pageCount());
  // The stored depth, not the DIB's: three 8-bit samples give 24, 12-bit grey gives 12.
  info.bitsPerPixel = static_cast<short>(i.bitsPerSample * i.samplesPerPixel);
  return kOk;
}

}  // namespace kova::tiff
