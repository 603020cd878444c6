// The one libFuzzer driver for every reader and parser that needs no GDI,
// and for the annotation container (whose objects meet windows that do
// nothing, tests/native/window_stand_ins.cpp).
// KOVA_FUZZ_TARGET names the parser (bmp, gif, anigif, pcx, dcx, tga,
// tgainfo, pcd, info, tiff, tifftags, dxf, jpeg, png, eps, epsinfo,
// annotation); each input is handed whole to that parser's memory road, as a
// caller's buffer would be.
//
// The input's last byte also picks the call's options (target depth, dither,
// page, error boxes), so seeds stay the plain files that other tools wrote:
// every reader here ignores bytes after the image.
//
// With KOVA_FUZZ_REPORT set, each input also prints one line to standard
// error: what the image-information function says the input declares, and
// the size of the DIB the call made, for the triage of slow inputs.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "annotation/container.h"
#include "annotation/manager.h"
#include "core/handles.h"
#include "kova.h"
#include "vector/dxf/dxf_parser.h"

namespace {

using kova::GlobalMem;

struct Options {
  short bits;
  short dither;
  short page;
  short showErrors;
};

Options optionsOf(const std::uint8_t* data, std::size_t size) {
  // The depths a caller may ask for, 0 meaning the file's own.
  static constexpr short kDepths[8] = {0, 1, 4, 8, 16, 24, 32, 0};
  std::uint8_t b = size > 0 ? data[size - 1] : 0;
  return {kDepths[b & 7], short((b >> 3) & 1), short((b >> 4) & 3), short((b >> 6) & 1)};
}

// Frames handed over by the animated reader are the caller's to free.
short KOVA_CALLBACK takeFrame(HGLOBAL dib, const GifScreenInfo*, const GifImageInfo*,
                              const GifControlInfo*, int, const char*, int code, int) {
  if (code == KOVA_GIF_FRAME_DONE) GlobalMem owned(dib);
  return 1;
}

void KOVA_CALLBACK takeTag(int, int, int, const char* text, int) {
  // Touch the whole text: it must be terminated inside readable memory.
  if (text != nullptr) (void)std::strlen(text);
}

enum class Target {
  Bmp,
  Gif,
  AniGif,
  Pcx,
  Dcx,
  Tga,
  TgaInfo,
  Pcd,
  Info,
  Tiff,
  TiffTags,
  Dxf,
  Jpeg,
  Png,
  Eps,
  EpsInfo,
  Annotation
};

struct Named {
  std::string_view name;
  Target target;
};
constexpr Named kTargets[] = {
    {"bmp", Target::Bmp},
    {"gif", Target::Gif},
    {"anigif", Target::AniGif},
    {"pcx", Target::Pcx},
    {"dcx", Target::Dcx},
    {"tga", Target::Tga},
    {"tgainfo", Target::TgaInfo},
    {"pcd", Target::Pcd},
    {"info", Target::Info},
    {"tiff", Target::Tiff},
    {"tifftags", Target::TiffTags},
    {"dxf", Target::Dxf},
    {"jpeg", Target::Jpeg},
    {"png", Target::Png},
    {"eps", Target::Eps},
    {"epsinfo", Target::EpsInfo},
    {"annotation", Target::Annotation},
};

Target chosen = Target::Bmp;

// The annotation set that every input loads into, without a window.
constexpr int kAnnotationKey = 1;

// Loads each page number of a container into the set as the load exports
// do (the file form first undoes the disk's text form), then saves the
// loaded objects again as a page.
void LoadAnnotationPages(std::string_view input, bool fromDisk) {
  using namespace kova::anno;
  const std::string text = fromDisk ? FromDiskText(input) : std::string(input);
  auto pages = ReadDirectory(text);
  if (!pages) return;
  bool loaded[kMaxPageNumber + 1] = {};
  SetScope scope(kAnnotationKey);
  for (const Page& p : *pages) {
    if (loaded[p.number]) continue;
    loaded[p.number] = true;
    ClearAllObjects(scope.set());
    LoadPage(scope.set(), p.number, text);
    (void)SerializeObjects(scope.set());
  }
  ClearAllObjects(scope.set());
}

// A caller's locked global block holding the input, as the TIFF memory
// functions take it.
struct LockedCopy {
  GlobalMem block;
  void* pointer = nullptr;
  LockedCopy(const std::uint8_t* data, std::size_t size)
      : block(GlobalMem::alloc(size == 0 ? 1 : size)) {
    pointer = GlobalLock(block.get());
    if (size > 0) std::memcpy(pointer, data, size);
  }
};

bool report = false;

// The line the triage reads: format, declared width, height and bits of
// the input, and width, height and bits of the DIB made (0 when none was).
// The information function reports sizes in 16 bits; a BMP header declares
// 32, read here.
void Report(const char* bytes, int n, HGLOBAL dib) {
  char format[5] = {}, compression[20] = {};
  short width = -1, height = -1, bits = -1, planes = -1, colours = -1;
  streaminfo(bytes, n, format, &width, &height, &bits, &planes, &colours, compression, 0);
  long declaredWidth = std::uint16_t(width), declaredHeight = std::uint16_t(height);
  auto le32 = [&](int at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes + at, 4);
    return std::int32_t(v);
  };
  if (std::string_view(format) == "BMP" && n >= 26 && le32(14) >= 40) {
    declaredWidth = std::labs(long(le32(18)));
    declaredHeight = std::labs(long(le32(22)));
  }
  // TGA has no signature; its own reader's header says what it declares.
  if (chosen == Target::Tga && std::string_view(format) == "None" && n >= 18) {
    std::memcpy(format, "TGA", 4);
    declaredWidth = std::uint8_t(bytes[12]) | std::uint8_t(bytes[13]) << 8;
    declaredHeight = std::uint8_t(bytes[14]) | std::uint8_t(bytes[15]) << 8;
    bits = std::uint8_t(bytes[16]);
    planes = 1;
  }
  long dibWidth = 0, dibHeight = 0, dibBits = 0;
  if (dib != nullptr) {
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
    dibWidth = header->biWidth;
    dibHeight = header->biHeight < 0 ? -long(header->biHeight) : long(header->biHeight);
    dibBits = header->biBitCount;
    GlobalUnlock(dib);
  }
  std::fprintf(stderr, "kova-report format=%s width=%ld height=%ld bits=%d made=%ldx%ldx%ld\n",
               format, declaredWidth, declaredHeight,
               bits < 0 || planes < 0 ? -1 : bits * std::max<short>(planes, 1), dibWidth, dibHeight,
               dibBits);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  report = std::getenv("KOVA_FUZZ_REPORT") != nullptr;
  const char* name = std::getenv("KOVA_FUZZ_TARGET");
  std::string_view wanted = name ? name : "";
  for (const Named& t : kTargets) {
    if (t.name == wanted) {
      chosen = t.target;
      if (chosen == Target::Annotation)
        kova::anno::InitSet(kAnnotationKey, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                            "");
      return 0;
    }
  }
  std::fprintf(stderr, "KOVA_FUZZ_TARGET must name one of:");
  for (const Named& t : kTargets) std::fprintf(stderr, " %.*s", int(t.name.size()), t.name.data());
  std::fprintf(stderr, "\n");
  std::exit(2);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  const int n = static_cast<int>(size);
  const Options o = optionsOf(data, size);
  HGLOBAL dib = nullptr;
  switch (chosen) {
    case Target::Bmp:
      rdbmpstreamdib(bytes, n, o.bits, o.dither, &dib, nullptr, 0, nullptr, o.showErrors);
      break;
    case Target::Gif:
      rdgifstreamdib(bytes, n, o.bits, o.dither, &dib, nullptr, 0, nullptr, o.showErrors, nullptr,
                     0);
      break;
    case Target::AniGif:
      an_rdgifstreamdib(bytes, n, 0x00FF00FF, takeFrame, 0, nullptr, o.showErrors);
      break;
    case Target::Pcx:
      rdpcxstreamdib(bytes, n, o.bits, o.dither, &dib, nullptr, 0, nullptr, o.showErrors);
      break;
    case Target::Dcx:
      rddcxstreamdib(bytes, n, o.bits, o.dither, o.page, &dib, nullptr, 0, nullptr, o.showErrors);
      break;
    case Target::Tga:
      readtgafilestreamdib(bytes, n, o.bits, o.dither, &dib, 0, nullptr, o.showErrors);
      break;
    case Target::TgaInfo: {
      char format[5], compression[12];
      short width, height, bits, planes, colours;
      gettgainfostream(bytes, n, format, &width, &height, &bits, &planes, &colours, compression, 0);
      break;
    }
    case Target::Pcd:
      readpcdfiledibstream(bytes, n, o.bits, o.dither, short(o.page % 3), &dib, 0, nullptr,
                           o.showErrors);
      break;
    case Target::Info: {
      char format[5], compression[20];
      short width, height, bits, planes, colours;
      streaminfo(bytes, n, format, &width, &height, &bits, &planes, &colours, compression,
                 o.showErrors);
      break;
    }
    case Target::Tiff: {
      LockedCopy copy(data, size);
      readtiffiledibstream(copy.pointer, n, o.bits, o.dither, o.page, &dib, 0, nullptr, 0, nullptr);
      break;
    }
    case Target::TiffTags: {
      LockedCopy copy(data, size);
      returntagsstream(copy.pointer, n, o.page, 0, takeTag);
      break;
    }
    case Target::Jpeg:
      // Scale 1, 2, 4 or 8 from the page bits.
      rdjpgstreamdib(bytes, n, o.bits, short(1 << o.page), o.dither, &dib, nullptr, 0, nullptr,
                     o.showErrors);
      break;
    case Target::Png:
      rdpngstreamdib(bytes, n, o.bits, o.dither, &dib, nullptr, 0, nullptr, o.showErrors);
      break;
    case Target::Eps: {
      LockedCopy copy(data, size);
      readepsfiledibstream(static_cast<char*>(copy.pointer), n, o.bits, 0, &dib, 0, nullptr,
                           o.showErrors);
      break;
    }
    case Target::EpsInfo: {
      LockedCopy copy(data, size);
      short width, height, bits, colours, reserved;
      getepsinfostream(static_cast<char*>(copy.pointer), n, &width, &height, &bits, &colours,
                       &reserved);
      break;
    }
    case Target::Annotation: LoadAnnotationPages({bytes, size}, o.dither != 0); break;
    case Target::Dxf: {
      kova::dxf::Drawing drawing;
      kova::dxf::Parse({data, size}, drawing);
      break;
    }
  }
  GlobalMem owned(dib);
  if (report) Report(bytes, n, dib);
  return 0;
}
