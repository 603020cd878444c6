// Record text helpers shared by every class's save line and load constructor.
#include "annotation/record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kova::anno {

namespace {

struct EscapePair {
  char raw;
  char mark;
};
constexpr EscapePair kEscapes[] = {
    {kBel, 'a'}, {kStx, 'b'}, {'\x1A', 'z'}, {kEscape, 'e'}, {kLineFeedMark, 'o'}};

}  // namespace

std::string EncodeField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += kLineFeedMark;
      continue;
    }
    bool escaped = false;
    for (const EscapePair& e : kEscapes)
      if (c == e.raw) {
        out += kEscape;
        out += e.mark;
        escaped = true;
      }
    if (!escaped) out += c;
  }
  return out;
}

std::string DecodeField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    char c = field[i];
    if (c == kLineFeedMark) {
      out += '\n';
      continue;
    }
    if (c == kEscape && i + 1 < field.size()) {
      bool known = false;
      for (const EscapePair& e : kEscapes)
        if (field[i + 1] == e.mark) {
          out += e.raw;
          known = true;
        }
      if (known) {
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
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
  if (capacity == 0) return;
  std::size_t n = source.size() < capacity - 1 ? source.size() : capacity - 1;
  std::memcpy(destination, source.data(), n);
  destination[n] = '\0';
}

}  // namespace kova::anno
