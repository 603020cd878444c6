// TEPS: the Encapsulated PostScript codec for one export call. It reads EPS
// images that carry hexadecimal image data, writes a DIB as level 1 or 2
// PostScript (hex or LZW data, optionally behind a DOS binary header with a
// TIFF preview), and reports an EPS image's size and depth. All bytes go
// through one I/O layer that works on a file or on a caller's global block.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/caller_block.h"
#include "core/convert.h"
#include "core/dib.h"
#include "core/handles.h"

namespace kova::eps {

// The DOS binary EPS header: its first four bytes as a little-endian value,
// and its size.
constexpr std::uint32_t kDosMagic = 0xC6D3D0C5;
constexpr std::size_t kDosHeader = 30;

// Shows the wait cursor for its lifetime, then the arrow.
class WaitCursor {
 public:
  WaitCursor() { SetCursor(LoadCursor(nullptr, IDC_WAIT)); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  ~WaitCursor() { SetCursor(LoadCursor(nullptr, IDC_ARROW)); }
};

// The header size a DIB's block starts with; 0 when it holds no such field.
DWORD DibHeaderSize(HGLOBAL dib);

// The write options of one call.
struct WriteOptions {
  int level = 1;        // 2: level 2; anything else level 1
  int previewKind = 0;  // 0 none, 1-4 (see the preview)
  bool grey = false;
  int compression = 1;  // 1 ASCIIHex, 2 LZW
  bool border = false;
};

class TEPS {
 public:
  TEPS(int userData, KOVA_PROGRESS progress, bool showMessages)
      : progress_{userData, progress}, show_(showMessages) {}

  // Reads from or writes into the caller's block instead of a file (a
  // writer's, `growable`, grows). False for a null buffer or a size of 0.
  bool SetMemorySource(char* buffer, std::int32_t size, bool growable = false);
  // Hands the caller's block back at the size that the writer's growth
  // steps give.
  void FinishMemory();

  // A new DIB, or empty after a failure (already shown when asked).
  GlobalMem ReadEPS(const char* name);
  // 1 read, 0 not readable, -1 not EPS; outputs -1 until read.
  short GetInfo(const char* name, short* width, short* height, short* bits, short* colours,
                short* reserved);
  bool WriteEPS(const char* name, HGLOBAL dib, const WriteOptions& options);

 private:
  // The byte I/O layer. The memory branch serves the pseudo handle only.
  static inline const HANDLE kMemoryHandle = reinterpret_cast<HANDLE>(123);
  HANDLE Open(const char* name, int mode);
  std::int64_t Seek(HANDLE h, std::int64_t distance, DWORD origin);
  std::uint32_t Read(HANDLE h, void* buffer, std::uint32_t n);
  std::uint32_t Write(HANDLE h, const void* bytes, std::uint32_t n);
  void Close(HANDLE h);

  void Message(const char* text) const;

  // What the analysis of the PostScript text found.
  struct Layout {
    int width = 0, height = 0, bits = 0;
    bool rgb = false, indexed = false;
  };
  enum class Analysis { Ok, NotEps, Unreadable, Lzw };
  // The PostScript text of the open source, read in bounded pieces.
  class TextReader;
  // What one pass over the text found (keys, where the data may begin).
  struct Scan;
  class HexCursor;
  // One pass over the text: the whole text for a read; for the information
  // functions (`header`) only the part in front of the image data.
  static void ScanText(TextReader& text, const std::string& word, bool header, Scan& scan);
  // Opens the source and finds its PostScript text; the handle is left
  // open (null after a failure, which is shown when `messages`).
  Analysis OpenText(const char* name, bool messages, HANDLE& h, std::int64_t& start,
                    std::int64_t& length);
  bool FindSize(const Scan& scan, Layout& l, bool screenFallback);
  Analysis FindDepth(const Scan& scan, Layout& l) const;
  static std::int64_t RowBytes(const Layout& l);
  // Where the hex data begin: after the last occurrence of the search word
  // (the RGB form falls back on the first "colorimage"); -1 when there is
  // no such word or too little text after it for the picture.
  std::int64_t FindData(const Scan& scan, const Layout& l) const;
  // True when the data that begin there are LZW-coded: the filter named
  // last before them is the LZW one.
  static bool LzwData(const Scan& scan, const Layout& l);
  bool ReadPalette(TextReader& text, const Scan& scan, const Layout& l, const DibView& dib);
  bool DecodeHexData(TextReader& text, std::int64_t data, const Layout& l, const DibView& dib);

  // The writer.
  bool WriteEPSData(HANDLE h, const char* name, const DibView& dib);
  bool WriteHeader(HANDLE h);
  bool WriteImage(HANDLE h, const DibView& dib);
  bool WritePalette(HANDLE h, const DibView& dib);
  bool Line(HANDLE h, std::string_view text);
  // Appends the TIFF preview; false (TIFF offset or length 0) when none.
  bool WritePreview(HANDLE h, const DibView& dib, HGLOBAL source);
  bool AppendFile(HANDLE h, const char* path);

  Progress progress_;
  bool show_;
  char* memBase_ = nullptr;
  std::int32_t memPos_ = 0;
  std::int32_t memSize_ = 0;
  bool memoryMode_ = false;
  CallerBlock block_;  // the caller's block, which the writer grows
  std::string searchToken_ = "image";
  WriteOptions options_;
  std::uint32_t tiffOffset_ = 0, tiffLength_ = 0, psLength_ = 0;
};

// The expansion of an RLE8 or RLE4 DIB into an uncompressed one; empty when
// it cannot be made. Runs that would leave the bitmap are cut.
GlobalMem RLEtoDIB(HGLOBAL dib, bool showMessages);

// The writer's message box: warning, task-modal, captioned with the
// codec's module name.
void EpsMessage(const char* text, bool show);

}  // namespace kova::eps
