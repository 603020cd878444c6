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

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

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
  }
}

bool GroupReader::takeLine(std::string_view& line) {
  if (pos_ >= data_.size()) return false;
  const char* start = reinterpret_cast<const char*>(data_.data()) + pos_;
  std::size_t left = data_.size() - pos_;
  const void* nl = std::memchr(start, '\n', left);
  std::size_t len = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : left;
  pos_ += nl ? len + 1 : len;
  ++line_;
  // The value ends at the first control character (CR of CR LF included).
  std::size_t end = 0;
  while (end < len && static_cast<unsigned char>(start[end]) >= 32) ++end;
  line = std::string_view(start, end);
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
    // Names are compared without the padding some writers put around them.
    std::string_view name = trim(value);
    if (!name.empty()) {
      g.symbol = symbols_.lookup(name);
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
  if (!takeLine(codeLine)) return ReadResult::End;
  std::int64_t code = 0;
  if (!parseDigits(trim(codeLine), code)) return ReadResult::Malformed;
  g.code = static_cast<int>(code);
  if (!takeLine(value)) return ReadResult::End;
  g.token = 0;
  if (g.code <= 9) {
    setValueFromText(value);
  } else if (g.code <= 59) {
    g.kind = GroupKind::Real;
    std::string copy(value);  // strtod needs an ended string
    g.real = static_cast<float>(std::strtod(copy.c_str(), nullptr));
  } else if (g.code <= 79) {
    g.kind = GroupKind::Integer;
    std::string_view s = trim(value);
    bool negative = false;
    // One sign character may stand before the digits.
    if (!s.empty() && s.front() < '0') {
      negative = s.front() == '-';
      s.remove_prefix(1);
    }
    std::int64_t v = 0;
    if (!parseDigits(s, v)) return ReadResult::Malformed;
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
    if (!takeLine(codeLine)) return ReadResult::End;
    if (trim(codeLine) == "0") {
      pos_ = at;
      line_ = lineAt;
      return nextText();
    }
    if (!takeLine(value)) return ReadResult::End;
  }
}

}  // namespace kova::dxf
