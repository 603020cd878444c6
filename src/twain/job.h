// The job block of a scan and the TWAIN state machine that steps it. One set
// of state functions serves both the scan object and the capability query,
// which runs on a job block of its own.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "twain/twain_protocol.h"

namespace kova::twain {

constexpr std::uint16_t kJobMagic = 12345;
constexpr UINT WM_TWAIN_IMAGE = WM_USER + 1001;
constexpr UINT WM_TWAIN_STATE = WM_USER + 1002;

// The TWAIN states a connection steps through, one at a time.
enum TwainState : std::int16_t {
  kPreSession = 1,  // nothing loaded
  kManagerLoaded = 2,
  kManagerOpen = 3,
  kSourceOpen = 4,
  kSourceEnabled = 5,
  kTransferReady = 6,
  kTransferring = 7,
};

// Pages value that means "as many as the source delivers".
constexpr std::uint16_t kAllPages = 10000;
constexpr std::size_t kFileNameBytes = 336;

// One scan's working record, in a movable global block: its locked address
// travels with every window message, so hosts can read the magic and the
// state from its first two fields.
struct TwainJob {
  std::uint16_t magic;
  std::int16_t state;
  DSMENTRYPROC entry;
  HMODULE manager;
  TW_IDENTITY application;
  TW_IDENTITY source;
  TW_USERINTERFACE userInterface;
  TW_PENDINGXFERS pending;
  HGLOBAL image;
  std::uint16_t returnCode;
  std::uint16_t conditionCode;
  HWND window;
  TW_IMAGELAYOUT layout;
  std::int16_t brightness;
  std::int16_t contrast;
  std::int32_t showUI;
  std::int32_t feeder;
  std::uint16_t pages;
  std::uint16_t counter;
  std::uint16_t resolution;
  std::uint16_t transferMode;
  char fileName[kFileNameBytes];
  std::int32_t duplex;
  std::int32_t abort;
  std::uint8_t reserved[4];
};
static_assert(sizeof(TwainJob) == 748);

// Copies `text` into a fixed TWAIN text field, cut to fit with its zero.
template <std::size_t N>
void CopyText(char (&field)[N], const char* text) {
  lstrcpynA(field, text, static_cast<int>(N));
}

// The state functions. Each acts only in the state it leaves, announces a
// change among the states 1 to 5 with WM_TWAIN_STATE to the job's window,
// and tells success by the state reached.
bool JobLoadSourceManager(TwainJob& job);
bool JobOpenSourceManager(TwainJob& job);
bool JobOpenSource(TwainJob& job);
bool JobDisableSource(TwainJob& job);
bool JobCloseSource(TwainJob& job);
// The scan object's form closes the source first and moves to state 2 only
// when the manager agrees; the query's form moves there whatever it answers.
// Only state 3 sends the close; below it the close fails without a call.
bool JobCloseSourceManager(TwainJob& job, bool closeSourceFirst);
bool JobUnloadSourceManager(TwainJob& job);
// Steps from any state down to 1: each step is asked for in its turn, and
// one that the source or the manager refuses is taken as done, so that the
// manager is always closed and unloaded and the next scan can open it.
void JobCloseDown(TwainJob& job);

// One triplet to the manager (no source) or to the open source; the return
// code stays in the job, TWRC_FAILURE when no manager is loaded. True for
// TWRC_SUCCESS.
bool JobCallManager(TwainJob& job, std::uint32_t group, std::uint16_t dat, std::uint16_t msg,
                    void* data);
bool JobCallSource(TwainJob& job, std::uint32_t group, std::uint16_t dat, std::uint16_t msg,
                   void* data);

// Sets the state and, for the states 1 to 5, tells the job's window.
void Announce(TwainJob& job, std::int16_t state);

}  // namespace kova::twain
