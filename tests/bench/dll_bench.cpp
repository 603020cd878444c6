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
// After the system headers: jpeglib.h needs FILE and size_t first.
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kova.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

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

int failures = 0;
void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "failed: %s\n", what);
  ++failures;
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

std::size_t strideOf(int width, int bits) { return (std::size_t(width) * bits + 31) / 32 * 4; }

// What the peers decode into: a DIB's pixel rows, bottom up and padded.
struct DibRows {
  int width, height, bits;
  std::size_t stride;
  Bytes pixels;
  DibRows(int w, int h, int b)
      : width(w), height(h), bits(b), stride(strideOf(w, b)), pixels(stride * std::size_t(h)) {}
  std::uint8_t* top(int y) { return pixels.data() + stride * std::size_t(height - 1 - y); }
};

// The rows of one of our DIBs, top down and packed, as libtiff takes them:
// RGB order, and for a bilevel page 1 for black (WhiteIsZero), as our
// black-first palette has 0 for black.
Bytes rasterOf(const Dib& dib, int* width, int* height, int* bits) {
  const BITMAPINFOHEADER* h = dib.header();
  *width = h->biWidth;
  *height = std::abs(h->biHeight);
  *bits = h->biBitCount;
  int colours = h->biClrUsed != 0 ? int(h->biClrUsed) : h->biBitCount <= 8 ? 1 << h->biBitCount : 0;
  const auto* pixels = reinterpret_cast<const std::uint8_t*>(h) + h->biSize + 4 * colours;
  std::size_t in = strideOf(*width, *bits), out = (std::size_t(*width) * *bits + 7) / 8;
  Bytes raster(out * std::size_t(*height));
  for (int y = 0; y < *height; ++y) {
    const std::uint8_t* from = pixels + in * std::size_t(*height - 1 - y);
    std::uint8_t* to = raster.data() + out * std::size_t(y);
    if (*bits == 24) {
      for (int x = 0; x < *width; ++x) {
        to[3 * x] = from[3 * x + 2];
        to[3 * x + 1] = from[3 * x + 1];
        to[3 * x + 2] = from[3 * x];
      }
    } else if (*bits == 1) {
      for (std::size_t i = 0; i < out; ++i) to[i] = std::uint8_t(~from[i]);
    } else {
      std::memcpy(to, from, out);
    }
  }
  GlobalUnlock(dib.handle());
  return raster;
}

// ---- the peers ------------------------------------------------------------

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
  std::memcpy(out, f->data().data() + f->at, std::size_t(have));
  f->at += toff_t(have);
  return have;
}
tsize_t memWrite(thandle_t h, tdata_t in, tsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  if (f->at + toff_t(n) > f->bytes.size()) f->bytes.resize(std::size_t(f->at + toff_t(n)));
  std::memcpy(f->bytes.data() + f->at, in, std::size_t(n));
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

// libtiff: every strip of the first page, each row moved to its place in
// a DIB (bottom up, padded; RGB turned to BGR).
void libtiffDecode(const Bytes& file) {
  MemoryFile f;
  f.source = &file;
  TIFF* tif = openTiff(f, "rm");
  check(tif != nullptr, "libtiff open");
  if (tif == nullptr) return;
  std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
  std::uint16_t bitsPerSample = 1, samples = 1;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  rowsPerStrip = std::min(rowsPerStrip, height);
  const int bits = bitsPerSample * samples;
  DibRows dib(int(width), int(height), bits);
  const std::size_t packed = (std::size_t(width) * bits + 7) / 8;
  Bytes strip(std::size_t(TIFFStripSize(tif)));
  tstrip_t strips = TIFFNumberOfStrips(tif);
  for (tstrip_t s = 0; s < strips; ++s) {
    tmsize_t got = TIFFReadEncodedStrip(tif, s, strip.data(), tmsize_t(strip.size()));
    check(got >= 0, "libtiff strip");
    int first = int(s * rowsPerStrip), rows = std::min(int(rowsPerStrip), int(height) - first);
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* from = strip.data() + packed * std::size_t(r);
      std::uint8_t* to = dib.top(first + r);
      if (bits == 24) {
        for (std::uint32_t x = 0; x < width; ++x) {
          to[3 * x] = from[3 * x + 2];
          to[3 * x + 1] = from[3 * x + 1];
          to[3 * x + 2] = from[3 * x];
        }
      } else {
        std::memcpy(to, from, packed);
      }
    }
  }
  TIFFClose(tif);
}

// Rows per strip as our writer chooses them: about 8 KB of raw rows a
// strip, at most 200 strips.
int ourRowsPerStrip(std::size_t stride, int height) {
  std::size_t strips =
      std::clamp<std::size_t>((stride * std::size_t(height) + 8095) / 8096, 1, 200);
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
    TIFFWriteEncodedStrip(tif, tstrip_t(s),
                          const_cast<std::uint8_t*>(raster.data() + stride * std::size_t(y)),
                          tmsize_t(stride * std::size_t(rows)));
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

// giflib: the first image, each row decoded straight into its place in an
// 8-bit DIB; extensions skipped.
void giflibDecode(const Bytes& file) {
  MemoryInput in{&file};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, gifRead, &error);
  check(gif != nullptr, "giflib open");
  if (gif == nullptr) return;
  bool done = false;
  while (!done) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) break;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      check(DGifGetImageDesc(gif) == GIF_OK, "giflib image");
      DibRows dib(gif->Image.Width, gif->Image.Height, 8);
      for (int y = 0; y < dib.height; ++y)
        check(DGifGetLine(gif, dib.top(y), dib.width) == GIF_OK, "giflib row");
      done = true;
    } else if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* block;
      DGifGetExtension(gif, &code, &block);
      while (block != nullptr) DGifGetExtensionNext(gif, &block);
    } else {
      break;
    }
  }
  check(done, "giflib decode");
  DGifCloseFile(gif, &error);
}

int gifWrite(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// giflib: one 8-bit image of the DIB's size and colours, rows top down.
void giflibEncode(const Dib& dib) {
  const BITMAPINFOHEADER* h = dib.header();
  const auto* table =
      reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const std::uint8_t*>(h) + h->biSize);
  int colours = h->biClrUsed != 0 ? int(h->biClrUsed) : 256;
  const auto* pixels = reinterpret_cast<const std::uint8_t*>(table + colours);
  int width = h->biWidth, height = std::abs(h->biHeight);
  std::size_t stride = strideOf(width, 8);
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gifWrite, &error);
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i) {
    RGBQUAD c = i < colours ? table[i] : RGBQUAD{};
    map->Colors[i] = {c.rgbRed, c.rgbGreen, c.rgbBlue};
  }
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
  for (int y = height - 1; y >= 0; --y)
    EGifPutLine(gif, const_cast<std::uint8_t*>(pixels + stride * std::size_t(y)), width);
  check(EGifCloseFile(gif, &error) == GIF_OK, "giflib encode");
  GifFreeMapObject(map);
  GlobalUnlock(dib.handle());
}

// The bare JPEG library: every scanline straight into its place in a 24-bit
// DIB (the library writes blue, green, red), and a DIB's rows into a
// baseline file of the same quality.
void libjpegDecode(const Bytes& file) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr error{};
  d.err = jpeg_std_error(&error);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&d);
  DibRows dib(int(d.output_width), int(d.output_height), 24);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = dib.top(int(d.output_scanline));
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}

void libjpegEncode(const Dib& dib, int quality) {
  const BITMAPINFOHEADER* h = dib.header();
  const auto* pixels = reinterpret_cast<const std::uint8_t*>(h) + h->biSize;
  int width = h->biWidth, height = std::abs(h->biHeight);
  std::size_t stride = strideOf(width, 24);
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
  c.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(pixels + stride * (height - 1 - c.next_scanline));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::free(out);
  GlobalUnlock(dib.handle());
}

// The bare PNG library, row by row as our codec drives it: every row
// straight into its place in a 24-bit DIB in blue, green, red order, and a
// DIB's rows into a file at the library's default compression level,
// filters and strategy, which our writer keeps too.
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
  DibRows dib(int(png_get_image_width(png, info)), int(png_get_image_height(png, info)), 24);
  for (int y = 0; y < dib.height; ++y) png_read_row(png, dib.top(y), nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

void libpngEncode(const Dib& dib) {
  const BITMAPINFOHEADER* h = dib.header();
  const auto* pixels = reinterpret_cast<const std::uint8_t*>(h) + h->biSize;
  int width = h->biWidth, height = std::abs(h->biHeight);
  std::size_t stride = strideOf(width, 24);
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
  png_set_bgr(png);
  for (int y = height - 1; y >= 0; --y)
    png_write_row(png, const_cast<std::uint8_t*>(pixels + stride * std::size_t(y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  GlobalUnlock(dib.handle());
}

// Keeps a copy from being optimised away.
volatile std::uint8_t sink;

void freshCopy(const Bytes& file) {
  auto* copy = static_cast<std::uint8_t*>(std::malloc(file.size()));
  std::memcpy(copy, file.data(), file.size());
  sink = copy[file.size() / 2];
  std::free(copy);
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
  int width, height, bits;
  Bytes raster = rasterOf(dib, &width, &height, &bits);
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
      [&] { libtiffEncode(raster, width, height, bits, peerCompression); });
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
    std::vector<char> buffer(photoGif.size() * 2);
    row(
        "GIF encode (photo, 256 colours)", "giflib", 0.8,
        [&] {
          int size = int(buffer.size());
          check(wrgifstreamdib(buffer.data(), &size, 8, dib.handle(), 0, nullptr, 0, 0, 0) == 1,
                "our GIF write");
        },
        [&] { giflibEncode(dib); });
  }

  {
    constexpr short kQuality = 75;
    Bytes photoJpeg = load("photo.jpg"), photoPng = load("photo.png");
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
        [&] { libjpegEncode(photoDib, kQuality); });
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
        [&] { libpngEncode(photoDib); });
  }

  Bytes pageBmp = load("page.bmp"), photoBmp = load("photo.bmp");
  auto ourBmp = [](const Bytes& file) {
    HGLOBAL dib = nullptr;
    check(rdbmpstreamdib(chars(file), int(file.size()), 0, 0, &dib, nullptr, 0, nullptr, 0) == 1,
          "our BMP read");
    Dib owned(dib);
  };
  row(
      "BMP read (page, 1 bit)", "copy", 1.1, [&] { ourBmp(pageBmp); }, [&] { freshCopy(pageBmp); });
  row(
      "BMP read (photo, 24 bits)", "copy", 1.1, [&] { ourBmp(photoBmp); },
      [&] { freshCopy(photoBmp); });
  row(
      "TIFF uncompressed read (page)", "copy", 1.1, [&] { GlobalFree(ourTiff(pageCopy)); },
      [&] { freshCopy(pageTiff); });
  row(
      "TIFF uncompressed read (photo)", "copy", 1.1, [&] { GlobalFree(ourTiff(photoCopy)); },
      [&] { freshCopy(photoTiff); });
  return failures == 0 ? 0 : 1;
}
