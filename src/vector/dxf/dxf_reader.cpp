// Text and binary DXF groups. Text input is a code line and a value line per
// group, ended by LF or CR LF; binary input starts with a sentinel and then
// carries a code byte and a value typed by the code.
#include "vector/dxf/dxf_reader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/byte_io.h"

namespace kova::dxf {

namespace {

constexpr char kBinarySentinel[] = "AutoCAD Binary DXF\r\n\x1a";  // and its 0
constexpr std::size_t kSentinelBytes = 22;

struct Keyword {
  const char* name;
  int token;
};
constexpr Keyword kKeywords[] = {
    {"ARC", ARC},         {"EOF", END_OF_FILE},   {"UCS", UCS},           {"LINE", LINE},
    {"TEXT", TEXT},       {"VIEW", VIEW},         {"APPID", APPID},       {"BLOCK", BLOCK},
    {"POINT", POINT},     {"SOLID", SOLID},       {"TABLE", TABLE},       {"TRACE", TRACE},
    {"LTYPE", LTYPE},     {"LAYER", LAYER},       {"STYLE", STYLE},       {"VPORT", VPORT},
    {"3DFACE", TRACE},    {"VERTEX", VERTEX},     {"CIRCLE", CIRCLE},     {"ENDBLK", ENDBLK},
    {"ENDSEC", ENDSEC},   {"ENDTAB", ENDTAB},     {"HEADER", HEADER},     {"INSERT", INSERT},
    {"TABLES", TABLES},   {"BLOCKS", BLOCKS},     {"SEQEND", SEQEND},     {"BYBLOCK", BYBLOCK},
    {"SECTION", SECTION}, {"POLYLINE", POLYLINE}, {"ENTITIES", ENTITIES}, {"$ANGDIR", ANGDIR},
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isControl(char c) { return static_cast<unsigned char>(c) < 32; }

// The characters below 32, which end a text line.
constexpr std::string_view kControls(
    "\x01\x02\x03\x04\x05\x06\x07\x08\t\n\x0b\x0c\r\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19"
    "\x1a\x1b\x1c\x1d\x1e\x1f\0",
    32);

// A whole number of decimal digits, saturated well beyond any group code.
bool parseDigits(std::string_view s, std::int64_t& value) {
  if (s.empty()) return false;
  value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    if (value < 1'000'000'000) value = value * 10 + (c - '0');
  }
  return true;
}

// Size of the value of a binary group code, or 0 for a zero-ended string.
enum class BinaryValue { String, Real, Int16, None, Extended };
BinaryValue binaryValueOf(int code) {
  if (code <= 9) return BinaryValue::String;
  if ((code >= 10 && code <= 59) || (code >= 80 && code <= 147) || (code >= 176 && code <= 239))
    return BinaryValue::Real;
  if ((code >= 60 && code <= 79) || (code >= 148 && code <= 175)) return BinaryValue::Int16;
  if (code == 255) return BinaryValue::Extended;
  return BinaryValue::None;
}

}  // namespace

Symbols::Symbols() {
  // Entered from the last keyword to the first, as the ids were always given.
  for (std::size_t i = std::size(kKeywords); i-- > 0;) {
    int id = lookup(kKeywords[i].name);
    tokens_[static_cast<std::size_t>(id)] = kKeywords[i].token;
  }
}

int Symbols::lookup(std::string_view name) {
  auto [it, added] = ids_.try_emplace(std::string(name), static_cast<int>(tokens_.size()));
  if (added) tokens_.push_back(kName);
  return it->second;
}

GroupReader::GroupReader(std::span<const std::uint8_t> data, Symbols& symbols)
    : data_(data), symbols_(symbols) {
  if (data_.size() >= kSentinelBytes &&
      std::memcmp(data_.data(), kBinarySentinel, kSentinelBytes) == 0) {
    binary_ = true;
    pos_ = kSentinelBytes;
    return;
  }
  // A text ends at its first zero byte: a memory block is read to its end,
  // and what lies beyond the drawing's text there is no drawing.
  if (const void* zero = std::memchr(data_.data(), 0, data_.size()))
    data_ = data_.first(
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data_.data()));
  // Every line ends as the first one does: with the control characters
  // that follow its text (CR LF, LF or CR alone).
  std::string_view all(reinterpret_cast<const char*>(data_.data()), data_.size());
  std::size_t text = all.find_first_not_of(kControls);
  std::size_t end = text == all.npos ? all.npos : all.find_first_of(kControls, text);
  if (end != all.npos) {
    std::size_t after = all.find_first_not_of(kControls, end);
    lineEnd_ = all.substr(end, (after == all.npos ? all.size() : after) - end);
  }
}

bool GroupReader::takeLine(std::string_view& line, bool skipBlanks) {
  if (pos_ >= data_.size()) return false;
  std::string_view rest(reinterpret_cast<const char*>(data_.data()) + pos_, data_.size() - pos_);
  std::size_t start = 0;
  if (skipBlanks)
    while (start < rest.size() && isBlank(rest[start])) ++start;
  // The value is the text up to the first control character; the line runs
  // on to the line end.
  std::size_t end = start;
  while (end < rest.size() && !isControl(rest[end])) ++end;
  line = rest.substr(start, end - start);
  std::size_t next = rest.find(lineEnd_, end);
  pos_ += next == rest.npos ? rest.size() : next + lineEnd_.size();
  ++line_;
  return true;
}

void GroupReader::setValueFromText(std::string_view value) {
  Group& g = group_;
  g.text = value;
  g.token = 0;
  if (g.code == 1) {
    g.kind = GroupKind::Text;
  } else if (g.code == 3 || g.code == 4 || g.code == 5) {
    g.kind = GroupKind::Skipped;
  } else {
    g.kind = g.code == 9 ? GroupKind::HeaderName : GroupKind::Symbol;
    // A name is the whole rest of its line.
    if (!value.empty()) {
      g.symbol = symbols_.lookup(value);
      g.token = symbols_.token(g.symbol);
    } else {
      g.symbol = -1;
    }
  }
}

ReadResult GroupReader::next() {
  if (pushed_) {
    pushed_ = false;
    return ReadResult::Group;
  }
  return binary_ ? nextBinary() : nextText();
}

ReadResult GroupReader::nextText() {
  Group& g = group_;
  g.line = line_;
  std::string_view codeLine, value;
  // Blanks may stand before the digits of a code, nothing after them.
  if (!takeLine(codeLine, true)) return ReadResult::End;
  std::int64_t code = 0;
  if (!parseDigits(codeLine, code)) return ReadResult::Malformed;
  g.code = static_cast<int>(code);
  if (!takeLine(value, g.code >= 60 && g.code <= 79)) return ReadResult::End;
  g.token = 0;
  if (g.code <= 9) {
    setValueFromText(value);
  } else if (g.code <= 59) {
    g.kind = GroupKind::Real;
    std::string copy(value);  // strtod needs an ended string
    g.real = static_cast<float>(std::strtod(copy.c_str(), nullptr));
  } else if (g.code <= 79) {
    g.kind = GroupKind::Integer;
    bool negative = false;
    // One character below the digits may stand before them: a sign.
    if (!value.empty() && value.front() < '0') {
      negative = value.front() == '-';
      value.remove_prefix(1);
    }
    // The digits may be none at all (an empty or sign-only value): 0.
    std::int64_t v = 0;
    if (!value.empty() && !parseDigits(value, v)) return ReadResult::Malformed;
    g.integer = static_cast<std::int16_t>(negative ? -v : v);
  } else {
    g.kind = GroupKind::Skipped;
  }
  return ReadResult::Group;
}

ReadResult GroupReader::readZeroEnded(std::string_view& out) {
  const char* start = reinterpret_cast<const char*>(data_.data()) + pos_;
  std::size_t left = data_.size() - pos_;
  const void* zero = std::memchr(start, 0, left);
  if (zero == nullptr) return ReadResult::End;
  std::size_t len = static_cast<std::size_t>(static_cast<const char*>(zero) - start);
  out = std::string_view(start, len);
  pos_ += len + 1;
  return ReadResult::Group;
}

ReadResult GroupReader::nextBinary() {
  Group& g = group_;
  g.line = line_;
  g.token = 0;
  if (pos_ >= data_.size()) return ReadResult::End;
  g.code = data_[pos_++];
  std::size_t left = data_.size() - pos_;
  const std::uint8_t* p = data_.data() + pos_;
  switch (binaryValueOf(g.code)) {
    case BinaryValue::String: {
      std::string_view s;
      if (readZeroEnded(s) != ReadResult::Group) return ReadResult::End;
      setValueFromText(s);
      return ReadResult::Group;
    }
    case BinaryValue::Real: {
      if (left < 8) return ReadResult::End;
      std::uint64_t bits = le32(p) | std::uint64_t(le32(p + 4)) << 32;
      double d;
      std::memcpy(&d, &bits, sizeof d);
      g.kind = GroupKind::Real;
      g.real = static_cast<float>(d);
      pos_ += 8;
      return ReadResult::Group;
    }
    case BinaryValue::Int16:
      if (left < 2) return ReadResult::End;
      g.kind = GroupKind::Integer;
      g.integer = static_cast<std::int16_t>(le16(p));
      pos_ += 2;
      return ReadResult::Group;
    case BinaryValue::None: g.kind = GroupKind::Skipped; return ReadResult::Group;
    case BinaryValue::Extended: {
      if (left < 2) return ReadResult::End;
      int c = le16(p);
      pos_ += 2;
      left -= 2;
      std::size_t skip = 0;
      if (c >= 1010 && c <= 1059) {
        skip = 8;
      } else if (c == 1071) {
        skip = 4;
      } else if ((c >= 1060 && c <= 1070) || c > 1071) {
        skip = 2;
      } else if (c == 1004) {
        if (left < 1) return ReadResult::End;
        skip = 1 + data_[pos_];
      } else {
        std::string_view s;
        if (readZeroEnded(s) != ReadResult::Group) return ReadResult::End;
      }
      if (skip > data_.size() - pos_) return ReadResult::End;
      pos_ += skip;
      g.kind = GroupKind::Skipped;
      return ReadResult::Group;
    }
  }
  return ReadResult::End;
}

ReadResult GroupReader::skipToCode0() {
  pushed_ = false;
  if (binary_) {
    for (;;) {
      ReadResult r = nextBinary();
      if (r != ReadResult::Group || group_.code == 0) return r;
    }
  }
  // Text: pairs of lines, without parsing values that nobody reads.
  for (;;) {
    std::size_t at = pos_;
    int lineAt = line_;
    std::string_view codeLine, value;
    if (!takeLine(codeLine, true)) return ReadResult::End;
    if (codeLine == "0") {
      pos_ = at;
      line_ = lineAt;
      return nextText();
    }
    if (!takeLine(value, false)) return ReadResult::End;
  }
}

}  // namespace kova::dxf
