// The Photo CD exports: a 24-bit DIB, optionally brought to another depth
// by the colour functions, or a bitmap that fits the display budget.
#include "codecs/pcd/pcd.h"
#include "codecs/road.h"
#include "core/boundary.h"

using namespace kova;

namespace {

short guardedPcd(auto&& body) { return guarded<short>(kFail, kFail, 0, body); }

// The bytes of the source that a read looks at; empty for a file that
// cannot be opened, a null buffer or an empty one.
std::optional<std::vector<std::uint8_t>> fileBytes(const char* path, std::size_t limit) {
  return ReadFilePrefix(path, limit);
}

// The depth the caller asked for: bits 0 or less grey, 24 unchanged, above
// 24 widened, 1, 4 and 8 reduced to 2, 16 and 256 colours, other depths
// below 24 handed to the reduction with no colour count. Null where the
// conversion yields nothing: the 24-bit DIB then stays.
HGLOBAL convertDepth(HGLOBAL dib, short bits) {
  constexpr int kDiffuse = 1;
  if (bits <= 0) return ColorToGrayscale(dib);
  if (bits == 24) return nullptr;
  if (bits > 24) return ImgIncreaseColors(dib, bits);
  unsigned colours = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
  return ImgReduceColors(dib, colours, kDiffuse);
}

// The decoded and converted DIB, or empty.
GlobalMem readDib(Bytes data, short bits, short convert, short resolution, int userData,
                  KOVA_PROGRESS callback, short show) {
  Progress progress{userData, callback};
  TPCD pcd(show, progress);
  GlobalMem dib = pcd.LoadImage(data, resolution);
  if (dib && convert != 0) {
    GlobalMem converted(convertDepth(dib.get(), bits));
    if (converted) dib = std::move(converted);
  }
  if (dib) DibDecodedHook(dib.get());
  return dib;
}

template <class Load>
short toDib(Load&& load, short bits, short convert, short resolution, HGLOBAL* out, int userData,
            KOVA_PROGRESS callback, short show) {
  if (out == nullptr) return kFail;
  *out = nullptr;
  auto data = load();
  if (!data) return kFail;
  GlobalMem dib = readDib(Bytes(*data), bits, convert, resolution, userData, callback, show);
  if (!dib) return kFail;
  *out = dib.release();
  return kOk;
}

template <class Load>
short toDdb(Load&& load, short bits, short convert, short resolution, HBITMAP* bitmap,
            HPALETTE* palette, int userData, KOVA_PROGRESS callback, short show) {
  if (bitmap == nullptr || palette == nullptr) return kFail;
  *bitmap = nullptr;
  *palette = nullptr;
  HGLOBAL raw = nullptr;
  if (toDib(load, bits, convert, resolution, &raw, userData, callback, show) != kOk) return kFail;
  GlobalMem dib(raw);
  bool hasTable = false;
  {
    LockedDib d(dib.get());
    hasTable = d && d->colorCount() > 0;
  }
  Palette made(hasTable ? DibToPalette(dib.get()) : nullptr);
  HBITMAP fitted = DibtoDdbFit(dib.get(), made.get());
  if (fitted == nullptr) return kFail;
  *bitmap = fitted;
  *palette = made.release();
  return kOk;
}

// A file that cannot be read is looked at as empty: not a Photo CD.
auto loadFile(const char* fileName) {
  return [fileName] {
    return std::optional(fileBytes(fileName, kPcdReadBytes).value_or(std::vector<std::uint8_t>{}));
  };
}
auto loadMemory(const char* buffer, int size) {
  return [buffer, size]() -> std::optional<Bytes> {
    if (buffer == nullptr || size <= 0) return std::nullopt;
    return Bytes(reinterpret_cast<const std::uint8_t*>(buffer), std::size_t(size));
  };
}

}  // namespace

extern "C" {

short KOVA_API readpcdfile(const char* fileName, short bits, short convert, short resolution,
                           HBITMAP* bitmap, HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short showErrors) {
  return guardedPcd([&] {
    return toDdb(loadFile(fileName), bits, convert, resolution, bitmap, palette, userData, progress,
                 showErrors);
  });
}

short KOVA_API readpcdfiledib(const char* fileName, short bits, short convert, short resolution,
                              HGLOBAL* dib, int userData, KOVA_PROGRESS progress,
                              short showErrors) {
  return guardedPcd([&] {
    return toDib(loadFile(fileName), bits, convert, resolution, dib, userData, progress,
                 showErrors);
  });
}

short KOVA_API readpcdfilestream(const char* buffer, int size, short bits, short convert,
                                 short resolution, HBITMAP* bitmap, HPALETTE* palette, int userData,
                                 KOVA_PROGRESS progress, short showErrors) {
  return guardedPcd([&] {
    return toDdb(loadMemory(buffer, size), bits, convert, resolution, bitmap, palette, userData,
                 progress, showErrors);
  });
}

short KOVA_API readpcdfiledibstream(const char* buffer, int size, short bits, short convert,
                                    short resolution, HGLOBAL* dib, int userData,
                                    KOVA_PROGRESS progress, short showErrors) {
  return guardedPcd([&] {
    return toDib(loadMemory(buffer, size), bits, convert, resolution, dib, userData, progress,
                 showErrors);
  });
}

short KOVA_API GetpcdInfo(const char* fileName, short* width, short* height, short* bits) {
  return guardedPcd([&]() -> short {
    if (width == nullptr || height == nullptr || bits == nullptr) return kFail;
    auto data = fileBytes(fileName, kPcdSignatureEnd);
    if (!data || !IsPhotoCd(*data)) return kFail;
    *width = 768;
    *height = 512;
    *bits = 24;
    return kOk;
  });
}

}  // extern "C"
