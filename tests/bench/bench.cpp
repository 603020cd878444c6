// The benchmark: our codecs, built natively and optimised, beside peer
// libraries on the same data in one run (the fallback where the shipped DLL
// cannot be timed: tests/bench/dll_bench.cpp). Prints, for each piece of work,
// the best of several runs for ours and for the peer and the ratio
// ours / theirs. Not a test: it fails only when a codec fails to run.
//
//   kova_bench DATA_DIR [WORDS]   (the folder tests/bench/make-data.sh filled;
//                                  WORDS keeps only the rows whose name holds it)
//
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "peers.h"
#include "core/dib.h"
#include "vector/dxf/dxf_parser.h"
#include "core/handles.h"
#include "kova.h"

namespace {

using kova::GlobalMem;
using namespace peers;

std::string dataDir;
std::string only;  // a part of the row names to run; empty runs every row

Bytes load(const char* name) {
  std::ifstream in(dataDir + "/" + name, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "missing %s/%s: run tests/bench/make-data.sh\n", dataDir.c_str(), name);
    std::exit(1);
  }
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The CPU time of this thread (the kernel's work for it included), in
// milliseconds: on a machine shared with other work, wall time measures the
// others as well.
double cpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Best of at least five timings of `work`, in milliseconds; quick work is
// repeated for half a second, so that a few milliseconds are not one
// scheduler's whim.
double best(const std::function<void()>& work) {
  constexpr int kLeastRuns = 5;
  constexpr double kLeastTotal = 500;
  double fastest = 1e300, total = 0;
  for (int i = 0; i < kLeastRuns || total < kLeastTotal; ++i) {
    double start = cpuMilliseconds();
    work();
    double took = cpuMilliseconds() - start;
    fastest = std::min(fastest, took);
    total += took;
  }
  return fastest;
}

void row(const char* work, const char* peer, double reach, const std::function<void()>& ours,
         const std::function<void()>& theirs) {
  if (std::string(work).find(only) == std::string::npos) return;
  double a = best(ours), b = best(theirs);
  std::printf("%-34s %-10s %9.1f ms %9.1f ms %6.2f   (reach %.2f)\n", work, peer, a, b, a / b,
              reach);
}

// A global block holding `data`, locked, as the TIFF memory functions take it.
struct LockedCopy {
  GlobalMem block;
  void* pointer;
  explicit LockedCopy(const Bytes& data) : block(GlobalMem::alloc(data.size())) {
    pointer = GlobalLock(block.get());
    std::memcpy(pointer, data.data(), data.size());
  }
};

// ---- ours -----------------------------------------------------------------

GlobalMem ourTiff(const LockedCopy& file, int size) {
  HGLOBAL dib = nullptr;
  short ok = readtiffiledibstream(file.pointer, size, 0, 0, 0, &dib, 0, nullptr, 0, nullptr);
  check(ok == 1 && dib != nullptr, "our TIFF read");
  return GlobalMem(dib);
}

GlobalMem ourBmp(const Bytes& file) {
  HGLOBAL dib = nullptr;
  short ok = rdbmpstreamdib(reinterpret_cast<const char*>(file.data()), int(file.size()), 0, 0,
                            &dib, nullptr, 0, nullptr, 0);
  check(ok == 1 && dib != nullptr, "our BMP read");
  return GlobalMem(dib);
}

GlobalMem ourGif(const Bytes& file) {
  HGLOBAL dib = nullptr;
  short ok = rdgifstreamdib(reinterpret_cast<const char*>(file.data()), int(file.size()), 0, 0,
                            &dib, nullptr, 0, nullptr, 0, nullptr, 0);
  check(ok == 1 && dib != nullptr, "our GIF read");
  return GlobalMem(dib);
}

// A DIB's rows top down, packed to whole bytes, as libtiff takes them.
Bytes rasterOf(const kova::DibView& dib) {
  std::size_t stride = (std::size_t(dib.width()) * dib.bits() + 7) / 8;
  Bytes raster(stride * dib.height());
  for (int y = 0; y < dib.height(); ++y) {
    const std::uint8_t* in = dib.row(dib.height() - 1 - y);
    std::uint8_t* out = raster.data() + stride * y;
    if (dib.bits() == 24) {
      for (int x = 0; x < dib.width(); ++x) {  // BGR to RGB
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
      }
    } else if (dib.bits() == 1) {
      // Our bilevel DIBs have black first; libtiff is told WhiteIsZero, where
      // 1 is black, so that both code the same page.
      for (std::size_t i = 0; i < stride; ++i) out[i] = std::uint8_t(~in[i]);
    } else {
      std::memcpy(out, in, stride);
    }
  }
  return raster;
}

void tiffRows(const char* file, const char* label, double reach) {
  Bytes bytes = load(file);
  LockedCopy copy(bytes);
  row(
      label, "libtiff", reach, [&] { ourTiff(copy, int(bytes.size())); },
      [&] { libtiffDecode(bytes); });
}

void tiffEncodeRow(const char* label, double reach, HGLOBAL dib, short ourCompression,
                   int peerCompression) {
  kova::LockedDib view(dib);
  Bytes raster = rasterOf(view.view());
  row(
      label, "libtiff", reach,
      [&] {
        void* buffer = nullptr;
        int size = 0;
        check(writetiffiledibstream(&buffer, &size, ourCompression, 0, 0, dib, 0, nullptr, 0,
                                    nullptr) == 1,
              "our TIFF write");
        if (buffer != nullptr) GlobalMem(GlobalHandle(buffer));
      },
      [&] {
        // Both grow their output from nothing: ours in the block it makes.
        Output out;
        libtiffEncode(raster, view->width(), view->height(), view->bits(), peerCompression, out);
      });
}

// ---- growth ------------------------------------------------------------

// Time of `run` on the input `make` gives at four times the size over its
// time at the size: 4.0 when the time grows linearly.
double growth(const std::function<Bytes(int)>& make, const std::function<void(const Bytes&)>& run,
              int n) {
  Bytes small = make(n), large = make(4 * n);
  return best([&] { run(large); }) / best([&] { run(small); });
}

// A 24-bit picture of `pixels` pixels (4:3): gentle ramps repeating every
// 256 pixels, with noise, so that every size has the same statistics; coded
// by our LZW TIFF writer into memory.
Bytes lzwTiffOf(int pixels) {
  int width = int(std::sqrt(pixels * 4.0 / 3.0)), height = pixels / width;
  GlobalMem dib(kova::AllocDib(width, height, 24, 0));
  {
    kova::LockedDib view(dib.get());
    std::uint32_t seed = 7;
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = view->row(y);
      for (int x = 0; x < width * 3; ++x) {
        seed = seed * 1103515245 + 12345;
        row[x] = std::uint8_t((x % 768 + y % 256) / 4 + (seed >> 29));
      }
    }
  }
  void* buffer = nullptr;
  int size = 0;
  check(writetiffiledibstream(&buffer, &size, 5, 24, 0, dib.get(), 0, nullptr, 0, nullptr) == 1,
        "our TIFF write (growth)");
  Bytes bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
  GlobalMem(GlobalHandle(buffer));
  return bytes;
}

// A text DXF of `lines` LINE entities, and as many again through INSERTs of
// a block of ten lines.
Bytes dxfOf(int lines) {
  std::string text = "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nTEN\n 10\n0\n 20\n0\n";
  auto line = [&](int i) {
    text += "  0\nLINE\n  8\n0\n 10\n" + std::to_string(i % 997) + "\n 20\n" +
            std::to_string(i % 991) + "\n 11\n" + std::to_string(i % 983 + 5) + "\n 21\n" +
            std::to_string(i % 977 + 3) + "\n";
  };
  for (int i = 0; i < 10; ++i) line(i);
  text += "  0\nENDBLK\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
  for (int i = 0; i < lines; ++i) line(i);
  for (int i = 0; i < lines / 10; ++i)
    text += "  0\nINSERT\n  2\nTEN\n 10\n" + std::to_string(i % 500) + "\n 20\n0\n";
  text += "  0\nENDSEC\n  0\nEOF\n";
  return Bytes(text.begin(), text.end());
}

void growthRows() {
  std::printf("\n%-34s %12s   (linear: 4.00)\n", "growth at four times the size", "time ratio");
  double tiff = growth(
      lzwTiffOf,
      [](const Bytes& file) {
        LockedCopy copy(file);
        ourTiff(copy, int(file.size()));
      },
      12000000);
  std::printf("%-34s %12.2f\n", "TIFF LZW read, 12 to 48 Mpixel", tiff);
  double dxf = growth(
      dxfOf,
      [](const Bytes& file) {
        kova::dxf::Drawing drawing;
        check(kova::dxf::Parse({file.data(), file.size()}, drawing).error ==
                  kova::dxf::ParseError::None,
              "DXF parse (growth)");
        kova::dxf::ComputeScale(drawing);
      },
      200000);
  std::printf("%-34s %12.2f\n", "DXF parse, 0.4 to 1.6 M entities", dxf);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kova_bench DATA_DIR [WORDS]\n");
    return 2;
  }
  dataDir = argv[1];
  if (argc > 2) only = argv[2];
  TIFFSetWarningHandler(nullptr);
  std::printf("%-34s %-10s %12s %12s %6s\n", "work", "peer", "ours", "theirs", "ratio");

  tiffRows("page-g4.tif", "TIFF Group 4 decode (page)", 0.8);
  tiffRows("page-g3.tif", "TIFF Group 3 decode (page)", 0.8);
  tiffRows("photo-lzw.tif", "TIFF LZW decode (photo)", 0.9);
  tiffRows("page-lzw.tif", "TIFF LZW decode (page)", 0.9);
  tiffRows("photo-packbits.tif", "TIFF PackBits decode (photo)", 0.9);
  tiffRows("page-packbits.tif", "TIFF PackBits decode (page)", 0.9);

  Bytes pageTiff = load("page-none.tif"), photoTiff = load("photo-none.tif");
  LockedCopy pageCopy(pageTiff), photoCopy(photoTiff);
  GlobalMem pageDib = ourTiff(pageCopy, int(pageTiff.size()));
  GlobalMem photoDib = ourTiff(photoCopy, int(photoTiff.size()));
  tiffEncodeRow("TIFF Group 4 encode (page)", 0.8, pageDib.get(), 4, COMPRESSION_CCITTFAX4);
  tiffEncodeRow("TIFF Group 3 encode (page)", 0.8, pageDib.get(), 3, COMPRESSION_CCITTFAX3);
  tiffEncodeRow("TIFF LZW encode (photo)", 0.9, photoDib.get(), 5, COMPRESSION_LZW);
  tiffEncodeRow("TIFF PackBits encode (photo)", 0.9, photoDib.get(), 32773, COMPRESSION_PACKBITS);

  Bytes photoGif = load("photo.gif"), pageGif = load("page.gif");
  row(
      "GIF decode (photo, 256 colours)", "giflib", 0.5, [&] { ourGif(photoGif); },
      [&] { giflibDecode(photoGif); });
  row(
      "GIF decode (page)", "giflib", 0.5, [&] { ourGif(pageGif); }, [&] { giflibDecode(pageGif); });
  {
    GlobalMem dib = ourGif(photoGif);
    kova::LockedDib view(dib.get());
    std::vector<char> buffer(photoGif.size() * 2);
    row(
        "GIF encode (photo, 256 colours)", "giflib", 0.8,
        [&] {
          int size = int(buffer.size());
          check(wrgifstreamdib(buffer.data(), &size, 8, dib.get(), 0, nullptr, 0, 0, 0) == 1,
                "our GIF write");
        },
        [&] {
          // Into the buffer ours writes into.
          Output out(buffer.data(), buffer.size());
          giflibEncode(view->pixels(), view->stride(), view->width(), view->height(),
                       view->colors().data(), view->colorCount(), out);
        });
  }

  {
    constexpr short kQuality = 75;
    Bytes photoJpeg = load("photo.jpg"), photoPng = load("photo.png");
    kova::LockedDib view(photoDib.get());
    std::vector<char> buffer(photoTiff.size() * 2);
    row(
        "JPEG read (photo)", "libjpeg", 1.05,
        [&] {
          HGLOBAL dib = nullptr;
          check(rdjpgstreamdib(reinterpret_cast<const char*>(photoJpeg.data()),
                               int(photoJpeg.size()), 24, 1, 0, &dib, nullptr, 0, nullptr, 0) == 1,
                "our JPEG read");
          GlobalMem owned(dib);
        },
        [&] { libjpegDecode(photoJpeg); });
    row(
        "JPEG write (photo, quality 75)", "libjpeg", 1.05,
        [&] {
          int size = int(buffer.size());
          check(wrjpgstreamdib(buffer.data(), &size, kQuality, 0, 24, photoDib.get(), 0, nullptr,
                               0) == 1,
                "our JPEG write");
        },
        [&] {
          Output out(buffer.data(), buffer.size());
          libjpegEncode(view->pixels(), view->stride(), view->width(), view->height(), kQuality,
                        out);
        });
    row(
        "PNG read (photo)", "libpng", 1.05,
        [&] {
          HGLOBAL dib = nullptr;
          check(rdpngstreamdib(reinterpret_cast<const char*>(photoPng.data()), int(photoPng.size()),
                               24, 0, &dib, nullptr, 0, nullptr, 0) == 1,
                "our PNG read");
          GlobalMem owned(dib);
        },
        [&] { libpngDecode(photoPng); });
    row(
        "PNG write (photo)", "libpng", 1.05,
        [&] {
          int size = int(buffer.size());
          check(wrpngstreamdib(buffer.data(), &size, 24, 0, photoDib.get(), 0, nullptr, 0) == 1,
                "our PNG write");
        },
        [&] {
          Output out(buffer.data(), buffer.size());
          libpngEncode(view->pixels(), view->stride(), view->width(), view->height(), out);
        });
  }

  Bytes pageBmp = load("page.bmp"), photoBmp = load("photo.bmp");
  // The copy fills a block of the size of the DIB that our reader makes.
  std::size_t pageBmpDib = GlobalSize(ourBmp(pageBmp).get()),
              photoBmpDib = GlobalSize(ourBmp(photoBmp).get());
  std::size_t pageTiffDib = GlobalSize(pageDib.get()), photoTiffDib = GlobalSize(photoDib.get());
  row(
      "BMP read (page, 1 bit)", "copy", 1.5, [&] { ourBmp(pageBmp); },
      [&] { freshCopy(pageBmp, pageBmpDib); });
  row(
      "BMP read (photo, 24 bits)", "copy", 1.5, [&] { ourBmp(photoBmp); },
      [&] { freshCopy(photoBmp, photoBmpDib); });
  row(
      "TIFF uncompressed read (page)", "copy", 1.5,
      [&] { ourTiff(pageCopy, int(pageTiff.size())); }, [&] { freshCopy(pageTiff, pageTiffDib); });
  row(
      "TIFF uncompressed read (photo)", "copy", 1.5,
      [&] { ourTiff(photoCopy, int(photoTiff.size())); },
      [&] { freshCopy(photoTiff, photoTiffDib); });
  if (only.empty() || only == "growth") growthRows();
  return failures == 0 ? 0 : 1;
}
