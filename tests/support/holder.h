// A file held open by another process: this test program started again,
// opening the file the way another program's reader does, until released.
#pragma once

#include <windows.h>

#include <string>

namespace kova::test {

class FileHolder {
 public:
  enum class Way {
    kCrtReader,  // the C runtime's fopen("rb"): others may read and write, not delete
    kReader,     // others may only read
    kWriter,     // open for writing; others may only read
  };
  // Returns once the other process holds the file (or failed to).
  FileHolder(const std::string& path, Way way);
  ~FileHolder();
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;
  bool holding() const { return holding_; }

 private:
  HANDLE process_ = nullptr, release_ = nullptr;
  bool holding_ = false;
};

}  // namespace kova::test
