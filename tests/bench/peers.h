// The benchmark's peers on the bytes our codecs take: libtiff, giflib and
// the bare JPEG and PNG libraries, each decoding into what our readers
// deliver (a DIB's rows: bottom up, padded to four bytes, blue-green-red)
// and encoding from a DIB's rows; and a plain copy into fresh memory. Shared
// by the native benchmark and the benchmark of the shipped DLL.
#pragma once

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
#include <vector>

namespace peers {

using Bytes = std::vector<std::uint8_t>;

// Failures of a codec or a peer to run: the benchmark's exit status.
inline int failures = 0;
inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "failed: %s\n", what);
  ++failures;
}

inline std::size_t strideOf(int width, int bits) {
  return (std::size_t(width) * bits + 31) / 32 * 4;
}

// What the peers decode into: a DIB's pixel rows, bottom up and padded, in
// a block allocated as our readers allocate a DIB (cleared by the system
// as it hands out the pages, not by a pass over them).
struct DibRows {
  int width, height, bits;
  std::size_t stride;
  HGLOBAL block;
  std::uint8_t* pixels;
  DibRows(int w, int h, int b)
      : width(w),
        height(h),
        bits(b),
        stride(strideOf(w, b)),
        block(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, stride * std::size_t(h))),
        pixels(static_cast<std::uint8_t*>(GlobalLock(block))) {}
  DibRows(const DibRows&) = delete;
  DibRows& operator=(const DibRows&) = delete;
  ~DibRows() {
    GlobalUnlock(block);
    GlobalFree(block);
  }
  std::uint8_t* top(int y) { return pixels + stride * std::size_t(height - 1 - y); }
};

// Where a peer's encoder writes. Given a block, it writes into it and the
// block must hold the file: the start our memory writers get from a caller
// who hands them a block of ample size (both sides are given the same
// block). Given none, it writes into a vector that grows from empty as the
// encoder writes, as a caller of a library without memory output would
// write it: the start of our TIFF memory writers given no block.
class Output {
 public:
  Output() = default;
  Output(void* block, std::size_t capacity)
      : fixed_(static_cast<std::uint8_t*>(block)), capacity_(capacity) {}
  // Writes `n` bytes at `at`, past the end or over bytes written before.
  void put(std::size_t at, const void* from, std::size_t n) {
    const auto* bytes = static_cast<const std::uint8_t*>(from);
    if (fixed_ != nullptr) {
      check(at + n <= capacity_, "a peer's output fits the block given");
      if (at + n > capacity_) return;
      std::memcpy(fixed_ + at, bytes, n);
    } else {
      std::size_t over = at < grown_.size() ? std::min(n, grown_.size() - at) : 0;
      if (over > 0) std::memcpy(grown_.data() + at, bytes, over);
      if (at > grown_.size()) grown_.resize(at);
      grown_.insert(grown_.end(), bytes + over, bytes + n);
    }
    size_ = std::max(size_, at + n);
  }
  void append(const void* from, std::size_t n) { put(size_, from, n); }
  std::size_t size() const { return size_; }
  std::uint8_t* block() const { return fixed_; }
  std::size_t capacity() const { return capacity_; }

 private:
  std::uint8_t* fixed_ = nullptr;
  std::size_t capacity_ = 0;
  Bytes grown_;
  std::size_t size_ = 0;
};

// A memory file for libtiff: it reads the caller's bytes where they are, as
// our memory functions do, and writes into an Output.
struct MemoryFile {
  const Bytes* source = nullptr;
  Output* out = nullptr;
  toff_t at = 0;
  std::size_t size() const { return source != nullptr ? source->size() : out->size(); }
};
inline tsize_t memRead(thandle_t h, tdata_t out, tsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  if (f->source == nullptr) return 0;  // libtiff reads back nothing of a file it writes
  tsize_t have = std::min<tsize_t>(n, tsize_t(f->source->size()) - tsize_t(f->at));
  if (have <= 0) return 0;
  std::memcpy(out, f->source->data() + f->at, std::size_t(have));
  f->at += toff_t(have);
  return have;
}
inline tsize_t memWrite(thandle_t h, tdata_t in, tsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  f->out->put(std::size_t(f->at), in, std::size_t(n));
  f->at += toff_t(n);
  return n;
}
inline toff_t memSeek(thandle_t h, toff_t to, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->at : f->size();
  f->at = base + to;
  return f->at;
}
inline int memClose(thandle_t) { return 0; }
inline toff_t memSize(thandle_t h) { return static_cast<MemoryFile*>(h)->size(); }
inline int memMap(thandle_t, tdata_t*, toff_t*) { return 0; }
inline void memUnmap(thandle_t, tdata_t, toff_t) {}

inline TIFF* openTiff(MemoryFile& f, const char* mode) {
  return TIFFClientOpen("memory", mode, &f, memRead, memWrite, memSeek, memClose, memSize, memMap,
                        memUnmap);
}

// libtiff: every strip of the first page, each row moved to its place in
// a DIB (bottom up, padded; RGB turned to BGR).
inline void libtiffDecode(const Bytes& file) {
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
inline int ourRowsPerStrip(std::size_t stride, int height) {
  std::size_t strips =
      std::clamp<std::size_t>((stride * std::size_t(height) + 8095) / 8096, 1, 200);
  return int((std::size_t(height) + strips - 1) / strips);
}

// libtiff: a raster of `width` x `height` at `bits` (1 or 24) into a file
// laid out in strips as ours, Group 3 with fill bits before each EOL as ours,
// into `out`.
inline void libtiffEncode(const Bytes& raster, int width, int height, int bits, int compression,
                          Output& out) {
  MemoryFile f;
  f.out = &out;
  TIFF* tif = openTiff(f, "w");
  check(tif != nullptr, "libtiff open for writing");
  if (tif == nullptr) return;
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
inline int gifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* in = static_cast<MemoryInput*>(gif->UserData);
  int have = int(std::min<std::size_t>(std::size_t(n), in->file->size() - in->at));
  std::memcpy(out, in->file->data() + in->at, std::size_t(have));
  in->at += std::size_t(have);
  return have;
}

// giflib: the first image, each row decoded straight into its place in an
// 8-bit DIB; extensions skipped.
inline void giflibDecode(const Bytes& file) {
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

inline int gifWrite(GifFileType* gif, const GifByteType* data, int n) {
  static_cast<Output*>(gif->UserData)->append(data, std::size_t(n));
  return n;
}

// giflib: one 8-bit image from a DIB's rows (bottom up, `stride` apart)
// and colour table, rows top down, into `out`.
inline void giflibEncode(const std::uint8_t* pixels, std::size_t stride, int width, int height,
                         const RGBQUAD* table, int colours, Output& out) {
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
}

// The bare JPEG library: every scanline straight into its place in a 24-bit
// DIB (the library writes blue, green, red), and a DIB's rows into a
// baseline file of the same quality, written where `out` says: into its
// block, or into a block the library grows from empty itself.
inline void libjpegDecode(const Bytes& file) {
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

inline void libjpegEncode(const std::uint8_t* pixels, std::size_t stride, int width, int height,
                          int quality, Output& into) {
  jpeg_compress_struct c{};
  jpeg_error_mgr error{};
  c.err = jpeg_std_error(&error);
  jpeg_create_compress(&c);
  unsigned char* out = into.block();
  unsigned long size = static_cast<unsigned long>(into.capacity());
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
  // The library moves the file into a block of its own when the one given
  // is too small.
  check(into.block() == nullptr || out == into.block(), "libjpeg's output fits the block given");
  if (out != into.block()) std::free(out);
}

// The bare PNG library, row by row as our codec drives it: every row
// straight into its place in a 24-bit DIB in blue, green, red order, and a
// DIB's rows into `out` at the library's default compression level,
// filters and strategy, which our writer keeps too.
inline void libpngDecode(const Bytes& file) {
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

inline void libpngEncode(const std::uint8_t* pixels, std::size_t stride, int width, int height,
                         Output& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<Output*>(png_get_io_ptr(p))->append(data, n);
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
}

// Keeps a copy from being optimised away.
inline volatile std::uint8_t sink;

// The same bytes copied into a fresh block of `bytes`, allocated as our
// readers allocate a DIB: what a reader costs at least.
inline void freshCopy(const Bytes& file, std::size_t bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  auto* copy = static_cast<std::uint8_t*>(GlobalLock(block));
  std::memcpy(copy, file.data(), std::min(file.size(), bytes));
  sink = copy[bytes / 2];
  GlobalUnlock(block);
  GlobalFree(block);
}

}  // namespace peers
