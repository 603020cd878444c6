// The tag exports on files and on memory (changed in place; its size stays).
#include "tiff/export_frame.h"
#include "tiff/cores.h"

using namespace kova;
using namespace kova::tiff;

extern "C" {

// The callback gets entries of up to four values as numbers and longer text entries as a string.
// That string lives in a block local to the core's loop, so the callback must copy what it wants
// to keep.
short KOVA_API returntags(const char* file, short page, int userData, KOVA_TIFF_TAG callback) {
  return onFile([&](TTIF& o) { return TiffReturnTags(o, file, page, userData, callback); });
}
// The null name is never looked at here, because an object in memory is opened before the name is
// checked.
short KOVA_API returntagsstream(void* buffer, int size, short page, int userData,
                                KOVA_TIFF_TAG callback) {
  return onBlock(buffer, size,
                 [&](TTIF& o) { return TiffReturnTags(o, nullptr, page, userData, callback); });
}
// A tag above 32767 arrives negative, and the cast restores it before it widens to int: -32104
// becomes 33432.
short KOVA_API readtag(const char* file, short page, short tag, short* count, int* value,
                       char** text) {
  return onFile([&](TTIF& o) {
    return TiffReadTag(o, file, page, static_cast<std::uint16_t>(tag), count, value, text);
  });
}
short KOVA_API readtagstream(void* buffer, int size, short page, short tag, short* count,
                             int* value, char** text) {
  return onBlock(buffer, size, [&](TTIF& o) {
    return TiffReadTag(o, nullptr, page, static_cast<std::uint16_t>(tag), count, value, text);
  });
}
short KOVA_API writetag(const char* file, short page, short tag, int value) {
  return onFile(
      [&](TTIF& o) { return TiffWriteTag(o, file, page, static_cast<std::uint16_t>(tag), value); });
}
short KOVA_API writetagstream(void* buffer, int size, short page, short tag, int value) {
  return onBlock(buffer, size, [&](TTIF& o) {
    return TiffWriteTag(o, nullptr, page, static_cast<std::uint16_t>(tag), value);
  });
}
short KOVA_API writetagstring(const char* file, short page, short tag, const char* text) {
  return onFile([&](TTIF& o) {
    return TiffWriteTagString(o, file, page, static_cast<std::uint16_t>(tag), text);
  });
}
// With a stored count of 10, "abc" is written as three characters and seven zeros, while ten or
// more characters fill the field and leave no terminator.
short KOVA_API writetagstringstream(void* buffer, int size, short page, short tag,
                                    const char* text) {
  return onBlock(buffer, size, [&](TTIF& o) {
    return TiffWriteTagString(o, nullptr, page, static_cast<std::uint16_t>(tag), text);
  });
}

}  // extern "C"
