// Runs a piece of a test with almost no free memory, to reach the failures
// that only an allocation that cannot be served shows.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

namespace kova::test {

// Takes all of the process's free address space but one hole of `keep`
// bytes, so that an allocation larger than the hole fails; gives it back at
// scope exit.
class AddressSpaceHog {
 public:
  explicit AddressSpaceHog(std::size_t keep) {
    void* hole = VirtualAlloc(nullptr, keep, MEM_RESERVE, PAGE_NOACCESS);
    for (std::size_t size = std::size_t(1) << 30; size >= 64 * 1024; size /= 2)
      while (void* p = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS)) held_.push_back(p);
    if (hole != nullptr) VirtualFree(hole, 0, MEM_RELEASE);
  }
  AddressSpaceHog(const AddressSpaceHog&) = delete;
  AddressSpaceHog& operator=(const AddressSpaceHog&) = delete;
  ~AddressSpaceHog() {
    for (void* p : held_) VirtualFree(p, 0, MEM_RELEASE);
  }

 private:
  std::vector<void*> held_;
};

}  // namespace kova::test
