// The text of one object record: formatting, the text fields between BEL and
// STX bytes, and the bytes a text may hold there. Pure text work.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace kova::anno {

constexpr char kBel = '\x07';           // precedes a text field
constexpr char kStx = '\x02';           // precedes the object id at the end
constexpr char kLineFeedMark = '\x01';  // a line feed inside a text

// A text as a record carries it: a line feed travels as 0x01, so that the
// record stays on one line of its container; BEL and STX, which would cut
// the record's fields apart, and 0x1A, which ends a file read as text,
// become blanks. Every other byte (ordinary text) is written as it stands.
std::string RecordText(std::string_view text);
// A record's text field as the text classes read it back: 0x01 becomes a
// line feed. The other fields are read as they stand.
std::string WithLineFeeds(std::string_view field);
// A text as the stamp file carries it: a line holds one definition whose
// fields are cut at BEL and whose reading stops at a line feed or 0xFF, and
// 0x1A ends the file; those bytes become blanks.
std::string StampFileText(std::string_view text);

// printf into a std::string of any length.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A record body "numbers BEL first BEL second STX id": each part as it
// stands. A missing STX gives id 0, a missing BEL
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
