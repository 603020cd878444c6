// Record text helpers shared by every class's save line and load constructor.
#include "annotation/record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kova::anno {

namespace {

// The line feed test comes first, so with the mark on, a line feed becomes 0x01 even if breaking
// names it. Each byte is replaced by one byte, so the length never changes.
std::string Blanked(std::string_view text, std::string_view breaking, bool lineFeedMark) {
  std::string out(text);
  for (char& c : out)
    if (lineFeedMark && c == '\n')
      c = kLineFeedMark;
    else if (breaking.find(c) != std::string_view::npos)
      c = ' ';
  return out;
}

}  // namespace

std::string RecordText(std::string_view text, std::string_view breaking) {
  return Blanked(text, breaking, true);
}

std::string WithLineFeeds(std::string_view field) {
  std::string out(field);
  for (char& c : out)
    if (c == kLineFeedMark) c = '\n';
  return out;
}

// Cutting the first byte of the set lets BEL through in the last field.
std::string StampFileText(std::string_view text, bool lastField) {
  std::string_view breaking("\x07\n\x1A\xFF", 4);
  return Blanked(text, lastField ? breaking.substr(1) : breaking, false);
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The first vsnprintf only measures and uses up its argument list, so it gets a copy and the
  // real write gets the original. An error or an empty result returns an empty string.
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (length > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    out.assign(buffer.data(), static_cast<std::size_t>(length));
  }
  va_end(args);
  return out;
}

// The id is split off first, so it cannot end up in a text. "5 6", BEL "ab", BEL "cd", STX "9"
// gives numbers "5 6", first "ab", second "cd" and id 9. Further BELs stay inside second.
TextFields SplitTextFields(std::string_view body) {
  TextFields f;
  std::size_t stx = body.find(kStx);
  if (stx != std::string_view::npos) {
    std::string id(body.substr(stx + 1));
    f.id = std::atol(id.c_str());
    body = body.substr(0, stx);
  }
  std::size_t bel = body.find(kBel);
  if (bel == std::string_view::npos) {
    f.numbers = body;
    return f;
  }
  f.numbers = body.substr(0, bel);
  std::string_view rest = body.substr(bel + 1);
  std::size_t second = rest.find(kBel);
  if (second == std::string_view::npos) {
    f.first = rest;
  } else {
    f.first = rest.substr(0, second);
    f.second = rest.substr(second + 1);
  }
  return f;
}

void CopyBounded(char* destination, std::size_t capacity, std::string_view source) {
  // Without room for even the terminator nothing is written; capacity - 1 would wrap around to a
  // huge number.
  if (capacity == 0) return;
  std::size_t n = source.size() < capacity - 1 ? source.size() : capacity - 1;
  std::memcpy(destination, source.data(), n);
  destination[n] = '\0';
}

}  // namespace kova::anno
