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

// The bytes that would end a text field of a record early: BEL ends every
// text field but the last, STX every field before the object id.
constexpr std::string_view kInnerField("\x07\x02", 2);
constexpr std::string_view kLastField("\x02", 1);

// A text as a record carries it: a line feed travels as 0x01, so that the
// record stays on one line of its container, and the bytes of `breaking`
// become blanks. Every other byte is written as it stands (a byte 0x1A is
// blanked only where a container goes to a file, whose reading it ends).
std::string RecordText(std::string_view text, std::string_view breaking = kInnerField);
// A record's text field as the text classes read it back: 0x01 becomes a
// line feed. The other fields are read as they stand.
std::string WithLineFeeds(std::string_view field);
// A text as the stamp file carries it: a line holds one definition whose
// reading stops at a line feed or 0xFF, and 0x1A ends the file; those bytes
// become blanks, and so does BEL, which ends every field but the last.
std::string StampFileText(std::string_view text, bool lastField = false);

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
