// The LZW encoder of the EPS writer: codes of 9 to 12 bits, most
// significant bit first, clear code 256 and end code 257, as the PostScript
// LZWDecode filter reads them with its default early change.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kova::eps {

class LzwEncoder {
 public:
  // `out` receives the packed bytes; false from it marks the stream failed.
  explicit LzwEncoder(std::function<bool(const std::uint8_t*, std::size_t)> out);
  // Makes the code table and starts the data with a clear code; false when
  // the table cannot be allocated.
  bool begin();
  void encode(std::span<const std::uint8_t> bytes);
  // Ends the data; true when every byte reached the output.
  bool end();

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  void resetTable();
  void put(std::uint32_t code, int width);
  void flush();

  std::function<bool(const std::uint8_t*, std::size_t)> out_;
  std::vector<std::uint32_t> keys_;  // (prefix << 8 | byte) + 1, 0 when empty
  std::vector<std::uint16_t> codes_;
  std::uint32_t string_ = kNone;  // code of the current string
  std::uint32_t next_ = 0;
  int width_ = 9;
  std::uint32_t bits_ = 0;
  int pending_ = 0;
  std::uint8_t buffer_[256] = {};
  std::size_t filled_ = 0;
  bool ok_ = true;
};

}  // namespace kova::eps
