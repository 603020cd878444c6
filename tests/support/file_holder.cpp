// The second process of FileHolder: this program started with the argument
// "--kova-hold=ACCESS,SHARE,READY,RELEASE,PATH" opens PATH, signals the
// event READY, waits for the event RELEASE and ends, before any test runs.
#include "support/file_holder.h"

#include <cstdio>
#include <cstring>

namespace kova::test {

namespace {

constexpr char kSwitch[] = "--kova-hold=";
constexpr DWORD kWaitMs = 30000;

// Runs in the second process, from its static initialisation.
bool HoldWhenAsked() {
  // The raw command line is searched because this runs before main() has received its arguments.
  const char* line = std::strstr(GetCommandLineA(), kSwitch);
  if (line == nullptr) return false;
  unsigned long access = 0, share = 0;
  char ready[64] = {}, release[64] = {};
  int used = 0;
  // %n is not counted in the result, so success is 4. It stores where the path starts, which lets
  // the path itself contain commas and spaces.
  if (std::sscanf(line + sizeof kSwitch - 1, "%lu,%lu,%63[^,],%63[^,],%n", &access, &share, ready,
                  release, &used) != 4)
    ExitProcess(2);
  std::string path = line + sizeof kSwitch - 1 + used;
  if (!path.empty() && path.back() == '"') path.pop_back();
  // The file is opened before READY is signalled, so the event proves that the file is held.
  HANDLE file = CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) ExitProcess(3);
  HANDLE readyEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, ready);
  HANDLE releaseEvent = OpenEventA(SYNCHRONIZE, FALSE, release);
  if (readyEvent == nullptr || releaseEvent == nullptr) ExitProcess(4);
  SetEvent(readyEvent);
  // The time limit ends this process even if the first one dies without signalling.
  WaitForSingleObject(releaseEvent, kWaitMs);
  CloseHandle(file);
  ExitProcess(0);
}

// Initialising this constant is what runs the check; in an ordinary run it is false and the tests
// go on.
[[maybe_unused]] const bool kHolding = HoldWhenAsked();

}  // namespace

FileHolder::FileHolder(const std::string& path, DWORD access, DWORD share) {
  static int count = 0;
  // Process id and counter keep the event names apart between concurrent runs and between holders
  // in one run.
  std::string stem = "kova-hold-" + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(++count);
  std::string readyName = stem + "-ready", releaseName = stem + "-release";
  // Both events are manual-reset and start unsignalled, so a signal given before the other side
  // waits is not lost.
  ready_ = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
  release_ = CreateEventA(nullptr, TRUE, FALSE, releaseName.c_str());
  char self[MAX_PATH] = {};
  if (ready_ == nullptr || release_ == nullptr ||
      GetModuleFileNameA(nullptr, self, sizeof self) == 0)
    return;
  std::string command = std::string("\"") + self + "\" " + kSwitch + std::to_string(access) + "," +
                        std::to_string(share) + "," + readyName + "," + releaseName + "," + path;
  STARTUPINFOA start{};
  start.cb = sizeof start;
  if (!CreateProcessA(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                      &process_))
    return;
  // Waiting on the process too ends the wait at once when the child exits early, for example
  // because the file could not be opened; held_ then stays false.
  HANDLE either[] = {ready_, process_.hProcess};
  held_ = WaitForMultipleObjects(2, either, FALSE, kWaitMs) == WAIT_OBJECT_0;
}

// Also runs after a constructor that returned early, hence the null checks. The release must come
// before the wait, or the wait would last until a time limit expires.
FileHolder::~FileHolder() {
  if (release_ != nullptr) SetEvent(release_);
  if (process_.hProcess != nullptr) {
    WaitForSingleObject(process_.hProcess, kWaitMs);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  if (ready_ != nullptr) CloseHandle(ready_);
  if (release_ != nullptr) CloseHandle(release_);
}

}  // namespace kova::test
