// The option list's text rules.
#include "tiff/options.h"

#include <cctype>

namespace kova::tiff {

namespace {
constexpr char kLineStart = '\r';
constexpr std::size_t kLongestLine = 199;

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}
}  // namespace

std::size_t OptionList::find(std::string_view key) const {
  return text_.find(upper(key).substr(0, kLongestLine - 2) + " =");
}

std::optional<std::string> OptionList::OptionListGet(std::string_view key) const {
  std::size_t at = find(key);
  if (at == std::string::npos) return std::nullopt;
  std::size_t eq = text_.find('=', at);
  std::size_t start = eq + 2;
  if (start > text_.size()) return std::string();
  std::size_t end = text_.find(kLineStart, start);
  return text_.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void OptionList::OptionListSet(std::string_view key, std::optional<std::string_view> value) {
  std::size_t at = find(key);
  if (at != std::string::npos) {
    // The line's text and the next line's leading carriage return go, or
    // for the last line everything from its own carriage return on.
    std::size_t next = text_.find(kLineStart, at);
    if (next != std::string::npos)
      text_.erase(at, next - at + 1);
    else
      text_.erase(at > 0 ? at - 1 : 0);
  }
  if (!value) return;
  std::string line = upper(key) + " = " + upper(*value);
  if (line.size() > kLongestLine) line.resize(kLongestLine);
  text_ += kLineStart;
  text_ += line;
}

}  // namespace kova::tiff
