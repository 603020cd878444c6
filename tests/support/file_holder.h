// A file held open by a second process, as another program holds it: the
// test program starts itself again to open the file and keep it open.
#pragma once

#include <windows.h>

#include <string>

namespace kova::test {

class FileHolder {
 public:
  // Waits until the second process holds `path` open with `access` and
  // `share` (as CreateFile takes them); held() tells whether it does.
  FileHolder(const std::string& path, DWORD access, DWORD share);
  ~FileHolder();  // lets the file go and waits for the process to end
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  bool held() const { return held_; }

 private:
  HANDLE ready_ = nullptr, release_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool held_ = false;
};

}  // namespace kova::test
