// The benchmark: our codecs, built natively and optimised, beside peer
// libraries on the same data in one run. Prints, for each piece of work,
// the best of several runs for ours and for the peer and the ratio
// ours / theirs. Not a test: it fails only when a codec fails to run.
//
//   kova_bench DATA_DIR [WORDS]   (the folder tests/bench/make-data.sh filled;
//                                  WORDS keeps only the rows whose name holds it)
//
#include <windows.h>

#include <cstdio>
// After the system headers: jpeglib.h needs FILE and size_t first.
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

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

#include "core/dib.h"
#include "vector/dxf/dxf_parser.h"
#include "core/handles.h"
#include "kova.h"

namespace {

using kova::GlobalMem;
using Bytes = std::vector<std::uint8_t>;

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

int failures = 0;
void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "failed: %s\n", what);
  ++failures;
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

// ---- the peers ----------------------------------------------------------

// A memory file for libtiff: it reads the caller's bytes where they are, as
// our memory functions do, and writes into a growing buffer of its own.
struct MemoryFile {
  const Bytes* source = nullptr;
  Bytes bytes;
  toff_t at = 0;
  const Bytes& data() const { return source != nullptr ? *source : bytes; }
};
tsize_t memRead(thandle_t h, tdata_t out, tsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  tsize_t have = std::min<tsize_t>(n, tsize_t(f->data().size()) - tsize_t(f->at));
  if (have <= 0) return 0;
  std::memcpy(out, f->data().data() + f->at, size_t(have));
  f->at += toff_t(have);
  return have;
}
tsize_t memWrite(thandle_t h, tdata_t in, tsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  if (f->at + toff_t(n) > f->bytes.size()) f->bytes.resize(size_t(f->at + toff_t(n)));
  std::memcpy(f->bytes.data() + f->at, in, size_t(n));
  f->at += toff_t(n);
  return n;
}
toff_t memSeek(thandle_t h, toff_t to, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->at : f->data().size();
  f->at = base + to;
  return f->at;
}
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return static_cast<MemoryFile*>(h)->data().size(); }
int memMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void memUnmap(thandle_t, tdata_t, toff_t) {}

TIFF* openTiff(MemoryFile& f, const char* mode) {
  return TIFFClientOpen("memory", mode, &f, memRead, memWrite, memSeek, memClose, memSize, memMap,
                        memUnmap);
}

// libtiff: every strip of the first page into one raster.
void libtiffDecode(const Bytes& file) {
  MemoryFile f{&file};
  TIFF* tif = openTiff(f, "rm");
  check(tif != nullptr, "libtiff open");
  if (tif == nullptr) return;
  tstrip_t strips = TIFFNumberOfStrips(tif);
  tmsize_t stripBytes = TIFFStripSize(tif);
  Bytes raster(size_t(stripBytes) * strips);
  for (tstrip_t s = 0; s < strips; ++s)
    check(TIFFReadEncodedStrip(tif, s, raster.data() + size_t(stripBytes) * s, -1) >= 0,
          "libtiff strip");
  TIFFClose(tif);
}

// Rows per strip as our writer chooses them: about 8 KB of raw rows a
// strip, at most 200 strips.
int ourRowsPerStrip(std::size_t stride, int height) {
  std::size_t strips = std::clamp<std::size_t>((stride * height + 8095) / 8096, 1, 200);
  return int((std::size_t(height) + strips - 1) / strips);
}

// libtiff: a raster of `width` x `height` at `bits` (1 or 24) into a file
// laid out in strips as ours, Group 3 with fill bits before each EOL as ours.
void libtiffEncode(const Bytes& raster, int width, int height, int bits, int compression) {
  MemoryFile f;
  TIFF* tif = openTiff(f, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits == 1 ? 1 : 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, bits == 1 ? 1 : 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  if (compression == COMPRESSION_CCITTFAX3)
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_FILLBITS);
  std::size_t stride = (std::size_t(width) * bits + 7) / 8;
  int rowsPerStrip = ourRowsPerStrip(stride, height);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  for (int y = 0, s = 0; y < height; y += rowsPerStrip, ++s) {
    int rows = std::min(rowsPerStrip, height - y);
    TIFFWriteEncodedStrip(tif, s, const_cast<std::uint8_t*>(raster.data() + stride * y),
                          tmsize_t(stride * rows));
  }
  TIFFClose(tif);
}

struct MemoryInput {
  const Bytes* file;
  std::size_t at = 0;
};
int gifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* in = static_cast<MemoryInput*>(gif->UserData);
  int have = int(std::min<std::size_t>(std::size_t(n), in->file->size() - in->at));
  std::memcpy(out, in->file->data() + in->at, std::size_t(have));
  in->at += std::size_t(have);
  return have;
}
void giflibDecode(const Bytes& file) {
  MemoryInput in{&file};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, gifRead, &error);
  check(gif != nullptr && DGifSlurp(gif) == GIF_OK, "giflib decode");
  if (gif != nullptr) DGifCloseFile(gif, &error);
}

int gifWrite(GifFileType* gif, const GifByteType* data, int n) {
  static_cast<Bytes*>(gif->UserData)
      ->insert(static_cast<Bytes*>(gif->UserData)->end(), data, data + n);
  return n;
}
// giflib: one 8-bit image of the DIB's size and colours, rows top down.
void giflibEncode(const kova::DibView& dib) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gifWrite, &error);
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i) {
    RGBQUAD c = dib.color(unsigned(i));
    map->Colors[i] = {c.rgbRed, c.rgbGreen, c.rgbBlue};
  }
  EGifPutScreenDesc(gif, dib.width(), dib.height(), 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, dib.width(), dib.height(), false, nullptr);
  for (int y = dib.height() - 1; y >= 0; --y) EGifPutLine(gif, dib.row(y), dib.width());
  check(EGifCloseFile(gif, &error) == GIF_OK, "giflib encode");
  GifFreeMapObject(map);
}

// The bare JPEG library: every scanline into one raster, and a raster
// into a baseline file of the same quality.
void libjpegDecode(const Bytes& file) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr error{};
  d.err = jpeg_std_error(&error);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  jpeg_start_decompress(&d);
  std::size_t stride = std::size_t(d.output_width) * d.output_components;
  Bytes raster(stride * d.output_height);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = raster.data() + stride * d.output_scanline;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}

void libjpegEncode(const Bytes& rgb, int width, int height, int quality) {
  jpeg_compress_struct c{};
  jpeg_error_mgr error{};
  c.err = jpeg_std_error(&error);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(rgb.data() + std::size_t(width) * 3 * c.next_scanline);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::free(out);
}

// The bare PNG library, row by row as our codec drives it: every row of the
// file into one raster in blue, green, red order as a DIB holds it, and a
// raster into a file at the library's default compression level, filters
// and strategy, which our writer keeps too.
void libpngDecode(const Bytes& file) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryInput in{&file};
  png_set_read_fn(png, &in, [](png_structp p, png_bytep out, png_size_t n) {
    auto* from = static_cast<MemoryInput*>(png_get_io_ptr(p));
    check(from->at + n <= from->file->size(), "libpng input");
    std::memcpy(out, from->file->data() + from->at, n);
    from->at += n;
  });
  png_read_info(png, info);
  png_set_bgr(png);
  // The file's gamma and background, as our reader applies them: a gAMA
  // chunk is corrected for a screen gamma of 1.0.
  double fileGamma = 0;
  if (png_get_gAMA(png, info, &fileGamma) != 0) png_set_gamma(png, 1.0, fileGamma);
  png_color_16p background = nullptr;
  if (png_get_bKGD(png, info, &background) != 0)
    png_set_background(png, background, PNG_BACKGROUND_GAMMA_FILE, 0, 1.0);
  std::size_t stride = png_get_rowbytes(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  Bytes raster(stride * height);
  for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, raster.data() + stride * y, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

void libpngEncode(const Bytes& rgb, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Bytes out;
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* to = static_cast<Bytes*>(png_get_io_ptr(p));
        to->insert(to->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::size_t stride = std::size_t(width) * 3;
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<std::uint8_t*>(rgb.data() + stride * std::size_t(y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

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

void freshCopy(const Bytes& file) {
  auto* copy = static_cast<std::uint8_t*>(std::malloc(file.size()));
  std::memcpy(copy, file.data(), file.size());
  // Keep the copy from being optimised away.
  static volatile std::uint8_t sink;
  sink = copy[file.size() / 2];
  std::free(copy);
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
      [&] { libtiffEncode(raster, view->width(), view->height(), view->bits(), peerCompression); });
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
        [&] { giflibEncode(view.view()); });
  }

  {
    constexpr short kQuality = 75;
    Bytes photoJpeg = load("photo.jpg"), photoPng = load("photo.png");
    kova::LockedDib view(photoDib.get());
    Bytes rgb = rasterOf(view.view());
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
        [&] { libjpegEncode(rgb, view->width(), view->height(), kQuality); });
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
        [&] { libpngEncode(rgb, view->width(), view->height()); });
  }

  Bytes pageBmp = load("page.bmp"), photoBmp = load("photo.bmp");
  row(
      "BMP read (page, 1 bit)", "copy", 1.5, [&] { ourBmp(pageBmp); }, [&] { freshCopy(pageBmp); });
  row(
      "BMP read (photo, 24 bits)", "copy", 1.5, [&] { ourBmp(photoBmp); },
      [&] { freshCopy(photoBmp); });
  row(
      "TIFF uncompressed read (page)", "copy", 1.5,
      [&] { ourTiff(pageCopy, int(pageTiff.size())); }, [&] { freshCopy(pageTiff); });
  row(
      "TIFF uncompressed read (photo)", "copy", 1.5,
      [&] { ourTiff(photoCopy, int(photoTiff.size())); }, [&] { freshCopy(photoTiff); });
  if (only.empty() || only == "growth") growthRows();
  return failures == 0 ? 0 : 1;
}
