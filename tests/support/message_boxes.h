// Reads and answers the message boxes that code under test shows. While a
// watcher lives, a thread finds every dialog box of this process, records
// its caption and text, and presses its first button.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kova::test {

struct ShownBox {
  std::string caption;
  std::string text;
};

class MessageBoxWatcher {
 public:
  MessageBoxWatcher();
  ~MessageBoxWatcher();
  MessageBoxWatcher(const MessageBoxWatcher&) = delete;
  MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

  std::vector<ShownBox> seen() const;

 private:
  void run();
  mutable std::mutex mutex_;
  std::vector<ShownBox> seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kova::test
