// The benchmark of the shipped library: a 32-bit Windows program that loads
// KOVA2001.DLL and, in the same process, the peer libraries cross-built with
// the same compiler and flags, and times our memory readers and writers
// beside the peers on the same bytes. The peers deliver what our readers
// deliver: rows bottom up, each padded to four bytes, colours in blue,
// green, red order. Prints, for each piece of work, the best of many runs
// for ours and for the peer (taken in turns) and the ratio ours / theirs.
// Not a test: it fails only when a codec fails to run.
//
//   kova_dll_bench DATA_DIR [WORDS]   (the folder tests/bench/make-data.sh
//                                      filled; WORDS keeps only the rows
//                                      whose name holds it)
//
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "peers.h"
#include "kova.h"

namespace {

using namespace peers;

std::string dataDir;
std::string only;  // a part of the row names to run; empty runs every row

Bytes load(const char* name) {
  std::string path = dataDir + "/" + name;
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "missing %s: run tests/bench/make-data.sh\n", path.c_str());
    std::exit(1);
  }
  Bytes bytes;
  std::uint8_t chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(in);
  return bytes;
}

// ---- the clock ------------------------------------------------------------

// Under Wine a Windows thread is a Linux thread, and GetThreadTimes counts
// its time in 10 ms ticks: too coarse for work of a few milliseconds. There
// the kernel's own per-thread CPU clock is asked directly (the 32-bit
// clock_gettime system call, CLOCK_THREAD_CPUTIME_ID), which counts in
// nanoseconds. Elsewhere GetThreadTimes serves.
bool underWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

struct KernelTime {
  std::int32_t seconds;
  std::int32_t nanoseconds;
};

bool kernelThreadClock(KernelTime* t) {
  constexpr int kClockGettime = 265, kThreadCpuTime = 3;
  int result;
  asm volatile("int $0x80"
               : "=a"(result)
               : "a"(kClockGettime), "b"(kThreadCpuTime), "c"(t)
               : "memory");
  return result == 0;
}

bool useKernelClock = false;

// The CPU time of this thread (the kernel's work for it included), in
// milliseconds: on a machine shared with other work, wall time measures the
// others as well.
double cpuMilliseconds() {
  if (useKernelClock) {
    KernelTime t{};
    kernelThreadClock(&t);
    return double(t.seconds) * 1e3 + double(t.nanoseconds) / 1e6;
  }
  FILETIME created, ended, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
  auto ms = [](FILETIME f) {
    return double((std::uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e4;
  };
  return ms(kernel) + ms(user);
}

// Ours and theirs in turns, at least kLeastRuns times each and until each
// has run for kLeastTotal ms; the best run of each, in milliseconds.
void row(const char* work, const char* peer, double reach, const std::function<void()>& ours,
         const std::function<void()>& theirs) {
  if (std::string(work).find(only) == std::string::npos) return;
  constexpr int kLeastRuns = 15, kMostRuns = 400;
  constexpr double kLeastTotal = 1500;
  double best[2] = {1e300, 1e300}, total[2] = {0, 0};
  const std::function<void()>* turn[2] = {&ours, &theirs};
  for (int i = 0; i < kMostRuns && (i < kLeastRuns || std::min(total[0], total[1]) < kLeastTotal);
       ++i) {
    for (int side = 0; side < 2; ++side) {
      double start = cpuMilliseconds();
      (*turn[side])();
      double took = cpuMilliseconds() - start;
      best[side] = std::min(best[side], took);
      total[side] += took;
    }
  }
  std::printf("%-34s %-10s %9.2f ms %9.2f ms %6.2f   (reach %.2f)\n", work, peer, best[0], best[1],
              best[0] / best[1], reach);
  std::fflush(stdout);
}

// ---- DIBs ------------------------------------------------------------------

// A packed DIB in a global block, freed with it.
class Dib {
 public:
  Dib() = default;
  explicit Dib(HGLOBAL h) : handle_(h) {}
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  ~Dib() {
    if (handle_ != nullptr) GlobalFree(handle_);
  }
  HGLOBAL handle() const { return handle_; }
  const BITMAPINFOHEADER* header() const {
    return static_cast<const BITMAPINFOHEADER*>(GlobalLock(handle_));
  }

 private:
  HGLOBAL handle_ = nullptr;
};

// The rows and colours of one of our DIBs, as the peers' encoders take them.
struct DibParts {
  const std::uint8_t* pixels;
  std::size_t stride;
  int width, height, bits, colours;
  const RGBQUAD* table;
};
DibParts partsOf(const Dib& dib) {
  const BITMAPINFOHEADER* h = dib.header();  // stays locked: the block lives as long as the run
  int colours = h->biClrUsed != 0 ? int(h->biClrUsed) : h->biBitCount <= 8 ? 1 << h->biBitCount : 0;
  const auto* table =
      reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const std::uint8_t*>(h) + h->biSize);
  return {reinterpret_cast<const std::uint8_t*>(table + colours),
          strideOf(h->biWidth, h->biBitCount),
          h->biWidth,
          std::abs(h->biHeight),
          h->biBitCount,
          colours,
          table};
}

// The rows of one of our DIBs, top down and packed, as libtiff takes them:
// RGB order, and for a bilevel page 1 for black (WhiteIsZero), as our
// black-first palette has 0 for black.
Bytes rasterOf(const DibParts& d) {
  std::size_t out = (std::size_t(d.width) * d.bits + 7) / 8;
  Bytes raster(out * std::size_t(d.height));
  for (int y = 0; y < d.height; ++y) {
    const std::uint8_t* from = d.pixels + d.stride * std::size_t(d.height - 1 - y);
    std::uint8_t* to = raster.data() + out * std::size_t(y);
    if (d.bits == 24) {
      for (int x = 0; x < d.width; ++x) {
        to[3 * x] = from[3 * x + 2];
        to[3 * x + 1] = from[3 * x + 1];
        to[3 * x + 2] = from[3 * x];
      }
    } else if (d.bits == 1) {
      for (std::size_t i = 0; i < out; ++i) to[i] = std::uint8_t(~from[i]);
    } else {
      std::memcpy(to, from, out);
    }
  }
  return raster;
}

// ---- ours -----------------------------------------------------------------

// A global block holding `data`, locked, as the TIFF memory functions take it.
struct LockedCopy {
  HGLOBAL block;
  void* pointer;
  int size;
  explicit LockedCopy(const Bytes& data)
      : block(GlobalAlloc(GMEM_MOVEABLE, data.size())),
        pointer(GlobalLock(block)),
        size(int(data.size())) {
    std::memcpy(pointer, data.data(), data.size());
  }
  ~LockedCopy() {
    GlobalUnlock(block);
    GlobalFree(block);
  }
};

HGLOBAL ourTiff(const LockedCopy& file) {
  HGLOBAL dib = nullptr;
  short ok = readtiffiledibstream(file.pointer, file.size, 0, 0, 0, &dib, 0, nullptr, 0, nullptr);
  check(ok == 1 && dib != nullptr, "our TIFF read");
  return dib;
}

const char* chars(const Bytes& b) { return reinterpret_cast<const char*>(b.data()); }

void tiffDecodeRow(const char* file, const char* label, double reach) {
  Bytes bytes = load(file);
  LockedCopy copy(bytes);
  row(
      label, "libtiff", reach, [&] { GlobalFree(ourTiff(copy)); }, [&] { libtiffDecode(bytes); });
}

void tiffEncodeRow(const char* label, double reach, const Dib& dib, short ourCompression,
                   int peerCompression) {
  DibParts parts = partsOf(dib);
  Bytes raster = rasterOf(parts);
  row(
      label, "libtiff", reach,
      [&] {
        void* buffer = nullptr;
        int size = 0;
        check(writetiffiledibstream(&buffer, &size, ourCompression, 0, 0, dib.handle(), 0, nullptr,
                                    0, nullptr) == 1,
              "our TIFF write");
        if (buffer != nullptr) {
          HGLOBAL block = GlobalHandle(buffer);
          GlobalUnlock(block);
          GlobalFree(block);
        }
      },
      [&] { libtiffEncode(raster, parts.width, parts.height, parts.bits, peerCompression); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kova_dll_bench DATA_DIR [WORDS]\n");
    return 2;
  }
  dataDir = argv[1];
  if (argc > 2) only = argv[2];
  KernelTime probe{};
  useKernelClock = underWine() && kernelThreadClock(&probe);
  TIFFSetWarningHandler(nullptr);
  std::printf("KOVA2001.DLL %.1f, 32-bit x86; clock: %s\n", kova_getversion(),
              useKernelClock ? "the kernel's thread CPU clock (under Wine)"
                             : "GetThreadTimes (10 ms steps under Wine)");
  std::printf("%-34s %-10s %12s %12s %6s\n", "work", "peer", "ours", "theirs", "ratio");

  tiffDecodeRow("page-g4.tif", "TIFF Group 4 decode (page)", 0.6);
  tiffDecodeRow("page-g3.tif", "TIFF Group 3 decode (page)", 0.6);
  tiffDecodeRow("photo-lzw.tif", "TIFF LZW decode (photo)", 0.8);
  tiffDecodeRow("page-lzw.tif", "TIFF LZW decode (page)", 0.8);
  tiffDecodeRow("photo-packbits.tif", "TIFF PackBits decode (photo)", 0.8);
  tiffDecodeRow("page-packbits.tif", "TIFF PackBits decode (page)", 0.8);

  Bytes pageTiff = load("page-none.tif"), photoTiff = load("photo-none.tif");
  LockedCopy pageCopy(pageTiff), photoCopy(photoTiff);
  Dib pageDib(ourTiff(pageCopy)), photoDib(ourTiff(photoCopy));
  tiffEncodeRow("TIFF Group 4 encode (page)", 0.6, pageDib, 4, COMPRESSION_CCITTFAX4);
  tiffEncodeRow("TIFF Group 3 encode (page)", 0.6, pageDib, 3, COMPRESSION_CCITTFAX3);
  tiffEncodeRow("TIFF LZW encode (photo)", 0.9, photoDib, 5, COMPRESSION_LZW);
  tiffEncodeRow("TIFF PackBits encode (photo)", 0.9, photoDib, 32773, COMPRESSION_PACKBITS);
  tiffEncodeRow("TIFF PackBits encode (page)", 0.9, pageDib, 32773, COMPRESSION_PACKBITS);

  Bytes photoGif = load("photo.gif"), pageGif = load("page.gif");
  auto ourGif = [](const Bytes& file) {
    HGLOBAL dib = nullptr;
    check(rdgifstreamdib(chars(file), int(file.size()), 0, 0, &dib, nullptr, 0, nullptr, 0, nullptr,
                         0) == 1,
          "our GIF read");
    return dib;
  };
  row(
      "GIF decode (photo, 256 colours)", "giflib", 0.4, [&] { GlobalFree(ourGif(photoGif)); },
      [&] { giflibDecode(photoGif); });
  row(
      "GIF decode (page)", "giflib", 0.5, [&] { GlobalFree(ourGif(pageGif)); },
      [&] { giflibDecode(pageGif); });
  {
    Dib dib(ourGif(photoGif));
    DibParts parts = partsOf(dib);
    std::vector<char> buffer(photoGif.size() * 2);
    row(
        "GIF encode (photo, 256 colours)", "giflib", 0.8,
        [&] {
          int size = int(buffer.size());
          check(wrgifstreamdib(buffer.data(), &size, 8, dib.handle(), 0, nullptr, 0, 0, 0) == 1,
                "our GIF write");
        },
        [&] {
          giflibEncode(parts.pixels, parts.stride, parts.width, parts.height, parts.table,
                       parts.colours);
        });
  }

  {
    constexpr short kQuality = 75;
    Bytes photoJpeg = load("photo.jpg"), photoPng = load("photo.png");
    DibParts photo = partsOf(photoDib);
    std::vector<char> buffer(photoTiff.size() * 2);
    row(
        "JPEG read (photo)", "libjpeg", 1.02,
        [&] {
          HGLOBAL dib = nullptr;
          check(rdjpgstreamdib(chars(photoJpeg), int(photoJpeg.size()), 24, 1, 0, &dib, nullptr, 0,
                               nullptr, 0) == 1,
                "our JPEG read");
          Dib owned(dib);
        },
        [&] { libjpegDecode(photoJpeg); });
    row(
        "JPEG write (photo, quality 75)", "libjpeg", 1.02,
        [&] {
          int size = int(buffer.size());
          check(wrjpgstreamdib(buffer.data(), &size, kQuality, 0, 24, photoDib.handle(), 0, nullptr,
                               0) == 1,
                "our JPEG write");
        },
        [&] { libjpegEncode(photo.pixels, photo.stride, photo.width, photo.height, kQuality); });
    row(
        "PNG read (photo)", "libpng", 1.02,
        [&] {
          HGLOBAL dib = nullptr;
          check(rdpngstreamdib(chars(photoPng), int(photoPng.size()), 24, 0, &dib, nullptr, 0,
                               nullptr, 0) == 1,
                "our PNG read");
          Dib owned(dib);
        },
        [&] { libpngDecode(photoPng); });
    row(
        "PNG write (photo)", "libpng", 1.02,
        [&] {
          int size = int(buffer.size());
          check(wrpngstreamdib(buffer.data(), &size, 24, 0, photoDib.handle(), 0, nullptr, 0) == 1,
                "our PNG write");
        },
        [&] { libpngEncode(photo.pixels, photo.stride, photo.width, photo.height); });
  }

  Bytes pageBmp = load("page.bmp"), photoBmp = load("photo.bmp");
  auto ourBmp = [](const Bytes& file) {
    HGLOBAL dib = nullptr;
    check(rdbmpstreamdib(chars(file), int(file.size()), 0, 0, &dib, nullptr, 0, nullptr, 0) == 1,
          "our BMP read");
    return dib;
  };
  // The copy fills a block of the size of the DIB that our reader makes.
  auto dibSize = [](HGLOBAL dib) {
    std::size_t bytes = GlobalSize(dib);
    GlobalFree(dib);
    return bytes;
  };
  std::size_t pageBmpDib = dibSize(ourBmp(pageBmp)), photoBmpDib = dibSize(ourBmp(photoBmp));
  std::size_t pageTiffDib = GlobalSize(pageDib.handle()),
              photoTiffDib = GlobalSize(photoDib.handle());
  row(
      "BMP read (page, 1 bit)", "copy", 1.1, [&] { GlobalFree(ourBmp(pageBmp)); },
      [&] { freshCopy(pageBmp, pageBmpDib); });
  row(
      "BMP read (photo, 24 bits)", "copy", 1.1, [&] { GlobalFree(ourBmp(photoBmp)); },
      [&] { freshCopy(photoBmp, photoBmpDib); });
  row(
      "TIFF uncompressed read (page)", "copy", 1.1, [&] { GlobalFree(ourTiff(pageCopy)); },
      [&] { freshCopy(pageTiff, pageTiffDib); });
  row(
      "TIFF uncompressed read (photo)", "copy", 1.1, [&] { GlobalFree(ourTiff(photoCopy)); },
      [&] { freshCopy(photoTiff, photoTiffDib); });
  return failures == 0 ? 0 : 1;
}
