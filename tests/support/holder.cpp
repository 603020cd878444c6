// The holding process runs before the tests do: when the program is started
// with the arguments below it holds the file and ends, nothing else.
#include "support/holder.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace kova::test {

namespace {

// The spaces on both sides make the search match a whole argument. The trailing one is also
// skipped at parsing, which leaves the pointer on the WAY letter.
constexpr char kHoldArgument[] = " --kova-hold ";
constexpr DWORD kLongestHold = 60000;

// "--kova-hold WAY EVENTS PATH": WAY is c, r or w, EVENTS the prefix of the
// names of the two events (ready, release).
bool HoldIfAsked() {
  const char* line = GetCommandLineA();
  const char* at = std::strstr(line, kHoldArgument);
  if (at == nullptr) return false;
  // sizeof counts the ending zero, hence the minus one. The prefix then starts two characters on,
  // past the letter and its space.
  at += sizeof kHoldArgument - 1;
  char way = *at;
  const char* events = at + 2;
  const char* space = std::strchr(events, ' ');
  if (space == nullptr) ExitProcess(2);
  std::string prefix(events, space);
  // The path is everything after the prefix, so it may contain spaces and needs no quotes.
  std::string path(space + 1);
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, (prefix + "-ready").c_str());
  HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, (prefix + "-release").c_str());
  std::FILE* crt = nullptr;
  HANDLE file = INVALID_HANDLE_VALUE;
  if (way == 'c')
    crt = std::fopen(path.c_str(), "rb");
  else
    file = CreateFileA(path.c_str(), way == 'w' ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool held = crt != nullptr || file != INVALID_HANDLE_VALUE;
  if (held && ready != nullptr) SetEvent(ready);
  if (held && release != nullptr) WaitForSingleObject(release, kLongestHold);
  ExitProcess(held ? 0 : 1);
}

// Initialising this constant runs the check before main. An ordinary start gets false and goes on;
// a holding process ends inside the call.
const bool kHolder = HoldIfAsked();

}  // namespace

FileHolder::FileHolder(const std::string& path, Way way) {
  static int made = 0;
  // The process id and the counter give each holder of a run its own event names.
  std::string prefix =
      "kova-hold-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made);
  // Both events must exist before the process starts, because it opens them by name.
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, (prefix + "-ready").c_str());
  release_ = CreateEventA(nullptr, TRUE, FALSE, (prefix + "-release").c_str());
  char program[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  std::string line = std::string("\"") + program + "\"" + kHoldArgument +
                     (way == Way::kCrtReader ? "c "
                      : way == Way::kWriter  ? "w "
                                             : "r ") +
                     prefix + " " + path;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (ready != nullptr && release_ != nullptr &&
      CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                     &pi)) {
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    // The process handle is waited on too: a child that cannot open the file exits without setting
    // ready, and the wait ends at once with index 1, so holding_ stays false.
    HANDLE either[2] = {ready, process_};
    holding_ = WaitForMultipleObjects(2, either, FALSE, kLongestHold) == WAIT_OBJECT_0;
  }
  if (ready != nullptr) CloseHandle(ready);
  (void)kHolder;
}

FileHolder::~FileHolder() {
  // Release must be signalled before the wait, or the child would keep the file until its own time
  // limit.
  if (release_ != nullptr) SetEvent(release_);
  if (process_ != nullptr) {
    WaitForSingleObject(process_, kLongestHold);
    CloseHandle(process_);
  }
  if (release_ != nullptr) CloseHandle(release_);
}

}  // namespace kova::test
