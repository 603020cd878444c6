// The TWAIN state machine over a job block: loading the source manager,
// opening it and a source, and stepping back down, one state at a time.
#include "twain/job.h"

#include <string>

namespace kova::twain {

namespace {

constexpr const char* kManagerFile = "TWAIN_32.DLL";
constexpr WORD kEntryOrdinal = 1;  // DSM_Entry

// The source manager's path: always the one in the Windows directory, never
// a search through the program's or the current folder.
std::string ManagerPath() {
  char folder[MAX_PATH] = {};
  UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  std::string path(folder, length);
  if (path.back() != ':') path += '\\';
  return path + kManagerFile;
}

std::uint16_t Call(TwainJob& job, TW_IDENTITY* destination, std::uint32_t group, std::uint16_t dat,
                   std::uint16_t msg, void* data) {
  job.returnCode = TWRC_FAILURE;
  if (job.entry != nullptr)
    job.returnCode = job.entry(&job.application, destination, group, dat, msg, data);
  return job.returnCode;
}

}  // namespace

void Announce(TwainJob& job, std::int16_t state) {
  job.state = state;
  if (state >= kPreSession && state <= kSourceEnabled)
    SendMessageA(job.window, WM_TWAIN_STATE, static_cast<WPARAM>(state),
                 reinterpret_cast<LPARAM>(&job));
}

bool JobCallManager(TwainJob& job, std::uint32_t group, std::uint16_t dat, std::uint16_t msg,
                    void* data) {
  return Call(job, nullptr, group, dat, msg, data) == TWRC_SUCCESS;
}

bool JobCallSource(TwainJob& job, std::uint32_t group, std::uint16_t dat, std::uint16_t msg,
                   void* data) {
  return Call(job, &job.source, group, dat, msg, data) == TWRC_SUCCESS;
}

bool JobLoadSourceManager(TwainJob& job) {
  if (job.state > kPreSession) return true;
  // Without a manager there is nothing to call: report that as a failed call.
  job.returnCode = TWRC_FAILURE;
  std::string path = ManagerPath();
  if (path.empty() || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) return false;
  auto entry = reinterpret_cast<DSMENTRYPROC>(
      reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(kEntryOrdinal))));
  if (entry == nullptr) {
    FreeLibrary(module);
    return false;
  }
  job.manager = module;
  job.entry = entry;
  job.returnCode = TWRC_SUCCESS;
  Announce(job, kManagerLoaded);
  return true;
}

bool JobOpenSourceManager(TwainJob& job) {
  if (!JobLoadSourceManager(job)) return false;
  if (job.state == kManagerLoaded) {
    HWND parent = job.window;
    if (JobCallManager(job, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent))
      Announce(job, kManagerOpen);
  }
  return job.state >= kManagerOpen;
}

bool JobOpenSource(TwainJob& job) {
  if (job.state == kManagerOpen) {
    // An empty identity asks the manager for its default source.
    job.source.Id = 0;
    job.source.ProductName[0] = '\0';
    if (JobCallManager(job, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &job.source))
      Announce(job, kSourceOpen);
  }
  return job.state >= kSourceOpen;
}

bool JobDisableSource(TwainJob& job) {
  if (job.state == kSourceEnabled &&
      JobCallSource(job, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &job.userInterface))
    Announce(job, kSourceOpen);
  return job.state < kSourceEnabled;
}

bool JobCloseSource(TwainJob& job) {
  job.returnCode = TWRC_SUCCESS;
  if (job.state == kSourceEnabled) JobDisableSource(job);
  if (job.state == kSourceOpen &&
      JobCallManager(job, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &job.source))
    Announce(job, kManagerOpen);
  return job.state < kSourceOpen;
}

bool JobCloseSourceManager(TwainJob& job, bool closeSourceFirst) {
  job.returnCode = TWRC_SUCCESS;
  if (closeSourceFirst) JobCloseSource(job);
  if (job.state == kManagerOpen) {
    HWND parent = job.window;
    bool closed = JobCallManager(job, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
    // The query's form moves on whatever the manager answers.
    if (closed || !closeSourceFirst) Announce(job, kManagerLoaded);
  } else if (job.state < kManagerOpen) {
    // Only a manager this job opened is told to close. A manager may keep
    // one session for the whole process, held by another job: a close from
    // a job that never opened it would end that job's session and close its
    // source. A manager that was not opened counts as a failed close.
    job.returnCode = TWRC_FAILURE;
  }
  return job.state < kManagerOpen;
}

void JobCloseDown(TwainJob& job) {
  if (job.state > kSourceEnabled) job.state = kSourceEnabled;
  if (job.state == kSourceEnabled && !JobDisableSource(job)) Announce(job, kSourceOpen);
  if (job.state == kSourceOpen && !JobCloseSource(job)) Announce(job, kManagerOpen);
  if (job.state >= kManagerLoaded && !JobCloseSourceManager(job, /*closeSourceFirst=*/true))
    Announce(job, kManagerLoaded);
  JobUnloadSourceManager(job);
}

bool JobUnloadSourceManager(TwainJob& job) {
  if (job.state == kManagerLoaded) {
    FreeLibrary(job.manager);
    job.manager = nullptr;
    job.entry = nullptr;
    Announce(job, kPreSession);
  }
  return job.state < kManagerLoaded;
}

}  // namespace kova::twain
