// TMemAccess: a fixed window of caller memory read and written like a file.
// It never owns, grows or frees the buffer; every transfer is clipped at the
// window's end and what went wrong is kept in a status that only ever turns
// from 1 to -1.
#pragma once

#include <cstdint>

namespace kova {

class TMemAccess {
 public:
  static constexpr short kFromEnd = 1;  // Seek origin; any other value: from the start

  TMemAccess(char* buffer, std::int32_t size);

  std::int32_t Read(char* destination, std::int32_t count);
  std::int32_t Read(void* destination, std::int32_t count);
  int GetByte();
  int PutByte(int byte);
  std::int32_t Skip(std::int32_t count);
  short Seek(std::int32_t offset, short origin);
  std::int32_t Write(const char* source, std::int32_t count);
  std::int32_t Write(const unsigned char* source, std::int32_t count);
  std::int32_t Tell() const { return position_; }
  std::int32_t WrittenSize() const { return highWater_; }
  short Status() const { return status_; }
  bool AtEnd() const { return endFlag_ != 0; }
  std::int32_t Size() const { return size_; }
  char* Base() const { return base_; }

 private:
  std::int32_t remaining() const { return size_ - position_; }
  void advance(std::int32_t n);

  char* base_;
  char* cursor_;
  std::int32_t size_;
  std::int32_t position_ = 0;
  std::int32_t highWater_ = 0;
  std::int32_t endFlag_;
  short status_ = 1;
};

}  // namespace kova
