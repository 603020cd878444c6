// The text of one object record: formatting, the text fields between BEL and
// STX bytes, and the escaping that keeps any text on one line. Pure text work.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace kova::anno {

constexpr char kBel = '\x07';           // precedes a text field
constexpr char kStx = '\x02';           // precedes the object id at the end
constexpr char kLineFeedMark = '\x01';  // a line feed inside a text
// Escapes the bytes that would cut a record or a file short (BEL, STX, the
// text-mode end mark 0x1A) and the two marks themselves. Texts without them
// (every ordinary text) are written unchanged.
constexpr char kEscape = '\x1B';

std::string EncodeField(std::string_view text);
std::string DecodeField(std::string_view field);

// printf into a std::string of any length.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A record body "numbers BEL first BEL second STX id": each part as it
// stands (the fields still encoded). A missing STX gives id 0, a missing BEL
// empty fields.
struct TextFields {
  std::string numbers;
  std::string first;
  std::string second;
  long id = 0;
};
TextFields SplitTextFields(std::string_view body);

// A position or size read from a record, brought into the range that the
// system's drawing takes (27 bits and a sign), so that no sum or margin of
// the geometry can overflow.
constexpr long kMaxCoordinate = (1L << 27) - 1;
inline int Coordinate(long value) {
  return static_cast<int>(value < -kMaxCoordinate  ? -kMaxCoordinate
                          : value > kMaxCoordinate ? kMaxCoordinate
                                                   : value);
}

// Copies at most `capacity - 1` characters and a terminator.
void CopyBounded(char* destination, std::size_t capacity, std::string_view source);

}  // namespace kova::anno
