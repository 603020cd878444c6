// The write core: depth conversion, the option list of every page this
// library writes, and the save engine; and taking an append back.
#include <ctime>
#include <string>

#include "core/dib.h"
#include "tiff/cores.h"
#include "tiff/depth.h"
#include "tiff/ifd.h"
#include "tiff/tiff_io.h"
#include "tiff/writer.h"

namespace kova::tiff {

namespace {

// Placeholder texts that reserve room writetagstring can fill later.
std::string placeholder(const char* text, std::size_t length) {
  std::string s(text);
  s.resize(length, ' ');
  return s;
}

const char* schemeName(int compression) {
  switch (compression) {
    case kModifiedHuffman: return "MODCCITT";
    case kGroup3: return "GROUP3";
    case kGroup4: return "GROUP4";
    case kLzw: return "LZW";
    default: return "PACKBITS";
  }
}

}  // namespace

Status TiffWriteDib(TTIF& object, const char* name, int compression, int bits, bool append,
                    HGLOBAL dib, AppendUndo* undo, std::uint32_t endLink) {
  if (dib == nullptr || !object.valid) return kFail;
  if (compression == kModifiedHuffman || compression == kGroup3 || compression == kGroup4) bits = 1;
  // Pack mode copies pages at their own depth; 16- and 32-bit pictures are
  // colour and are stored at 24 bits in any case.
  // A conversion that gives nothing writes the picture as it is.
  GlobalMem converted;
  WriteDepth(dib, object.packMode ? DibBitCount(dib) : bits, converted);

  OptionList o;
  o.OptionListSet("TIFF_IMAGEDESCRIPTION", placeholder("100 characters", 102));
  char when[32] = {};
  std::time_t now = std::time(nullptr);
  if (const std::tm* local = std::localtime(&now))
    std::strftime(when, sizeof when, "%Y:%m:%d %H:%M:%S", local);
  o.OptionListSet("TIFF_DATETIME", when);
  o.OptionListSet("TIFF_ARTIST", placeholder("50 characters", 51));
  o.OptionListSet("TIFF_COPYRIGHT", placeholder("100 characters", 102));
  o.OptionListSet("EXTENSION", "TIF");
  if (compression == 0 || compression == kUncompressed) {
    o.OptionListSet("COMPRESS", "OFF");
  } else {
    o.OptionListSet("COMPRESS", "ON");
    o.OptionListSet("TIFF_COMPRESS", schemeName(compression));
  }
  if (append)
    o.OptionListSet("APPEND", "ON");
  else
    o.OptionListSet("OVERWRITE", "ON");
  return TiffSaveImage(object, name, converted ? converted.get() : dib, o, undo, endLink);
}

Status TiffUndoAppend(TTIF& object, const char* name, const AppendUndo& undo) {
  if (undo.newFile && !object.inMemory()) return DeleteFileA(name) ? kOk : kFail;
  auto f = TiffFile::TiffFileOpen(object, name, TiffFile::kReadWrite);
  if (!f) return kFail;
  auto header = ReadHeader(*f);
  if (!header) return kFail;
  std::uint8_t zero[4] = {};
  return f->writeAt(undo.link, zero, 4) && f->truncate(undo.oldSize) ? kOk : kFail;
}

}  // namespace kova::tiff
