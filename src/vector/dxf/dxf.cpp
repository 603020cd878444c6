// Loading a DXF drawing and the roads from it to a metafile, a bitmap pair
// and a DIB.
#include "vector/dxf/dxf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/byte_io.h"
#include "core/handles.h"
#include "vector/dxf/dxf_parser.h"
#include "vector/dxf/dxf_render.h"
#include "vector/wmf/metafile.h"

namespace kova::dxf {

namespace {
constexpr double kInchesPerCentimetre = 0.39370078740157477;
constexpr int kCentimetresPerMetre = 100;
constexpr int kDrawingBits = 8;
constexpr WORD kPaletteVersion = 0x300;
constexpr UINT kReadPiece = 32768;

// A file opened by OpenFile, closed at scope exit.
class OpenedFile {
 public:
  explicit OpenedFile(const char* name) {
    OFSTRUCT found{};
    found.cBytes = sizeof found;
    // A failed open leaves HFILE_ERROR in file_, which the destructor tests so that it closes
    // nothing.
    file_ = OpenFile(name, &found, OF_READ);
  }
  // A copy would close the same file handle a second time.
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  ~OpenedFile() {
    if (file_ != HFILE_ERROR) _lclose(file_);
  }
  HFILE get() const { return file_; }

 private:
  HFILE file_ = HFILE_ERROR;
};

// The bytes of the drawing file `name`, found where OpenFile finds a name
// (a bare name also in the system's folders and on the search path). A
// name too long for OpenFile is a path, opened as it stands.
std::optional<std::vector<std::uint8_t>> ReadDrawingFile(const char* name) {
  // OFSTRUCT has room for OFS_MAXPATHNAME characters including the zero, so a name of exactly that
  // length is already too long.
  if (std::strlen(name) >= OFS_MAXPATHNAME) return ReadWholeFile(name);
  OpenedFile f(name);
  if (f.get() == HFILE_ERROR) return std::nullopt;
  LONG size = _llseek(f.get(), 0, FILE_END);
  // The size is a signed 32-bit value, so a file of 2 GB or more shows up as negative and is
  // refused here.
  if (size < 0 || _llseek(f.get(), 0, FILE_BEGIN) != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A file of 70000 bytes is read in pieces of 32768, 32768 and 4464.
    UINT want = static_cast<UINT>(std::min<std::size_t>(bytes.size() - done, kReadPiece));
    UINT got = _lread(f.get(), bytes.data() + done, want);
    if (got == static_cast<UINT>(HFILE_ERROR) || got == 0) break;
    done += got;
    if (got < want) break;  // a short read ends the file
  }
  // Cut to what was really read. A read error in the middle is therefore not reported here; the
  // parser gets the bytes up to that point.
  bytes.resize(done);
  return bytes;
}
}  // namespace

bool TDXF::SetMemorySource(HGLOBAL block) {
  if (block == nullptr) return false;
  // The handle is kept, not the contents: the block stays the caller's and must live until Load
  // has run.
  block_ = block;
  memoryMode_ = true;
  return true;
}

bool TDXF::Load(const char* name) {
  // Parse fills the drawing it is given, so it starts from an empty one each time.
  drawing_ = Drawing{};
  ParseOutcome outcome;
  if (memoryMode_) {
    // Held only while parsing. The drawing keeps its points and texts in containers of its own, so
    // nothing needs the block once it is unlocked.
    GlobalLockGuard lock(block_);
    if (!lock) return false;
    // The whole block is read, whatever size the caller gave.
    outcome = Parse({static_cast<const std::uint8_t*>(lock.get()), lock.size()}, drawing_);
  } else {
    if (name == nullptr) return false;
    auto bytes = ReadDrawingFile(name);
    if (!bytes) return false;
    outcome = Parse(*bytes, drawing_);
  }
  if (outcome.error != ParseError::None) {
    char line[160];
    std::snprintf(line, sizeof line, "DXF: %lu: %s", static_cast<unsigned long>(outcome.line),
                  ParseErrorText(outcome.error));
    OutputDebugStringA(line);
    return false;
  }
  // Has to come after a successful parse; the width, height and resolution in the header below are
  // taken from this fit.
  fit_ = ComputeScale(drawing_);
  BITMAPINFOHEADER& h = header_.info;
  h = BITMAPINFOHEADER{};
  h.biSize = sizeof h;
  h.biWidth = fit_.right;
  h.biHeight = fit_.bottom;
  h.biPlanes = 1;
  h.biBitCount = kDrawingBits;
  h.biCompression = BI_RGB;
  // The scale read as logical units per inch.
  LONG resolution =
      static_cast<LONG>(std::trunc(fit_.scale * kCentimetresPerMetre * kInchesPerCentimetre));
  // With a scale of 10 this is 10 * 100 * 0.3937 = 393.7, cut to 393.
  h.biXPelsPerMeter = h.biYPelsPerMeter = resolution;
  h.biClrUsed = 256;
  for (int i = 0; i < 256; ++i) {
    Rgb c = AciColor(i);
    // RGBQUAD stores blue first, the reverse of Rgb.
    header_.colors[i] = RGBQUAD{c.blue, c.green, c.red, 0};
  }
  return true;
}

short TDXF::ToMetafile(const char* name, HMETAFILE* metafile) {
  // The name may be null once a memory source is set, as Load then ignores it.
  if (metafile == nullptr || !Load(name)) return KOVA_FAIL;
  HMETAFILE made = RecordMetafile(drawing_, fit_, progress_);
  if (made == nullptr) return KOVA_FAIL;
  *metafile = made;
  return KOVA_OK;
}

// Takes *palette as input: a handle there is used and left in place, while null has a palette made
// from the drawing's 256 colours. ToDdb has already checked both pointers.
short TDXF::PlayToBitmap(HMETAFILE metafile, HBITMAP* bitmap, HPALETTE* palette) {
  Palette made;
  HPALETTE use = *palette;
  if (use == nullptr) {
    // LOGPALETTE itself ends in one entry, so 255 more make room for the 256 announced in
    // palNumEntries.
    struct {
      LOGPALETTE head;
      PALETTEENTRY more[255];
    } log{};
    log.head.palVersion = kPaletteVersion;
    log.head.palNumEntries = 256;
    PALETTEENTRY* e = log.head.palPalEntry;
    for (int i = 0; i < 256; ++i)
      e[i] = {header_.colors[i].rgbRed, header_.colors[i].rgbGreen, header_.colors[i].rgbBlue, 0};
    made = Palette(CreatePalette(&log.head));
    use = made.get();
  }
  Bitmap target;
  {
    // The device context is needed only to pick the bitmap's colour format, and the scope gives it
    // back before the metafile is played.
    WindowDC window(GetActiveWindow());
    if (window) target = Bitmap(CreateCompatibleBitmap(window.get(), kPlayWidth, kPlayHeight));
  }
  *bitmap = nullptr;
  if (!target) return KOVA_FAIL;
  if (!PlayIntoBitmap(metafile, target.get(), use, header_.info.biWidth, header_.info.biHeight))
    return KOVA_FAIL;
  *bitmap = target.release();
  // A palette made here goes to the caller only now that the bitmap is done; on the failure paths
  // above it is deleted and *palette keeps its null.
  if (made) *palette = made.release();
  return KOVA_OK;
}

short TDXF::ToDdb(const char* name, HBITMAP* bitmap, HPALETTE* palette) {
  if (bitmap == nullptr || palette == nullptr) return KOVA_FAIL;
  HMETAFILE raw = nullptr;
  if (ToMetafile(name, &raw) != KOVA_OK) return KOVA_FAIL;
  // Takes ownership of the recorded metafile, so it is deleted when the function ends, whether or
  // not playing it worked.
  Metafile metafile(raw);
  return PlayToBitmap(metafile.get(), bitmap, palette);
}

short TDXF::ToDib(const char* name, short bits, short dither, HGLOBAL* dib, short showErrors) {
  if (dib == nullptr) return KOVA_FAIL;
  HBITMAP rawBitmap = nullptr;
  // Starts as null so that PlayToBitmap makes the palette. Both handles then belong to this
  // function and are freed by the wrappers below once the DIB exists.
  HPALETTE rawPalette = nullptr;
  if (ToDdb(name, &rawBitmap, &rawPalette) != KOVA_OK) return KOVA_FAIL;
  Bitmap bitmap(rawBitmap);
  Palette palette(rawPalette);
  PALETTEENTRY entries[256] = {};
  // The number of entries really read goes on to TargetPalette, so the zeroed rest of the array is
  // not taken for colours.
  UINT count = GetPaletteEntries(palette.get(), 0, 256, entries);
  GlobalMem out;
  Status s =
      DdbToDibInto(bitmap.get(), palette.get(), bits, dither, out, TargetPalette(entries, count),
                   showErrors, progress_.userData, progress_.callback);
  if (s != kOk || !out) return KOVA_FAIL;
  *dib = out.release();
  return KOVA_OK;
}

short TDXF::GetInfo(const char* name, short* width, short* height, short* bits) {
  // Parses the whole drawing even though just the header is wanted, since the size follows from
  // the extent of its entities. The bit count is kDrawingBits, 8, for every drawing.
  if (width == nullptr || height == nullptr || bits == nullptr || !Load(name)) return KOVA_FAIL;
  *width = static_cast<short>(header_.info.biWidth);
  *height = static_cast<short>(header_.info.biHeight);
  *bits = static_cast<short>(header_.info.biBitCount);
  return KOVA_OK;
}

}  // namespace kova::dxf
