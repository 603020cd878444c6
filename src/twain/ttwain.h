// TTwain: one scanning connection to a TWAIN source. It owns a job block,
// steps the TWAIN states, runs the modal message loop while the source is
// enabled, and hands each natively transferred image to the caller.
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/convert.h"
#include "core/handles.h"
#include "core/status.h"
#include "kova.h"
#include "twain/job.h"

namespace kova::twain {

// A left edge with these bits (-92356.0) keeps the stored scan frame.
constexpr float kKeepFrame = -92356.0f;

class TTwain {
 public:
  explicit TTwain(HWND window);
  ~TTwain();
  TTwain(const TTwain&) = delete;
  TTwain& operator=(const TTwain&) = delete;

  // The caller's side of the scan, set by the exports before they start.
  int userValue = 0;
  int availability = 0;  // 1 loaded, -1 could not be, 0 not tried
  int pages = 0;
  short versionMajor = 6;
  short versionMinor = 0;
  short showErrors = 0;
  KOVA_TWAIN_DIB_CALLBACK dibCallback = nullptr;
  KOVA_TWAIN_DDB_CALLBACK ddbCallback = nullptr;
  KOVA_PROGRESS progress = nullptr;
  short dither = 0;
  short requestedBits = -1;  // -1: the depth of the scan's first image
  HWND window = nullptr;
  HPALETTE inputPalette = nullptr;
  HMODULE module = nullptr;
  // An image that could not be delivered through a callback: 20100.
  Status conversionFailure = kOk;
  // True when a stand-in window receives the messages in place of the
  // caller's: then no image was handed to anybody by message.
  bool proxyWindow = false;

  // The job block; null only when it could not be allocated.
  TwainJob* job() const { return job_; }

  void InitJob();
  bool CallSource(std::uint32_t group, std::uint16_t dat, std::uint16_t msg, void* data);
  bool CallManager(std::uint32_t group, std::uint16_t dat, std::uint16_t msg, void* data);
  int GetConditionCode();
  int GetResult() const;
  HWND CreateProxyWindow() const;
  int CloseAll();

  bool LoadSourceManager();
  bool OpenSourceManager();
  bool OpenSource();
  bool OpenDefaultSource();
  bool EnableSource();  // with the job's show-UI choice
  bool EnableSource(std::uint16_t showUI);
  bool DisableSource();
  bool CloseSource();
  bool CloseSourceManager();
  bool UnloadSourceManager();

  // Scan set-up, all in state 4. A capability travels in a one-value
  // container that lives for the one call.
  // kChanged: the source took a value of its own (TWRC_CHECKSTATUS).
  enum class CapResult { kSet, kChanged, kRefused, kNoMemory };
  CapResult SetCapability(std::uint16_t capability, std::uint16_t itemType, std::uint32_t item);
  void SetFrame(float left, float top, float right, float bottom);
  bool SetImageLayout(float left, float top, float right, float bottom);
  bool SetTransferCount();
  bool SetPixelType(std::uint16_t type);
  bool SetupScan();

  // Opens the default source, sets it up, enables it and runs the loop; the
  // last image kept (none when all were delivered) waits in the job.
  bool Acquire(int pageCount, std::uint16_t pixelType, std::uint8_t flags);
  // The step-by-step scan of the handle functions: the loop with a callback.
  void Scan(KOVA_PROGRESS progressCallback, KOVA_TWAIN_DIB_CALLBACK callback);
  // Takes the kept image out of the job: the caller owns it from then on.
  GlobalMem TakeImage();
  // Lets the kept image go without delivering it: it stays the host's,
  // who had it by message (freed only when a stand-in window had it).
  void DropImage() { KeepImage(nullptr); }

  void MessageLoop();
  bool ProcessEvent(MSG& message);
  // True while the modal loop runs: the scan must not end under it.
  bool InLoop() const { return loopDepth_ > 0; }

 private:
  bool GetResolution(int& x, int& y);
  void TransferNative();
  bool NativeTransferOne();
  bool EndTransfers();
  void KeepImage(HGLOBAL image);
  void Deliver(int xResolution, int yResolution);

  GlobalMem jobBlock_;
  TwainJob* job_ = nullptr;
  bool imageArrived_ = false;
  int loopDepth_ = 0;
};

// Gives every 1-bit image the table black, white: one whose entry 1 is
// black has its pixels inverted and its two entries swapped.
void NormalizeMonoDib(HGLOBAL dib);

// Keeps a window disabled while the modal loop runs, on every path out.
class DisabledWindow {
 public:
  explicit DisabledWindow(HWND window) : window_(window) { EnableWindow(window_, FALSE); }
  DisabledWindow(const DisabledWindow&) = delete;
  DisabledWindow& operator=(const DisabledWindow&) = delete;
  ~DisabledWindow() { EnableWindow(window_, TRUE); }

 private:
  HWND window_;
};

// The stand-in window of a one-shot call whose caller gave no window.
class ProxyWindow {
 public:
  explicit ProxyWindow(TTwain& scan);
  ProxyWindow(const ProxyWindow&) = delete;
  ProxyWindow& operator=(const ProxyWindow&) = delete;
  ~ProxyWindow();

 private:
  HWND proxy_ = nullptr;
};

}  // namespace kova::twain
