// An open TIFF image: page selection, and the strip decoder that turns the
// selected page into a packed DIB.
#pragma once

#include <windows.h>

#include <optional>

#include "core/handles.h"
#include "core/status.h"
#include "tiff/ifd.h"
#include "tiff/tiff_io.h"
#include "tiff/ttif.h"

namespace kova::tiff {

class ImgHandle {
 public:
  // Opens `name` (or the object's block): 100 bytes can be read, starting
  // with "II" or "MM", and the first page is readable. Empty otherwise.
  static std::optional<ImgHandle> ImgOpen(TTIF& object, const char* name);

  // Selects a page; one at or beyond the count selects page 0. False for a
  // negative page or one whose IFD cannot be read. The chain is walked only
  // as far as the page.
  bool ImgSelectPage(int page);
  // Selects the page whose IFD lies at `offset` (found by a walk of the caller's).
  bool ImgSelectIfd(std::uint32_t offset);
  const TiffIfdInfo& info() const { return info_; }
  // The counted pages of the file, walked for on the first call.
  int pageCount();

  // The selected page at its natural depth, then at `bits` when `convert`.
  // Empty on failure (a page cut short gives the rows decoded so far).
  GlobalMem ImgGetDIB(bool convert, int bits);

 private:
  ImgHandle(TTIF& object, TiffFile file, TiffHeader header)
      : object_(&object), file_(std::move(file)), header_(header) {}
  TTIF* object_;
  TiffFile file_;
  TiffHeader header_;
  TiffIfdInfo info_;
  int pages_ = -1;  // not counted yet
};

// The bitmap readers' DIB-to-bitmap step: the object's scale, an 8,000,000
// byte budget and a step-down of the scale until a bitmap can be made.
Status TiffDibToDdb(TTIF& object, HGLOBAL dib, HBITMAP* bitmap, HPALETTE* palette);

}  // namespace kova::tiff
