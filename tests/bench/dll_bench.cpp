// The benchmark of the shipped library: a 32-bit Windows program that loads
// KOVA2001.DLL and, in the same process, the peer libraries cross-built with
// the same compiler and flags, and times our memory readers and writers
// beside the peers on the same bytes. The peers deliver what our readers
// deliver: rows bottom up, each padded to four bytes, colours in blue,
// green, red order. Prints, for each piece of work, the best of many runs
// for ours and for the peer (taken in turns) and the ratio ours / theirs,
// then the peak memory of each of our reads of the photo beside its DIB and
// its source. Not a test: it fails only when a codec fails to run.
//
//   kova_dll_bench DATA_DIR [WORDS]   (the folder tests/bench/make-data.sh
//                                      filled; WORDS keeps only the rows
//                                      whose name holds it)
//
#include <windows.h>
// (windows.h first: psapi.h needs its types)
#include <psapi.h>

#include <algorithm>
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

// ---- memory ----------------------------------------------------------------

// Under Wine, GetProcessMemoryInfo gives the kernel's own counts of the
// process: PeakWorkingSetSize is its high-water mark of resident memory
// (VmHWM) and WorkingSetSize what is resident now (VmRSS). (Its
// PeakPagefileUsage is no peak there, only the current figure.) The mark
// is reset by writing 5 to /proc/self/clear_refs, by system call: Wine's
// file functions have its server open files, and the server's /proc/self
// is another process. The peak of a read is the mark after it less what
// was resident before it: the pages the read touched, those it freed again
// included. Blocks reserved and never written do not count. Blocks of
// half a megabyte and more come fresh from the system each time and count
// in full; smaller ones may reuse heap pages that earlier calls left
// resident and then count less or not at all.
bool resetResidentPeak() {
  constexpr int kOpen = 5, kWrite = 4, kClose = 6, kWriteOnly = 1;
  auto call = [](int number, int a, int b, int c) {
    int result;
    asm volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b), "d"(c) : "memory");
    return result;
  };
  int fd =
      call(kOpen, int(reinterpret_cast<std::intptr_t>("/proc/self/clear_refs")), kWriteOnly, 0);
  if (fd < 0) return false;
  int written = call(kWrite, fd, int(reinterpret_cast<std::intptr_t>("5")), 1);
  call(kClose, fd, 0, 0);
  return written == 1;
}

PROCESS_MEMORY_COUNTERS residentNow() {
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  return c;
}

// One of our reads, `read` handing back its DIB, which is held until the
// peak is taken: the most of three runs, beside the DIB's block and the
// source's bytes.
constexpr int kMemoryRuns = 3;
void memoryRow(const char* work, std::size_t source, const std::function<HGLOBAL()>& read) {
  if (std::string(work).find(only) == std::string::npos) return;
  static bool headed = false;
  if (!headed) {
    std::printf(
        "\nmemory of a read: the peak of resident memory above what was resident before it\n"
        "(PeakWorkingSetSize, the kernel's VmHWM under Wine, reset before each read), most\n"
        "of %d runs; the last column is (peak + source) / (DIB + source)\n",
        kMemoryRuns);
    std::printf("%-34s %10s %10s %10s %10s %7s %7s\n", "read of the photo", "peak", "DIB",
                "beyond it", "source", "/ DIB", "/ both");
    headed = true;
  }
  double mb = 1024.0 * 1024.0, most = 0, dib = 0;
  for (int run = 0; run < kMemoryRuns; ++run) {
    check(resetResidentPeak(), "reset of the resident peak");
    double before = double(residentNow().WorkingSetSize);
    HGLOBAL made = read();
    double peak = double(residentNow().PeakWorkingSetSize);
    dib = double(GlobalSize(made));
    GlobalFree(made);
    most = std::max(most, peak - before);
  }
  std::printf("%-34s %7.1f MB %7.1f MB %7.0f KB %7.1f MB %7.2f %7.2f\n", work, most / mb, dib / mb,
              (most - dib) / 1024, double(source) / mb, most / dib,
              (most + double(source)) / (dib + double(source)));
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

// Our memory readers at the file's own depth (24 bits for JPEG and PNG).
HGLOBAL ourGif(const Bytes& file) {
  HGLOBAL dib = nullptr;
  check(rdgifstreamdib(chars(file), int(file.size()), 0, 0, &dib, nullptr, 0, nullptr, 0, nullptr,
                       0) == 1,
        "our GIF read");
  return dib;
}
HGLOBAL ourJpeg(const Bytes& file) {
  HGLOBAL dib = nullptr;
  check(rdjpgstreamdib(chars(file), int(file.size()), 24, 1, 0, &dib, nullptr, 0, nullptr, 0) == 1,
        "our JPEG read");
  return dib;
}
HGLOBAL ourPng(const Bytes& file) {
  HGLOBAL dib = nullptr;
  check(rdpngstreamdib(chars(file), int(file.size()), 24, 0, &dib, nullptr, 0, nullptr, 0) == 1,
        "our PNG read");
  return dib;
}
HGLOBAL ourBmp(const Bytes& file) {
  HGLOBAL dib = nullptr;
  check(rdbmpstreamdib(chars(file), int(file.size()), 0, 0, &dib, nullptr, 0, nullptr, 0) == 1,
        "our BMP read");
  return dib;
}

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

  Bytes photoJpeg = load("photo.jpg"), photoPng = load("photo.png");
  {
    constexpr short kQuality = 75;
    DibParts photo = partsOf(photoDib);
    std::vector<char> buffer(photoTiff.size() * 2);
    row(
        "JPEG read (photo)", "libjpeg", 1.02, [&] { GlobalFree(ourJpeg(photoJpeg)); },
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
        "PNG read (photo)", "libpng", 1.02, [&] { GlobalFree(ourPng(photoPng)); },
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

  if (underWine()) {
    Bytes photoLzw = load("photo-lzw.tif"), photoPackBits = load("photo-packbits.tif");
    LockedCopy lzwCopy(photoLzw), packBitsCopy(photoPackBits);
    memoryRow("memory: TIFF LZW read", photoLzw.size(), [&] { return ourTiff(lzwCopy); });
    memoryRow("memory: TIFF PackBits read", photoPackBits.size(),
              [&] { return ourTiff(packBitsCopy); });
    memoryRow("memory: TIFF uncompressed read", photoTiff.size(),
              [&] { return ourTiff(photoCopy); });
    memoryRow("memory: GIF read", photoGif.size(), [&] { return ourGif(photoGif); });
    memoryRow("memory: JPEG read", photoJpeg.size(), [&] { return ourJpeg(photoJpeg); });
    memoryRow("memory: PNG read", photoPng.size(), [&] { return ourPng(photoPng); });
    memoryRow("memory: BMP read", photoBmp.size(), [&] { return ourBmp(photoBmp); });
  } else {
    std::printf("memory of a read: not measured (the resident peak is reset only under Wine)\n");
  }
  return failures == 0 ? 0 : 1;
}
