// The JPEG library's error manager, data source and data destination.
#include "codecs/jpeg/jpeg_glue.h"

#include <windows.h>

#include <new>

#include "codecs/library_codecs.h"

extern "C" {
#include <jerror.h>
}

namespace kova {

namespace {

// Stands in for a fatal error that has no table entry. It equals the id of JERR_NO_SOI, so the
// code alone does not tell the two apart.
constexpr Status kGenericJpegError = 20057;  // "Invalid JPG image"
constexpr int kShowAllWarnings = 3;          // trace level from which every warning is shown
constexpr int kMessageChars = 200;
constexpr std::size_t kOutputBuffer = 4096;

// The library's messages by name, with the ids of the string table. The
// table's ids follow the message list of the library's 6a release; messages
// added since then take the id of the nearest older message.
struct MessageId {
  int code;
  Status id;
};
// Searched from the top, first match wins, so a code should appear once, though two codes may
// share an id. A code left out yields 0: emitMessage then stays silent, and errorExit falls back
// to kGenericJpegError.
constexpr MessageId kMessageIds[] = {
    {JERR_ARITH_NOTIMPL, 20006},
    {JERR_BAD_ALIGN_TYPE, 20007},
    {JERR_BAD_ALLOC_CHUNK, 20008},
    {JERR_BAD_BUFFER_MODE, 20009},
    {JERR_BAD_COMPONENT_ID, 20010},
    {JERR_BAD_DCTSIZE, 20011},
    {JERR_BAD_IN_COLORSPACE, 20012},
    {JERR_BAD_J_COLORSPACE, 20013},
    {JERR_BAD_LENGTH, 20014},
    {JERR_BAD_LIB_VERSION, 20015},
    {JERR_BAD_MCU_SIZE, 20016},
    {JERR_BAD_POOL_ID, 20017},
    {JERR_BAD_PRECISION, 20018},
    {JERR_BAD_PROGRESSION, 20019},
    {JERR_BAD_PROG_SCRIPT, 20020},
    {JERR_BAD_SAMPLING, 20021},
    {JERR_BAD_SCAN_SCRIPT, 20022},
    {JERR_BAD_STATE, 20023},
    {JERR_BAD_STRUCT_SIZE, 20024},
    {JERR_BAD_VIRTUAL_ACCESS, 20025},
    {JERR_BUFFER_SIZE, 20026},
    {JERR_CANT_SUSPEND, 20027},
    {JERR_CCIR601_NOTIMPL, 20028},
    {JERR_COMPONENT_COUNT, 20029},
    {JERR_CONVERSION_NOTIMPL, 20030},
    {JERR_DAC_INDEX, 20031},
    {JERR_DAC_VALUE, 20032},
    {JERR_BAD_HUFF_TABLE, 20033},  // the older list's "Bogus DHT counts"
    {JERR_DHT_INDEX, 20034},
    {JERR_DQT_INDEX, 20035},
    {JERR_EMPTY_IMAGE, 20036},
    {JERR_EMS_READ, 20037},
    {JERR_EMS_WRITE, 20038},
    {JERR_EOI_EXPECTED, 20039},
    {JERR_FILE_READ, 20040},
    {JERR_FILE_WRITE, 20041},
    {JERR_FRACT_SAMPLE_NOTIMPL, 20042},
    {JERR_HUFF_CLEN_OVERFLOW, 20043},
    {JERR_HUFF_MISSING_CODE, 20044},
    {JERR_IMAGE_TOO_BIG, 20045},
    {JERR_INPUT_EMPTY, 20046},
    {JERR_INPUT_EOF, 20047},
    {JERR_MISMATCHED_QUANT_TABLE, 20048},
    {JERR_MISSING_DATA, 20049},
    {JERR_MODE_CHANGE, 20050},
    {JERR_NOTIMPL, 20051},
    {JERR_NOT_COMPILED, 20052},
    {JERR_NO_BACKING_STORE, 20053},
    {JERR_NO_HUFF_TABLE, 20054},
    {JERR_NO_IMAGE, 20055},
    {JERR_NO_QUANT_TABLE, 20056},
    {JERR_NO_SOI, 20057},
    {JERR_OUT_OF_MEMORY, 20058},
    {JERR_QUANT_COMPONENTS, 20059},
    {JERR_QUANT_FEW_COLORS, 20060},
    {JERR_QUANT_MANY_COLORS, 20061},
    {JERR_SOF_DUPLICATE, 20062},
    {JERR_SOF_NO_SOS, 20063},
    {JERR_SOF_UNSUPPORTED, 20064},
    {JERR_SOI_DUPLICATE, 20065},
    {JERR_SOS_NO_SOF, 20066},
    {JERR_TFILE_CREATE, 20067},
    {JERR_TFILE_READ, 20068},
    {JERR_TFILE_SEEK, 20069},
    {JERR_TFILE_WRITE, 20070},
    {JERR_TOO_LITTLE_DATA, 20071},
    {JERR_UNKNOWN_MARKER, 20072},
    {JERR_VIRTUAL_BUG, 20073},
    {JERR_WIDTH_OVERFLOW, 20074},
    {JERR_XMS_READ, 20075},
    {JERR_XMS_WRITE, 20076},
    {JWRN_ADOBE_XFORM, 20236},
    {JWRN_BOGUS_PROGRESSION, 20237},
    {JWRN_EXTRANEOUS_DATA, 20238},
    {JWRN_HIT_MARKER, 20239},
    {JWRN_HUFF_BAD_CODE, 20240},
    {JWRN_ARITH_BAD_CODE, 20240},  // the arithmetic coder's bad code
    {JWRN_JFIF_MAJOR, 20241},
    {JWRN_JPEG_EOF, 20242},
    {JWRN_MUST_RESYNC, 20243},
    {JWRN_NOT_SEQUENTIAL, 20244},
    {JWRN_TOO_MUCH_DATA, 20245},
};

// The cast holds only while `library` is the first member of JpegErrors, because info->err points
// at that member.
JpegErrors& errorsOf(j_common_ptr info) { return *reinterpret_cast<JpegErrors*>(info->err); }

// Shows the text of `id` from the library's own string table.
void showMessage(Status id) {
  // The module is looked up by file name, so a DLL loaded under another name ends in the fixed
  // text below. The call adds no reference, hence nothing is freed.
  HMODULE module = GetModuleHandleA("KOVA2001.DLL");
  if (module == nullptr) {
    MessageBoxA(nullptr, "Could not get module handle", "Error", MB_OK);
    return;
  }
  char text[kMessageChars];
  if (LoadStringA(module, static_cast<UINT>(static_cast<int>(id)), text, sizeof text) > 0)
    MessageBoxA(nullptr, text, "Error", MB_OK);
  else
    MessageBoxA(nullptr, "Could not find Error String", "Error", MB_OK);
}

// Shows `e.id` and not the library's msg_code, so whoever calls it must have stored the id first,
// as errorExit and emitMessage do.
void outputMessage(j_common_ptr info) {
  JpegErrors& e = errorsOf(info);
  if (e.show == 1) showMessage(e.id);
}

// The library relies on error_exit not returning. The throw leaves through the library's own
// frames and is caught by this codec's handlers, so ERREXIT ends the calling function at that
// point.
[[noreturn]] void errorExit(j_common_ptr info) {
  JpegErrors& e = errorsOf(info);
  e.id = JpegMessageId(e.library.msg_code);
  if (e.id == 0) e.id = kGenericJpegError;
  (*e.library.output_message)(info);
  throw Failure{e.id};
}

void emitMessage(j_common_ptr info, int level) {
  // Level -1 marks a warning; 0 and above are trace output.
  if (level >= 0) return;  // trace messages are never shown
  JpegErrors& e = errorsOf(info);
  Status id = JpegMessageId(e.library.msg_code);
  if (id == 0) return;
  e.id = id;
  // The count is raised after the test, so the first warning sees 0 and is shown, while the second
  // sees 1 and is not. A warning without an id has returned earlier and does not use up that one
  // showing.
  if (e.library.num_warnings == 0 || e.library.trace_level >= kShowAllWarnings)
    (*e.library.output_message)(info);
  ++e.library.num_warnings;
}

// The library calls this when it starts on an image, so the first warning of that image can be
// shown again. `show` is a setting and stays.
void resetErrors(j_common_ptr info) {
  JpegErrors& e = errorsOf(info);
  e.library.num_warnings = 0;
  e.library.msg_code = 0;
  e.id = 0;
}

// The source: the whole input is one buffer. Past its end the library gets
// an end-of-image marker, after a warning, so a cut-off file still decodes.
struct ByteSource {
  // Must stay first: info->src points here and fillInput casts it back to ByteSource.
  jpeg_source_mgr library{};
  Bytes data;
  bool served = false;
  // Kept in the object, not in fillInput, because the library reads these bytes after that call
  // has returned.
  JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
};

// Nothing to prepare: `library{}` starts with zero bytes available, so the library's first read
// calls fillInput.
void initSource(j_decompress_ptr) {}

// The first call hands over the whole input, and each later one the two marker bytes. It returns
// TRUE throughout because FALSE would tell the library to suspend and wait for more data.
boolean fillInput(j_decompress_ptr info) {
  auto* s = reinterpret_cast<ByteSource*>(info->src);
  if (!s->served) {
    s->served = true;
    if (s->data.empty()) ERREXIT(info, JERR_INPUT_EMPTY);
    s->library.next_input_byte = s->data.data();
    s->library.bytes_in_buffer = s->data.size();
    return TRUE;
  }
  WARNMS(info, JWRN_JPEG_EOF);
  s->library.next_input_byte = s->endOfImage;
  s->library.bytes_in_buffer = sizeof s->endOfImage;
  return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = info->src;
  auto n = static_cast<std::size_t>(count);
  // A skip may run past the end. With 4 bytes left and a count of 10, n falls to 6, then 4, then 2
  // as marker pairs are served; the last pair is then consumed, leaving 0 bytes and a refill at
  // the next read.
  while (n > src->bytes_in_buffer) {
    n -= src->bytes_in_buffer;
    fillInput(info);
  }
  src->next_input_byte += n;
  src->bytes_in_buffer -= n;
}

void termSource(j_decompress_ptr) {}

void installSource(j_decompress_ptr info, Bytes data) {
  // Needs info->mem, so jpeg_create_decompress must have run. The permanent pool keeps the source
  // until the decompressor is destroyed.
  auto* s = static_cast<ByteSource*>((*info->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(ByteSource)));
  // The pool returns raw memory, so this sets `served` and the marker bytes. No destructor is run
  // for the object; the pool simply releases its memory.
  new (s) ByteSource{};
  s->data = data;
  s->library.init_source = initSource;
  s->library.fill_input_buffer = fillInput;
  s->library.skip_input_data = skipInput;
  s->library.resync_to_restart = jpeg_resync_to_restart;
  s->library.term_source = termSource;
  info->src = &s->library;
}

// The destination: 4096-byte blocks into the sink; a write cut short (a
// caller buffer too small) is the library's write error.
struct SinkDestination {
  jpeg_destination_mgr library{};
  ByteSink* sink = nullptr;
  JOCTET* buffer = nullptr;
};

SinkDestination& destinationOf(j_compress_ptr info) {
  return *reinterpret_cast<SinkDestination*>(info->dest);
}

void initDestination(j_compress_ptr info) {
  SinkDestination& d = destinationOf(info);
  // Taken from the image pool, which the library empties after each image, so the block is
  // allocated anew at every start.
  d.buffer = static_cast<JOCTET*>(
      (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, kOutputBuffer));
  d.library.next_output_byte = d.buffer;
  d.library.free_in_buffer = kOutputBuffer;
}

boolean emptyOutput(j_compress_ptr info) {
  SinkDestination& d = destinationOf(info);
  // Writes the full block without looking at free_in_buffer: the library calls this only when the
  // buffer is full, and its counters need not be up to date then.
  if (!d.sink->write(d.buffer, kOutputBuffer)) ERREXIT(info, JERR_FILE_WRITE);
  d.library.next_output_byte = d.buffer;
  d.library.free_in_buffer = kOutputBuffer;
  return TRUE;
}

void termDestination(j_compress_ptr info) {
  SinkDestination& d = destinationOf(info);
  // The remainder that never filled a block: with 1000 bytes free, 3096 are written. Without this
  // step the end of the file would be lost.
  std::size_t n = kOutputBuffer - d.library.free_in_buffer;
  if (n > 0 && !d.sink->write(d.buffer, n)) ERREXIT(info, JERR_FILE_WRITE);
}

void installDestination(j_compress_ptr info, ByteSink& sink) {
  auto* d = static_cast<SinkDestination*>((*info->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(SinkDestination)));
  new (d) SinkDestination{};
  // Only the address is kept, so the sink must outlive the compression.
  d->sink = &sink;
  d->library.init_destination = initDestination;
  d->library.empty_output_buffer = emptyOutput;
  d->library.term_destination = termDestination;
  info->dest = &d->library;
}

}  // namespace

Status JpegMessageId(int libraryCode) {
  for (const MessageId& m : kMessageIds)
    if (m.code == libraryCode) return m.id;
  return 0;
}

jpeg_error_mgr* jpeg_resource_error(JpegErrors& errors, short showErrors) {
  // Has to come first, since it fills the whole structure and would overwrite the handlers set
  // below. The returned pointer leads into `errors`, which therefore must neither move nor die
  // before the library object.
  jpeg_std_error(&errors.library);
  errors.library.error_exit = errorExit;
  errors.library.emit_message = emitMessage;
  errors.library.output_message = outputMessage;
  errors.library.reset_error_mgr = resetErrors;
  errors.library.num_warnings = 0;
  errors.library.msg_code = 0;
  errors.id = 0;
  errors.show = showErrors;
  return &errors.library;
}

JpegDecompressor::JpegDecompressor(Bytes data, short showErrors) {
  // Set before creation, because creating the object can itself fail and reports through this
  // manager.
  info_.err = jpeg_resource_error(errors_, showErrors);
  try {
    jpeg_create_decompress(&info_);
    installSource(&info_, data);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the library object is released here.
    // That also works when creation failed early, as `info_` starts zeroed and the library skips a
    // missing memory manager.
    jpeg_destroy_decompress(&info_);
    throw;
  }
}

JpegCompressor::JpegCompressor(ByteSink& sink, short showErrors) {
  info_.err = jpeg_resource_error(errors_, showErrors);
  info_.err->trace_level = showErrors;
  try {
    jpeg_create_compress(&info_);
    installDestination(&info_, sink);
  } catch (...) {
    jpeg_destroy_compress(&info_);
    throw;
  }
}

// Fields are written only after the header was accepted, so on false `header` keeps what the
// caller had. Only Failure is turned into false; other exceptions pass through.
bool ReadJpegHeader(Bytes data, JpegHeader& header) {
  try {
    JpegDecompressor jpeg(SkipMacBinary(data), 0);
    // TRUE demands an image: a stream holding only tables raises an error and ends in the catch
    // below. The 0 above keeps message boxes away.
    if (jpeg_read_header(jpeg.get(), TRUE) != JPEG_HEADER_OK) return false;
    header.width = static_cast<int>(jpeg->image_width);
    header.height = static_cast<int>(jpeg->image_height);
    // The library's default choice for the output, made while reading the header. Decompression is
    // never started, so the sizes are the stored ones, unscaled.
    header.outputSpace = jpeg->out_color_space;
    header.components = jpeg->num_components;
    header.progressive = jpeg->progressive_mode != 0;
    return true;
  } catch (const Failure&) {
    return false;
  }
}

}  // namespace kova
