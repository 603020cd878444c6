// The save option list: upper-case lines "KEY = VALUE" through which the
// write core tells the save engine what to write (target rules, overwrite
// or append, compression, the text tags).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kova::tiff {

class OptionList {
 public:
  // Removes the key's line, then appends "KEY = VALUE" (upper-cased) when a
  // value is given: a key set again moves to the end.
  void OptionListSet(std::string_view key, std::optional<std::string_view> value);
  // The value of the first line whose text holds "KEY =": a key also
  // matches the end of a longer key when that line comes first.
  std::optional<std::string> OptionListGet(std::string_view key) const;
  bool is(std::string_view key, std::string_view value) const {
    return OptionListGet(key) == value;
  }
  const std::string& text() const { return text_; }

 private:
  std::size_t find(std::string_view key) const;
  std::string text_;  // each line a carriage return, key, " = ", value
};

}  // namespace kova::tiff
