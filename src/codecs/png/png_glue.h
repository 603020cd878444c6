// What the PNG codec puts between itself and the PNG library: an error hook
// that records a string-table id and unwinds as a Failure, a silent warning
// hook, input from the source bytes, output into a ByteSink, and allocation
// over the C heap. The owners destroy their library objects on every path.
#pragma once

#include <png.h>

#include "core/byte_io.h"
#include "core/status.h"

namespace kova {

// What the hooks of one library object share.
struct PngStreamState {
  ByteReader* input = nullptr;
  ByteSink* output = nullptr;
  Status id = 0;  // the string-table id of the last failure
};

// Records `id` and unwinds to the driver; never returns.
[[noreturn]] void png_error_code(png_structp png, Status id);

// A read object and its info object over `data`; empty when either could
// not be made.
class PngReader {
 public:
  explicit PngReader(Bytes data);
  ~PngReader();
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
  explicit operator bool() const { return png_ != nullptr && info_ != nullptr; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  ByteReader input_;
  PngStreamState state_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// A write object and its info object into `sink`.
class PngWriter {
 public:
  explicit PngWriter(ByteSink& sink);
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  explicit operator bool() const { return png_ != nullptr && info_ != nullptr; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  PngStreamState state_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// What the header of a PNG says, for the image-information functions.
struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 0;
  int colourType = 0;
  int channels = 0;
  int paletteEntries = 0;
  bool interlaced = false;
};
// Reads the header chunks of the PNG in `data` (a MacBinary prefix is
// skipped); false when the signature or the library rejects them.
bool ReadPngHeader(Bytes data, PngHeader& header);

// Whether a chunk of `type` comes before the image data of the PNG `data`
// (the signature included), as the file holds it.
bool HasChunkBeforeImage(Bytes data, const char type[4]);

}  // namespace kova
