// The PNG library's hooks and the owners of its objects.
#include "codecs/png/png_glue.h"

#include <cstdlib>
#include <cstring>

#include "codecs/library_codecs.h"

namespace kova {

namespace {

// Ties libpng to the program's byte streams, heap and status codes. The reader and writer owners
// register their stream state as libpng's error pointer, and the hooks find it again through that
// pointer. A library error is turned from message text into a status, recorded in the state and
// thrown as Failure, which unwinds through libpng to the caller. Two helpers inspect a PNG without
// decoding its pixels: one through a reader, the other by walking the chunks itself.
constexpr Status kWriteFailed = 20104;    // "Error writing PNG image"
constexpr Status kReadFailed = 20105;     // "Error reading PNG image"
constexpr Status kOutOfMemory = 20107;    // "Out of Memory"
constexpr Status kLibraryFailed = 20092;  // any other message of the library
constexpr std::size_t kSignatureBytes = 8;

// The library's messages that have a text of their own, by their opening words.
struct MessageId {
  const char* start;
  Status id;
};
constexpr MessageId kMessageIds[] = {
    {"Not a PNG file", 20108},
    {"PNG file corrupted by ASCII conversion", 20108},
    {"IHDR: out of place", 20109},
    {"Missing IHDR", 20110},
    {"Missing PLTE", 20112},
    {"PLTE: ", 20112},
    {"Invalid palette", 20138},
    {"tRNS: ", 20115},
    {"unknown critical chunk", 20122},
    {"CRC error", 20123},
    {"Invalid attempt to read row data", 20124},
    {"Not enough image data", 20125},
    {"Extra compressed data", 20126},
    {"Too many IDATs found", 20129},
    {"Image width", 20131},
    {"Image height", 20131},
    {"Invalid image width", 20131},
    {"Invalid image height", 20131},
    {"Invalid bit depth", 20132},
    {"Invalid color type", 20133},
    {"Invalid color type/bit depth combination", 20134},
    {"Unknown interlace method", 20135},
    {"Unknown compression method", 20136},
    {"Unknown filter method", 20137},
    {"Invalid IHDR data", 20130},
    {"zlib error", 20139},
};

// Rows are tried from the top and the first whose text opens the message wins, case included.
// "PLTE: CRC error" therefore gives 20112, not 20123, as "CRC error" does not open it.
Status idOfMessage(const char* message) {
  if (message == nullptr) return kLibraryFailed;
  for (const MessageId& m : kMessageIds)
    if (std::strncmp(message, m.start, std::strlen(m.start)) == 0) return m.id;
  // Searched anywhere in the message, and only once no row has matched.
  if (std::strstr(message, "decompression error") != nullptr) return 20127;
  return kLibraryFailed;
}

// Valid only for structs created with a PngStreamState as error pointer, as both constructors
// below do.
PngStreamState& stateOf(png_structp png) {
  return *static_cast<PngStreamState*>(png_get_error_ptr(png));
}

// libpng requires that its error handler does not return; the throw in png_error_code ensures
// that.
void errorHook(png_structp png, png_const_charp message) {
  png_error_code(png, idOfMessage(message));
}

void warningHook(png_structp, png_const_charp) {}  // warnings are not shown

void readHook(png_structp png, png_bytep buffer, png_size_t length) {
  PngStreamState& s = stateOf(png);
  // A short read counts as failure. The hook returns void, so throwing is its way to tell libpng.
  if (s.input == nullptr || s.input->read(buffer, length) != length)
    png_error_code(png, kReadFailed);
}

void writeHook(png_structp png, png_bytep buffer, png_size_t length) {
  PngStreamState& s = stateOf(png);
  if (s.output == nullptr || !s.output->write(buffer, length)) png_error_code(png, kWriteFailed);
}

void flushHook(png_structp) {}  // the sink is finished by the driver

// Exhausted memory throws instead of returning null; a size of zero gives null without an error.
png_voidp allocHook(png_structp png, png_alloc_size_t size) {
  if (png == nullptr || size == 0) return nullptr;
  void* block = std::malloc(size);
  if (block == nullptr) png_error_code(png, kOutOfMemory);
  return block;
}

void freeHook(png_structp png, png_voidp block) {
  if (png != nullptr && block != nullptr) std::free(block);
}

}  // namespace

// Never returns. The id stays in the state as well, so it outlasts the exception.
void png_error_code(png_structp png, Status id) {
  stateOf(png).id = id;
  throw Failure{id};
}

PngReader::PngReader(Bytes data) : input_(data) {
  state_.input = &input_;
  // libpng keeps the address of state_, so this object must stay in place while png_ exists.
  // Creation yields null if the library does not accept the version string.
  png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &state_, errorHook, warningHook, nullptr,
                                  allocHook, freeHook);
  if (png_ == nullptr) return;
  info_ = png_create_info_struct(png_);
  if (info_ != nullptr) png_set_read_fn(png_, &state_, readHook);
}

PngReader::~PngReader() {
  // Copes with a half-built reader: info_ may be null when png_ is not.
  if (png_ != nullptr) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
}

// Keeps only a pointer to the sink, which must outlive the writer's use of it. Destroying the
// writer does not finish the sink.
PngWriter::PngWriter(ByteSink& sink) {
  state_.output = &sink;
  png_ = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &state_, errorHook, warningHook, nullptr,
                                   allocHook, freeHook);
  if (png_ == nullptr) return;
  info_ = png_create_info_struct(png_);
  if (info_ != nullptr) png_set_write_fn(png_, &state_, writeHook, flushHook);
}

PngWriter::~PngWriter() {
  if (png_ != nullptr) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
}

bool ReadPngHeader(Bytes data, PngHeader& header) {
  data = SkipMacBinary(data);
  // The size test comes first because png_sig_cmp looks at all eight bytes.
  if (data.size() < kSignatureBytes || png_sig_cmp(data.data(), 0, kSignatureBytes) != 0)
    return false;
  try {
    PngReader reader(data);
    if (!reader) return false;
    // Parses the signature again and the chunks up to the first IDAT. The header is filled only
    // afterwards, so a failure here leaves it as it was.
    png_read_info(reader.png(), reader.info());
    header.width = png_get_image_width(reader.png(), reader.info());
    header.height = png_get_image_height(reader.png(), reader.info());
    header.bitDepth = png_get_bit_depth(reader.png(), reader.info());
    header.colourType = png_get_color_type(reader.png(), reader.info());
    header.channels = png_get_channels(reader.png(), reader.info());
    header.interlaced = png_get_interlace_type(reader.png(), reader.info()) != PNG_INTERLACE_NONE;
    png_colorp palette = nullptr;
    int entries = 0;
    // Without a PLTE chunk the pointer stays null and the count becomes 0.
    png_get_PLTE(reader.png(), reader.info(), &palette, &entries);
    header.paletteEntries = palette != nullptr ? entries : 0;
    return true;
  } catch (const Failure&) {
    return false;
  }
}

// Data must start at the PNG signature, which is skipped unchecked; no MacBinary prefix is removed
// here.
bool HasChunkBeforeImage(Bytes data, const char type[4]) {
  ByteReader in(data);
  in.skip(kSignatureBytes);
  while (in.remaining() >= 8) {
    std::uint32_t length = in.u32be();
    Bytes name = in.take(4);
    // Tested before the wanted type, so the search ends at the first image chunk.
    if (name.empty() || std::memcmp(name.data(), "IDAT", 4) == 0) return false;
    if (std::memcmp(name.data(), type, 4) == 0) return true;
    // Compared before 4 is added, so an oversized length is turned away before any sum.
    if (length > in.remaining()) return false;
    // For an IHDR of 13 bytes this skips 17, which puts the next chunk at offset 33.
    in.skip(std::size_t(length) + 4);  // data and CRC
  }
  return false;
}

}  // namespace kova
