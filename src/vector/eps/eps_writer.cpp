// The EPS writer: document-structuring comments, four size definitions, the
// image as level-1 image/colorimage with hex rows or as a level-2 image
// dictionary with an ASCIIHex or LZW filter, an optional frame, and with a
// preview a DOS binary header. Lines end with CR LF; every write is checked.
#include <cstdio>
#include <functional>
#include <optional>

#include "core/byte_io.h"
#include "core/handles.h"
#include "core/pixel_steps.h"
#include "core/replace_file.h"
#include "vector/eps/eps.h"
#include "vector/eps/lzw.h"

namespace kova::eps {

namespace {

// The translate line and the frame's moveto in WriteEPSData spell 36 out as text, so a new margin
// must be changed there too.
constexpr int kMargin = 36;  // points from the lower left corner
constexpr int kPaletteEntriesPerLine = 8;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// The weights add up to 256, so the shift by 8 keeps the result in a byte: white gives 256 * 255
// >> 8 = 255, pure red 77 * 255 >> 8 = 76.
std::uint8_t Grey(RGBQUAD c) {
  return static_cast<std::uint8_t>((77u * c.rgbRed + 151u * c.rgbGreen + 28u * c.rgbBlue) >> 8);
}

// A pixel's palette index in a 1-, 4- or 8-bit row.
unsigned IndexAt(const std::uint8_t* row, int bits, int x) {
  // The leftmost pixel sits in the highest bits. In a 4-bit row x = 3 is the low half of byte 1;
  // in a 1-bit row x = 10 is byte 1 shifted right by 5.
  if (bits == 8) return row[x];
  if (bits == 4) return (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

// The key is padded to 15 columns, so it must be shorter than that to stay apart from the number.
// The reader skips the nine characters of "/ConvEpsX" and lets strtol pass over the blanks.
std::string Definition(const char* key, int value) {
  char line[64];
  std::snprintf(line, sizeof line, "%-15s%d def", key, value);
  return line;
}

}  // namespace

// Gives 0 when the memory cannot be locked or is too small to hold the size field, which WriteEPS
// then refuses like any other foreign header size.
DWORD DibHeaderSize(HGLOBAL dib) {
  GlobalLockGuard lock(dib);
  if (!lock || lock.size() < sizeof(DWORD)) return 0;
  return static_cast<const BITMAPINFOHEADER*>(lock.get())->biSize;
}

// Text and line end go out in one write, and a short count is a failure.
bool TEPS::Line(HANDLE h, std::string_view text) {
  std::string s(text);
  s += "\r\n";
  return Write(h, s.data(), static_cast<std::uint32_t>(s.size())) == s.size();
}

// Called twice for a file with a preview: first with zero lengths to reserve the space, then over
// the same bytes once the lengths are known. The PostScript therefore starts at kDosHeader.
bool TEPS::WriteHeader(HANDLE h) {
  std::uint8_t head[kDosHeader] = {};
  putLe32(head, kDosMagic);
  putLe32(head + 4, kDosHeader);
  putLe32(head + 8, psLength_);
  putLe32(head + 20, tiffOffset_);
  putLe32(head + 24, tiffLength_);
  head[28] = head[29] = 0xFF;
  return Write(h, head, kDosHeader) == kDosHeader;
}

// Entries are written red, green, blue, the order in which ReadPalette takes them back. A line
// holds eight entries, or 48 digits; the second condition flushes the single short line of a
// two-colour palette.
bool TEPS::WritePalette(HANDLE h, const DibView& dib) {
  int entries = 1 << dib.bits();
  std::string line;
  for (int i = 0; i < entries; ++i) {
    RGBQUAD c = dib.color(static_cast<unsigned>(i));
    for (std::uint8_t v : {c.rgbRed, c.rgbGreen, c.rgbBlue}) {
      line += kHexDigits[v >> 4];
      line += kHexDigits[v & 0x0F];
    }
    if ((i + 1) % kPaletteEntriesPerLine == 0 || i + 1 == entries) {
      if (!Line(h, line)) return false;
      line.clear();
    }
  }
  return true;
}

bool TEPS::WriteImage(HANDLE h, const DibView& dib) {
  const int w = dib.width(), bits = dib.bits();
  // The LZW filter can only be named in the image dictionary, so compression 2 forces the
  // dictionary at level 1 as well.
  const bool dictionary = options_.level == 2 || options_.compression == 2;
  const bool lzw = options_.compression == 2;
  // What one data row holds, and how it is made from a DIB row.
  int rowBytes = 0;
  const char* bufferMessage = nullptr;
  std::function<void(const std::uint8_t*, std::uint8_t*)> fill;
  std::uint8_t greyOf[256] = {};
  for (unsigned i = 0; i < 256; ++i) greyOf[i] = Grey(dib.color(i));
  auto rgbRow = [&dib, w, bits](const std::uint8_t* in, std::uint8_t* out) {
    if (bits == 24) {
      SwapRedBlue(in, out, std::size_t(w));
      return;
    }
    for (int x = 0; x < w; ++x, out += 3) {
      RGBQUAD c = dib.color(IndexAt(in, bits, x));
      out[0] = c.rgbRed, out[1] = c.rgbGreen, out[2] = c.rgbBlue;
    }
  };
  std::vector<std::string> space;  // the colour-space lines of the dictionary
  const char* bpc = "  /BitsPerComponent 8";
  const char* decode = "  /Decode [0 1]";
  // Grey wins over the other forms: one byte a pixel whatever the source depth, with the palette
  // turned into grey once in greyOf.
  if (options_.grey) {
    rowBytes = w;
    bufferMessage = bits == 8    ? "Could not allocate buffer for SCAN LINE encode!"
                    : bits == 24 ? "Could not allocate ENCODE scanline buffer!"
                                 : "Could not allocate space for SCAN LINE encode buffer!";
    fill = [&, w, bits](const std::uint8_t* in, std::uint8_t* out) {
      for (int x = 0; x < w; ++x) {
        if (bits == 24) {
          // RGBQUAD starts with blue, then green and red, which is the byte order of a 24-bit DIB
          // row.
          RGBQUAD c{in[3 * x], in[3 * x + 1], in[3 * x + 2], 0};
          out[x] = Grey(c);
        } else {
          out[x] = greyOf[IndexAt(in, bits, x)];
        }
      }
    };
    space = {"/DeviceGray setcolorspace"};
  } else if (!dictionary || bits == 24) {
    rowBytes = 3 * w;
    bufferMessage = "Problem allocating space for scanline encode buffer!";
    fill = rgbRow;
    space = {"/DeviceRGB setcolorspace"};
    decode = "  /Decode [0 1 0 1 0 1]";
  } else {
    // The indices stay packed as in the DIB, without its row padding: 10 pixels of 1 bit take (10
    // + 7) / 8 = 2 bytes.
    rowBytes = (w * bits + 7) / 8;
    bufferMessage = bits == 1   ? "Problem allocating space for decompression!"
                    : bits == 4 ? "Problem allocating scanline endode buffer!"
                                : "Problem allocating scanline encode buffer!";
    fill = [rowBytes](const std::uint8_t* in, std::uint8_t* out) {
      std::copy(in, in + rowBytes, out);
    };
    bpc = bits == 1 ? "  /BitsPerComponent 1" : bits == 4 ? "  /BitsPerComponent 4" : bpc;
    // For an indexed colour space the decoded value is the index itself, so the upper bound is the
    // highest index and not 1.
    decode = bits == 1 ? "  /Decode [0 1]" : bits == 4 ? "  /Decode [0 15]" : "  /Decode [0 255]";
  }

  bool ok = true;
  if (dictionary) {
    if (!options_.grey && bits != 24) {
      const char* top = bits == 1 ? " 1 <" : bits == 4 ? " 15 <" : " 255 <";
      // No line end here: the reader parses the highest index right behind "/DeviceRGB" and finds
      // the palette by the " <" that ends the line. The 20 is the length of the text.
      ok = Write(h, "[/Indexed /DeviceRGB", 20) == 20 && Line(h, top) && WritePalette(h, dib) &&
           Line(h, "> ] setcolorspace");
    } else {
      ok = Line(h, space.front());
    }
    // "image" must stay last, as currentfile delivers the data from the line after it. The matrix
    // has a positive height, so the first row sent is the bottom one; turning the row order below
    // would flip the picture.
    for (const char* l : {"<<", "  /ImageType 1", "  /Width  ConvEpsX", "  /Height ConvEpsY", bpc,
                          decode, "  /ImageMatrix [ConvEpsX 0 0 ConvEpsY 0 0]",
                          lzw ? "  /DataSource currentfile /LZWDecode filter"
                              : "  /DataSource currentfile /ASCIIHexDecode filter",
                          ">>", "image"})
      ok = ok && Line(h, l);
  } else if (options_.grey) {
    for (const char* l : {"ConvEpsX ConvEpsY 8", "[ ConvEpsX 0 0 ConvEpsY 0 0 ]",
                          "{ currentfile ConvEpsX string readhexstring pop }", "image"})
      ok = ok && Line(h, l);
  } else {
    // The procedure reads one row of three bytes a pixel per call; readhexstring passes over the
    // line ends between rows. "false 3" announces a single source with three components.
    for (const char* l :
         {"ConvEpsX ConvEpsY 8", "[ ConvEpsX 0 0 ConvEpsY 0 0 ]",
          "{ currentfile ConvEpsX 3 mul string readhexstring pop }", "false 3", "colorimage"})
      ok = ok && Line(h, l);
  }
  if (!ok) return false;

  std::vector<std::uint8_t> row;
  std::string hex;
  try {
    row.resize(static_cast<std::size_t>(rowBytes));
    // Two digits for each byte and the CR LF, so that the string does not grow inside the row
    // loop.
    if (!lzw) hex.reserve(static_cast<std::size_t>(rowBytes) * 2 + 2);
  } catch (const std::bad_alloc&) {
    Message(lzw ? bufferMessage : "Could not allocate space for ASCII conversion buffer!");
    return false;
  }
  // The encoder learns of a short write from the false result. The row loop does not look at
  // encode(), so the outcome is taken from end().
  LzwEncoder encoder([this, h](const std::uint8_t* p, std::size_t n) {
    return Write(h, p, static_cast<std::uint32_t>(n)) == n;
  });
  if (lzw && !encoder.begin()) {
    Message("Could not allocate space for LZW prefix table!");
    return false;
  }
  int height = dib.height();
  // As the reader: after every step rows, none for a short picture.
  RowProgress rowProgress(progress_, EveryNth(height, kCoarseReports, 1, 0));
  for (int y = 0; y < height && ok; ++y) {
    fill(dib.row(y), row.data());
    if (lzw) {
      encoder.encode(row);
    } else {
      hex.clear();
      for (std::uint8_t v : row) {
        hex += kHexDigits[v >> 4];
        hex += kHexDigits[v & 0x0F];
      }
      hex += "\r\n";  // a row is one line, written at once
      ok = Write(h, hex.data(), static_cast<std::uint32_t>(hex.size())) == hex.size();
    }
    // Stopping here skips encoder.end() and the final report; WriteEPSData still writes the
    // closing lines.
    if (!rowProgress.at(y + 1, y)) return false;
  }
  // The LZW data end with the last code's byte; the next line follows.
  if (lzw) ok = encoder.end() && ok;
  if (!ok) return false;
  progress_.report(100);
  return true;
}

bool TEPS::WriteEPSData(HANDLE h, const char* name, const DibView& dib) {
  const int w = dib.width(), ht = dib.height();
  bool ok = true;
  // Must come before any text, since the offsets in the header count from the start of the file.
  if (options_.previewKind != 0) ok = WriteHeader(h);
  SYSTEMTIME now;
  GetLocalTime(&now);
  char date[64];
  std::snprintf(date, sizeof date, "%%%%CreationDate: %02u/%02u/%02u %02u:%02u:%02u", now.wMonth,
                now.wDay, now.wYear % 100, now.wHour, now.wMinute, now.wSecond);
  char box[64];
  // One pixel takes half a point, rounded down as in ConvEpsWidth and ConvEpsHeight: a width of
  // 101 ends at 50 + 36 = 86.
  std::snprintf(box, sizeof box, "%%%%BoundingBox: %d %d %d %d", kMargin, kMargin, w / 2 + kMargin,
                ht / 2 + kMargin);
  std::vector<std::string> head = {"%!PS-Adobe-3.0 EPSF-3.0",
                                   std::string("%%Title: ") + (name ? name : ""),
                                   "%%Creator: PVEPSXX.DLL V1.0 Quorvel EPS export",
                                   date,
                                   "%%Pages: 1",
                                   box};
  // FindDepth relies on these comments: level 2 makes it look at filter and colour space, the CMYK
  // extension means 24 bits, and neither means 8-bit grey.
  if (options_.level == 2)
    head.emplace_back("%%LanguageLevel: 2");
  else if (!options_.grey)
    head.emplace_back("%%Extensions: CMYK");
  for (const char* l : {"%%EndComments", "", "%%BeginProlog", "%%EndProlog", "", "%%Page: ? ?", ""})
    head.emplace_back(l);
  // X and Y are pixel counts, Width and Height are points. They are defined ahead of the save, so
  // they outlive the restore and the frame can still use them.
  head.push_back(Definition("/ConvEpsX", w));
  head.push_back(Definition("/ConvEpsY", ht));
  head.push_back(Definition("/ConvEpsWidth", w / 2));
  head.push_back(Definition("/ConvEpsHeight", ht / 2));
  for (const char* l :
       {"", "/ConvEpsObj save def", "36 36 translate", "ConvEpsWidth ConvEpsHeight scale"})
    head.emplace_back(l);
  // Line comes first in the condition, so the remaining lines are still written after a failure,
  // unlike in WriteImage.
  for (const std::string& l : head) ok = Line(h, l) && ok;
  // A cancel or a failed data write ends only the data: the document is
  // still closed, and its result is the data's.
  bool data = WriteImage(h, dib);
  std::vector<const char*> tail;
  // The ">" ends the data for the ASCIIHex filter. Level-1 hex is read by count and needs no mark.
  if (options_.level == 2 && options_.compression != 2) tail.push_back("> % EOD");
  tail.push_back("ConvEpsObj restore");
  tail.push_back("");
  // Drawn after the restore, so its coordinates are plain points and no longer scaled to the
  // picture.
  if (options_.border)
    for (const char* l :
         {"% Rahmen", "0.5 setlinewidth", "newpath", "    36            36    moveto",
          "ConvEpsWidth       0    rlineto", "     0    ConvEpsHeight rlineto",
          "ConvEpsWidth neg   0    rlineto", "closepath", "stroke", ""})
      tail.push_back(l);
  tail.push_back("showpage");
  tail.push_back("");
  for (const char* l : tail) ok = Line(h, l) && ok;
  bool eof = Line(h, "%%EOF");
  if (!eof) Message("Problem writing EOF marker!");
  return ok && data && eof;
}

bool TEPS::WriteEPS(const char* name, HGLOBAL dib, const WriteOptions& options) {
  if (dib == nullptr) {
    Message("No DIB handle!");
    return false;
  }
  // Kept in the object because the header, data and closing steps read them from there. Any
  // compression but 2 counts as hex.
  options_ = options;
  if (options_.compression != 2) options_.compression = 1;
  GlobalMem expanded;
  if (DibHeaderSize(dib) != sizeof(BITMAPINFOHEADER)) {
    Message("OS/2 Bitmap!");
    return false;
  }
  {
    // This lock lasts only for the check; the picture finally used is locked again below.
    LockedDib source(dib);
    if (!source) {
      Message("Failure to write EPS data!");
      return false;
    }
    if (source->compressed()) {
      expanded = RLEtoDIB(dib, show_);
      if (!expanded) {
        Message("Could not convert RLE to DIB!");
        return false;
      }
    }
  }
  HGLOBAL use = expanded ? expanded.get() : dib;
  // Declared after expanded, so the lock is released before the converted memory is freed. A
  // failed lock gives depth 0 and is refused with the unsupported depths.
  LockedDib view(use);
  int bits = view ? view->bits() : 0;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
    Message("Failure to write EPS data!");
    return false;
  }
  // Everything is checked: only now is the target created. A file goes to
  // a temporary beside it that takes its place only when complete, so that
  // a failed or cancelled write leaves an old file whole.
  std::optional<FileReplacement> replacement;
  if (name != nullptr) replacement.emplace(name);
  HANDLE h = replacement ? (*replacement ? Open(replacement->temporary().c_str(), 1) : nullptr)
                         : Open(name, 1);
  if (h == nullptr) {
    Message("EPS-Cannot open file!");
    return false;
  }
  WaitCursor wait;
  // Clears the values of an earlier export, so that the first header is a mere placeholder.
  tiffOffset_ = tiffLength_ = psLength_ = 0;
  bool ok = WriteEPSData(h, name, view.view());
  // The preview and the final header follow whatever the data gave.
  if (options_.previewKind != 0) {
    // The position after the text gives both values: 5000 bytes of PostScript end at kDosHeader +
    // 5000, where the preview then starts. A failed seek is negative and fails the test below.
    std::int64_t end = Seek(h, 0, FILE_CURRENT);
    bool placed = end >= static_cast<std::int64_t>(kDosHeader);
    if (placed) {
      psLength_ = static_cast<std::uint32_t>(end - kDosHeader);
      tiffOffset_ = static_cast<std::uint32_t>(end);
      bool preview = WritePreview(h, view.view(), use);
      // Follows WritePreview because the header also carries tiffLength_, which is not set here.
      // The preview's result is tested last, so the header is completed even when the preview
      // failed.
      placed = Seek(h, 0, FILE_BEGIN) == 0 && WriteHeader(h) && preview;
    }
    ok = placed && ok;
  }
  if (replacement) {
    // The file has to be closed before commit() puts it in place, and a failing close counts as a
    // failed write.
    FileHandle file(h);
    ok = file.close() && ok;
  } else {
    Close(h);
  }
  if (!ok) {
    Message("Failure to write EPS data!");
    return false;
  }
  if (replacement && !replacement->commit()) {
    Message("EPS-Cannot open file!");
    return false;
  }
  return true;
}

}  // namespace kova::eps
