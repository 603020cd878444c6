// The EPS preview (a PackBits TIFF of the picture appended after the
// PostScript of a DOS binary EPS) and the expansion of run-length DIBs that
// the writer reads rows from.
#include <cstring>

#include "core/byte_io.h"
#include "core/convert.h"
#include "kova.h"
#include "vector/eps/eps.h"

namespace kova::eps {

namespace {

constexpr std::size_t kTempPath = 256;

// A temporary file name from the system, removed with its reserved .TMP
// twin when the preview is done.
class TempTif {
 public:
  TempTif() {
    char dir[kTempPath] = {};
    char name[MAX_PATH] = {};
    DWORD n = GetTempPathA(sizeof dir, dir);
    if (n == 0 || n >= sizeof dir || GetTempFileNameA(dir, "tif", 0, name) == 0) return;
    reserved_ = name;
    tif_ = name;
    if (auto at = tif_.find(".TMP"); at != std::string::npos)
      tif_.replace(at, 4, ".TIF");
    else if (auto low = tif_.find(".tmp"); low != std::string::npos)
      tif_.replace(low, 4, ".TIF");
  }
  TempTif(const TempTif&) = delete;
  TempTif& operator=(const TempTif&) = delete;
  ~TempTif() {
    if (!tif_.empty()) DeleteFileA(tif_.c_str());
    if (!reserved_.empty()) DeleteFileA(reserved_.c_str());
  }
  const char* path() const { return tif_.empty() ? nullptr : tif_.c_str(); }

 private:
  std::string reserved_, tif_;
};

constexpr short kPackBits = 32773;

// Writes the preview as a PackBits TIFF through the TIFF writer's export,
// into a new file.
bool WriteTiffPreview(const char* path, HGLOBAL dib, int depth) {
  short r =
      writetiffiledib(path, kPackBits, static_cast<short>(depth), 0, dib, 0, nullptr, 0, nullptr);
  return r >= 0;
}

}  // namespace

bool TEPS::AppendFile(HANDLE out, const char* path) {
  FileHandle in(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!in) {
    Message("Failure to open preview file!");
    return false;
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(in.get(), &size) || size.QuadPart > 0x7FFFFFFF) {
    Message("Could not open preview file!");
    tiffOffset_ = 0;
    return false;
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
  } catch (const std::bad_alloc&) {
    Message("Could not open preview file!");
    tiffOffset_ = 0;
    return false;
  }
  DWORD got = 0;
  if (!ReadFile(in.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) ||
      got != bytes.size() ||
      Write(out, bytes.data(), static_cast<std::uint32_t>(bytes.size())) != bytes.size()) {
    Message("Failure to open preview file!");
    return false;
  }
  tiffLength_ = static_cast<std::uint32_t>(bytes.size());
  return true;
}

namespace {

// The DIB in the screen's colours: through a bitmap of the screen's
// format and back; empty when either step fails.
GlobalMem ToScreenColors(HGLOBAL dib) {
  HBITMAP rawBitmap = nullptr;
  HPALETTE rawPalette = nullptr;
  Status made = kFail;
  {
    GlobalLockGuard lock(dib);
    if (lock) made = CreateDdbFromDib(lock.get(), &rawBitmap, &rawPalette);
  }
  // The palette comes back also when no bitmap could be made.
  Bitmap bitmap(rawBitmap);
  Palette palette(rawPalette);
  if (made != kOk) return {};
  BITMAP info{};
  if (GetObjectA(bitmap.get(), sizeof info, &info) == 0) return {};
  GlobalMem out;
  if (DdbToDibInto(bitmap.get(), palette.get(), static_cast<short>(info.bmBitsPixel), 1, out, {}, 0,
                   0, nullptr) != kOk)
    return {};
  return out;
}

// A 1-bit copy, the converter chosen by the depth the DIB really has;
// empty for a DIB that is 1-bit already (it is used as it is) or when a
// conversion fails.
GlobalMem ToOneBit(HGLOBAL dib, bool& failed) {
  failed = false;
  switch (DibBitCount(dib)) {
    case 1: return {};
    case 4: return GlobalMem(DIB4To1(dib));
    case 8: return GlobalMem(DIB8To1(dib));
    case 24: return GlobalMem(DIB24To1(dib));
    case 16:
    case 32: {
      GlobalMem wide(DibBitCount(dib) == 16 ? DIB16To24(dib) : DIB32To24(dib));
      if (wide) return GlobalMem(DIB24To1(wide.get()));
      break;
    }
    default: break;
  }
  failed = true;
  return {};
}

}  // namespace

bool TEPS::WritePreview(HANDLE h, const DibView& dib, HGLOBAL source) {
  TempTif temp;
  int kind = options_.previewKind;
  GlobalMem made;
  HGLOBAL picture = source;
  int depth = dib.bits();
  bool failed = false;
  switch (kind) {
    case 1:
    case 3:
      made = ToScreenColors(source);
      failed = !made;
      if (!failed) picture = made.get();
      if (!failed && kind == 1) {
        GlobalMem one = ToOneBit(picture, failed);
        if (one) made = std::move(one), picture = made.get();
      }
      // Kind 3 is stored at the source's depth: the TIFF writer brings the
      // screen's colours to it.
      depth = kind == 1 ? 1 : dib.bits();
      break;
    case 2: {
      made = ToOneBit(source, failed);
      if (made) picture = made.get();
      depth = 1;
      break;
    }
    case 4: break;
    default:
      Message("Unknown preview size!");
      failed = true;
      break;
  }
  if (failed || temp.path() == nullptr || !WriteTiffPreview(temp.path(), picture, depth)) {
    Message("Failure creating preview!");
    tiffOffset_ = 0;
    return false;
  }
  return AppendFile(h, temp.path());
}

GlobalMem RLEtoDIB(HGLOBAL dib, bool show) {
  if (dib == nullptr) {
    EpsMessage("RLEtoDIB: No DIB handle!", show);
    return {};
  }
  LockedDib src(dib);
  if (!src) return {};
  const BITMAPINFOHEADER& sh = src->header();
  if (sh.biSize != sizeof(BITMAPINFOHEADER)) {
    EpsMessage("RLEtoDIB: Cannot handle OS/2 Bitmaps!", show);
    return {};
  }
  if (sh.biCompression == BI_RGB) {
    EpsMessage("RLEtoDIB: Problem?!", show);
    return {};
  }
  int bits = src->bits();
  bool rle8 = bits == 8 && sh.biCompression == BI_RLE8;
  bool rle4 = bits == 4 && sh.biCompression == BI_RLE4;
  if (!rle8 && !rle4) return {};  // bit fields and the like are no run lengths
  const int w = src->width(), h = src->height();
  GlobalMem out = AllocDib(w, h, bits, src->colorCount());
  if (!out) {
    EpsMessage("RLEtoDIB: Could not allocate buffer for new DIB!", show);
    return {};
  }
  LockedDib dst(out.get());
  if (!dst) return {};
  BITMAPINFOHEADER& dh = dst->header();
  dh.biSizeImage = static_cast<DWORD>(dst->stride() * h);
  dh.biXPelsPerMeter = dh.biYPelsPerMeter = kDefaultResolution;
  std::copy(src->colors().begin(), src->colors().end(), dst->colors().begin());

  // Every read stays inside the block, every pixel inside the bitmap.
  ByteReader in(Bytes(src->pixels(), src->pixelBytes()));
  int row = 0, col = 0;
  auto setPixel = [&](unsigned value) {
    if (row >= 0 && row < h && col >= 0 && col < w) {
      std::uint8_t* r = dst->storedRow(row);
      if (rle8) {
        r[col] = static_cast<std::uint8_t>(value);
      } else {
        int shift = col % 2 == 0 ? 4 : 0;
        r[col / 2] =
            static_cast<std::uint8_t>((r[col / 2] & ~(0x0F << shift)) | (value & 0x0F) << shift);
      }
    }
    if (col < w) ++col;  // beyond the row every pixel is dropped
  };
  while (!in.atEnd() && row < h) {
    int n = in.byte(), v = in.byte();
    if (v < 0) break;
    if (n > 0) {
      for (int i = 0; i < n; ++i) setPixel(rle8 ? v : (i % 2 == 0 ? v >> 4 : v));
      continue;
    }
    if (v == 0) {  // end of line
      ++row;
      col = 0;
    } else if (v == 1) {  // end of bitmap
      break;
    } else if (v == 2) {  // delta
      int dx = in.byte(), dy = in.byte();
      if (dy < 0) break;
      col = std::min(col + dx, w);
      row = std::min(row + dy, h);
    } else {  // a literal run, padded to 16 bits
      int bytes = rle8 ? v : (v + 1) / 2;
      Bytes lit = in.take(static_cast<std::size_t>(bytes));
      if (lit.size() != static_cast<std::size_t>(bytes)) break;
      for (int i = 0; i < v; ++i)
        setPixel(rle8 ? lit[i] : (i % 2 == 0 ? lit[i / 2] >> 4 : lit[i / 2]));
      if (bytes % 2 != 0) in.skip(1);
    }
  }
  return out;
}

}  // namespace kova::eps
