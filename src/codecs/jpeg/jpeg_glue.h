// What the JPEG codec puts between itself and the JPEG library: an error
// manager that turns the library's messages into string-table ids, shows them
// when asked and unwinds a fatal error as a Failure, a source over the input
// bytes and a destination into a ByteSink. The owners below destroy their
// library object on every path, so an unwound error leaks nothing.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include "core/byte_io.h"
#include "core/status.h"

extern "C" {
#include <jpeglib.h>
}

namespace kova {

// The error manager of one library object. A fatal error is shown (when
// `show` is 1) and thrown as Failure{id}; warnings are shown once per object
// unless the trace level is 3 or more.
struct JpegErrors {
  jpeg_error_mgr library{};
  short show = 0;
  Status id = 0;  // the string-table id of the last message
};
jpeg_error_mgr* jpeg_resource_error(JpegErrors& errors, short showErrors);

// The string-table id of one of the library's messages; 0 for trace
// messages and for those the table has no text for.
Status JpegMessageId(int libraryCode);

// A decompressor reading `data` (after any MacBinary prefix has been taken
// off), destroyed with its owner.
class JpegDecompressor {
 public:
  JpegDecompressor(Bytes data, short showErrors);
  ~JpegDecompressor() { jpeg_destroy_decompress(&info_); }
  JpegDecompressor(const JpegDecompressor&) = delete;
  JpegDecompressor& operator=(const JpegDecompressor&) = delete;

  jpeg_decompress_struct* operator->() { return &info_; }
  jpeg_decompress_struct* get() { return &info_; }

 private:
  JpegErrors errors_;
  jpeg_decompress_struct info_{};
};

// A compressor writing into `sink`, destroyed with its owner.
class JpegCompressor {
 public:
  JpegCompressor(ByteSink& sink, short showErrors);
  ~JpegCompressor() { jpeg_destroy_compress(&info_); }
  JpegCompressor(const JpegCompressor&) = delete;
  JpegCompressor& operator=(const JpegCompressor&) = delete;

  jpeg_compress_struct* operator->() { return &info_; }
  jpeg_compress_struct* get() { return &info_; }

 private:
  JpegErrors errors_;
  jpeg_compress_struct info_{};
};

// What the header of a JPEG says, for the image-information functions.
struct JpegHeader {
  int width = 0;
  int height = 0;
  J_COLOR_SPACE outputSpace = JCS_UNKNOWN;  // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK
  int components = 0;
  bool progressive = false;
};
// Reads the header of the JPEG in `data` (a MacBinary prefix is skipped)
// silently; false when the library does not take it for a JPEG image.
bool ReadJpegHeader(Bytes data, JpegHeader& header);

}  // namespace kova
