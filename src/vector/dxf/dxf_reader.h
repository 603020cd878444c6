// The DXF group reader: turns text or binary DXF into a stream of groups (a
// code and a typed value) and interns every name, so that the parser
// compares numbers. Lines and names of any length are taken whole; text
// lines all end as the first line does.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kova::dxf {

// Tokens of the keywords the parser understands. A name that is no keyword
// carries kName.
enum Token : int {
  kName = 5,
  SECTION = 7,
  ENDSEC = 8,
  HEADER = 9,
  TABLES = 10,
  BLOCKS = 11,
  ENTITIES = 12,
  ANGDIR = 13,
  TABLE = 14,
  ENDTAB = 15,
  APPID = 16,
  LTYPE = 17,
  BYBLOCK = 18,
  LAYER = 19,
  STYLE = 20,
  UCS = 21,
  VIEW = 22,
  VPORT = 23,
  BLOCK = 24,
  ENDBLK = 25,
  LINE = 26,
  POINT = 27,
  CIRCLE = 28,
  ARC = 29,
  TRACE = 30,  // also 3DFACE
  SOLID = 31,
  POLYLINE = 32,
  VERTEX = 33,
  SEQEND = 34,
  INSERT = 35,
  TEXT = 36,
  END_OF_FILE = 37,
};

// Names interned once: each distinct name has one id; keywords their token.
class Symbols {
 public:
  Symbols();
  // The id of `name`, added when new.
  int lookup(std::string_view name);
  int token(int id) const { return tokens_[static_cast<std::size_t>(id)]; }

 private:
  std::unordered_map<std::string, int> ids_;
  std::vector<int> tokens_;
};

enum class GroupKind : std::uint8_t { Skipped, Integer, Real, Text, Symbol, HeaderName };

struct Group {
  int code = 0;
  GroupKind kind = GroupKind::Skipped;
  int line = 0;  // line of the code line (text input)
  std::int32_t integer = 0;
  double real = 0;
  std::string_view text;  // valid until the next read
  int symbol = -1;
  int token = 0;  // the symbol's token, 0 for other kinds
};

enum class ReadResult { Group = 0, End = 1, Malformed = 2 };

class GroupReader {
 public:
  GroupReader(std::span<const std::uint8_t> data, Symbols& symbols);

  bool binary() const { return binary_; }
  int line() const { return line_; }
  // The next group into current(); a pushed-back group comes again first.
  ReadResult next();
  void pushBack() { pushed_ = true; }
  const Group& current() const { return group_; }
  // Skips to the next group with code 0 and reads it (text input: code lines
  // are recognised by their number alone, however many blanks precede it).
  ReadResult skipToCode0();
  // True when no byte is left.
  bool atEnd() const { return pos_ >= data_.size(); }

 private:
  ReadResult nextText();
  ReadResult nextBinary();
  // The text of the next line up to its first control character, after
  // leading blanks when `skipBlanks`.
  bool takeLine(std::string_view& line, bool skipBlanks);
  void setValueFromText(std::string_view value);
  ReadResult readZeroEnded(std::string_view& out);

  std::span<const std::uint8_t> data_;
  Symbols& symbols_;
  std::size_t pos_ = 0;
  bool binary_ = false;
  std::string_view lineEnd_ = "\n";  // text input: the first line's end
  bool pushed_ = false;
  int line_ = 1;
  Group group_;
};

}  // namespace kova::dxf
