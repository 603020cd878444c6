// The TWAIN exports: the one-shot scans and source-manager queries, each on
// a scan object of its own, and the handle functions that keep one open.
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "core/boundary.h"
#include "core/convert.h"
#include "core/dib.h"
#include "twain/caps.h"
#include "twain/ttwain.h"

using namespace kova;
using namespace kova::twain;

namespace {

constexpr std::uint16_t kDefaultLanguage = 13;
constexpr std::uint16_t kDefaultCountry = 1;
constexpr std::uint8_t kShowSourceDialog = 2;
constexpr std::uint16_t kKeepPixelType = 0;
// Far more sources than any machine has: a manager that never ends its
// list cannot keep the caller for ever.
constexpr int kMaxSources = 1024;

short guardedScan(short showErrors, auto&& body) {
  return guarded<short>(KOVA_E_DIB_ALLOC, KOVA_E_DIB_INVALID, showErrors, body);
}

// The caller's palette as the colours a reduction maps to.
struct TargetColors {
  PALETTEENTRY entries[256] = {};
  short count = 0;
  explicit TargetColors(HPALETTE palette) : count(GetPaletteColors(palette, entries)) {}
  TargetPalette span() const { return {entries, static_cast<std::size_t>(count)}; }
};

// The result of a scan that kept no image: a failure to open anything (1)
// becomes 20100; everything else passes as it is.
Status NoImage(int result, short showErrors) {
  auto code = static_cast<Status>(result);
  if (code == TWRC_FAILURE) code = KOVA_E_DIB_INVALID;
  return report(code, showErrors);
}

// Brings the scanned image to the depth asked; its failure is the result.
Status MatchScanned(GlobalMem& image, short bits, short dither, const TargetColors& target,
                    short showErrors, Progress& progress) {
  short decoded = DibBitCount(image.get());
  Status s = MatchDibDepth(image, decoded, bits, dither, target.span(), showErrors, progress);
  if (s != kOk) return s;
  if (!image) return report(KOVA_E_DIB_ALLOC, showErrors);
  return kOk;
}

// One page through the source's own dialog, brought to `bits`.
Status AcquireOne(HWND window, short bits, short dither, HPALETTE palette, int userData,
                  KOVA_PROGRESS progress, short showErrors, GlobalMem& out) {
  if (bits == 5) bits = 4;
  if (bits == 9) bits = 8;
  TTwain scan(window);
  TargetColors target(palette);
  {
    ProxyWindow proxy(scan);
    scan.InitJob();
    scan.Acquire(1, kKeepPixelType, kShowSourceDialog);
    scan.CloseAll();
  }
  int result = scan.GetResult();
  GlobalMem image = scan.TakeImage();
  if (!image) return NoImage(result, showErrors);
  // An abort after an earlier image: that image is dropped with the scan.
  if (static_cast<Status>(result) < 0) return report(static_cast<Status>(result), showErrors);
  Progress reporter{userData, progress};
  if (Status s = MatchScanned(image, bits, dither, target, showErrors, reporter); s != kOk)
    return s;
  if (progress != nullptr) progress(100, userData);
  out = std::move(image);
  return kOk;
}

// The set-up of the full scans.
struct ScanArgs {
  HWND window;
  short language, country;
  float left, top, right, bottom;
  short resolution, bits, dither, brightness, contrast, pages, pixelType;
  std::uint8_t flags;
  KOVA_PROGRESS progress;
  int userData;
  short showErrors;
};

// Scans as set up; with a callback every image is delivered on the way,
// without one the last image comes back in `out`.
Status ScanPages(const ScanArgs& a, HPALETTE palette, KOVA_TWAIN_DIB_CALLBACK dibCallback,
                 KOVA_TWAIN_DDB_CALLBACK ddbCallback, GlobalMem& out) {
  TTwain scan(a.window);
  scan.userValue = a.userData;
  ProxyWindow proxy(scan);
  TwainJob* job = scan.job();
  if (job == nullptr) return NoImage(scan.GetResult(), a.showErrors);
  scan.SetFrame(a.left, a.top, a.right, a.bottom);
  job->application.Version.Language =
      a.language != 0 ? static_cast<std::uint16_t>(a.language) : kDefaultLanguage;
  job->application.Version.Country =
      a.country != 0 ? static_cast<std::uint16_t>(a.country) : kDefaultCountry;
  job->brightness = a.brightness;
  job->contrast = a.contrast;
  job->resolution = static_cast<std::uint16_t>(a.resolution);
  scan.dibCallback = dibCallback;
  scan.ddbCallback = ddbCallback;
  scan.progress = a.progress;
  scan.requestedBits = a.bits;
  scan.dither = a.dither;
  scan.showErrors = a.showErrors;
  scan.inputPalette = palette;
  scan.Acquire(a.pages, static_cast<std::uint16_t>(a.pixelType), a.flags);
  int result = scan.GetResult();
  bool delivered = job->counter != 0;
  scan.CloseAll();

  if (static_cast<Status>(result) < 0) return report(static_cast<Status>(result), a.showErrors);
  if (dibCallback != nullptr || ddbCallback != nullptr) {
    if (!delivered) return NoImage(result, a.showErrors);
    return scan.conversionFailure != kOk ? scan.conversionFailure : static_cast<Status>(result);
  }
  GlobalMem image = scan.TakeImage();
  if (!image) return NoImage(result, a.showErrors);
  TargetColors target(palette);
  Progress none{a.userData, nullptr};
  if (Status s = MatchScanned(image, a.bits, a.dither, target, a.showErrors, none); s != kOk)
    return s;
  if (a.progress != nullptr) a.progress(100, a.userData);
  out = std::move(image);
  return kOk;
}

// Opens the manager (with a stand-in window when needed), runs `query` on
// it and closes it again; the result is the last return code.
template <class Query>
short WithManager(HWND window, short showErrors, Query&& query) {
  TTwain scan(window);
  {
    ProxyWindow proxy(scan);
    scan.InitJob();
    if (scan.OpenSourceManager()) query(scan);
    scan.CloseAll();
  }
  auto result = static_cast<Status>(scan.GetResult());
  if (result < 0) ShowErrorString(result, showErrors);
  return result;
}

void ReportSource(const TW_IDENTITY& source, int userData, KOVA_TWAIN_SOURCE_CALLBACK callback) {
  // The names come from the manager: cut each to its field, terminated.
  TW_STR32 manufacturer, family, product;
  lstrcpynA(manufacturer, source.Manufacturer, sizeof manufacturer);
  lstrcpynA(family, source.ProductFamily, sizeof family);
  lstrcpynA(product, source.ProductName, sizeof product);
  callback(manufacturer, family, product, userData);
}

// The scans that pv_open_twain made and pv_close_twain has not ended: a
// handle is looked up here before it is used, so a stale or made-up one
// is refused without being read.
std::mutex liveMutex;
std::set<const void*> liveScans;

TTwain* Open(KOVA_TWAIN handle) {
  std::lock_guard lock(liveMutex);
  if (handle == nullptr || liveScans.count(handle) == 0) return nullptr;
  auto* scan = reinterpret_cast<TTwain*>(handle);
  TwainJob* job = scan->job();
  return job != nullptr && job->magic == kJobMagic ? scan : nullptr;
}

// Runs `body` on an open scan; 0 for a handle that is not open.
short OnScan(KOVA_TWAIN handle, auto&& body) {
  return guarded<short>(0, 0, 0, [&]() -> short {
    TTwain* scan = Open(handle);
    return scan != nullptr ? static_cast<short>(body(*scan)) : 0;
  });
}

bool InSourceOpen(const TTwain& scan) { return scan.job()->state == kSourceOpen; }

short SetOneValue(KOVA_TWAIN handle, short capability, std::uint16_t itemType, std::uint32_t item,
                  int anyState) {
  return OnScan(handle, [&](TTwain& scan) {
    if (anyState == 0 && !InSourceOpen(scan)) return false;
    return scan.SetCapability(static_cast<std::uint16_t>(capability), itemType, item) ==
           TTwain::CapResult::kSet;
  });
}

}  // namespace

extern "C" {

short KOVA_API aquireimage(HWND window, short targetBits, short dither, int, HBITMAP* bitmap,
                           HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short showErrors) {
  return guardedScan(showErrors, [&] {
    if (bitmap == nullptr || palette == nullptr) return report(KOVA_E_DIB_INVALID, showErrors);
    *bitmap = nullptr;
    GlobalMem dib;
    Status s =
        AcquireOne(window, targetBits, dither, *palette, userData, progress, showErrors, dib);
    if (s != kOk) return s;
    GlobalLockGuard lock(dib.get());
    return CreateDdbFromDib(lock.get(), bitmap, palette);
  });
}

short KOVA_API aquiredibimage(HWND window, short targetBits, short dither, int, HGLOBAL* dib,
                              HPALETTE palette, int userData, KOVA_PROGRESS progress,
                              short showErrors) {
  return guardedScan(showErrors, [&] {
    if (dib == nullptr) return report(KOVA_E_DIB_INVALID, showErrors);
    *dib = nullptr;
    GlobalMem image;
    Status s =
        AcquireOne(window, targetBits, dither, palette, userData, progress, showErrors, image);
    if (s == kOk) *dib = image.release();
    return s;
  });
}

short KOVA_API twain_nu_dib(HWND window, short language, short country, float left, float top,
                            float right, float bottom, short resolution, short targetBits,
                            short dither, short brightness, short contrast, short pages,
                            short pixelType, unsigned char flags, HGLOBAL* dib,
                            KOVA_TWAIN_DIB_CALLBACK dibCallback, KOVA_PROGRESS progress,
                            int userData, short showErrors) {
  return guardedScan(showErrors, [&] {
    if (dibCallback == nullptr && dib == nullptr) return report(KOVA_E_DIB_INVALID, showErrors);
    if (dib != nullptr) *dib = nullptr;
    ScanArgs args{window, language,   country,    left,     top,        right,
                  bottom, resolution, targetBits, dither,   brightness, contrast,
                  pages,  pixelType,  flags,      progress, userData,   showErrors};
    GlobalMem image;
    Status s = ScanPages(args, nullptr, dibCallback, nullptr, image);
    if (s == kOk && image) *dib = image.release();
    return s;
  });
}

short KOVA_API twain_nu_ddb(HWND window, short language, short country, float left, float top,
                            float right, float bottom, short resolution, short targetBits,
                            short dither, short brightness, short contrast, short pages,
                            short pixelType, unsigned char flags, HBITMAP* bitmap,
                            HPALETTE* palette, KOVA_TWAIN_DDB_CALLBACK ddbCallback,
                            KOVA_PROGRESS progress, int userData, short showErrors) {
  return guardedScan(showErrors, [&] {
    if (ddbCallback == nullptr && (bitmap == nullptr || palette == nullptr))
      return report(KOVA_E_DIB_INVALID, showErrors);
    HPALETTE callerPalette = palette != nullptr ? *palette : nullptr;
    if (bitmap != nullptr) *bitmap = nullptr;
    ScanArgs args{window, language,   country,    left,     top,        right,
                  bottom, resolution, targetBits, dither,   brightness, contrast,
                  pages,  pixelType,  flags,      progress, userData,   showErrors};
    GlobalMem image;
    Status s = ScanPages(args, callerPalette, nullptr, ddbCallback, image);
    if (s != kOk || !image) return s;
    GlobalLockGuard lock(image.get());
    return CreateDdbFromDib(lock.get(), bitmap, palette);
  });
}

short KOVA_API twain_nu_file(int, HWND window, int, int, int, int, int, int, int, int, int, int,
                             int, int, int, int, int, int, int userData, short showErrors) {
  return guardedScan(showErrors, [&] {
    TTwain scan(window);
    scan.userValue = userData;
    scan.showErrors = showErrors;
    return static_cast<Status>(scan.GetResult());
  });
}

short KOVA_API selectsource(HWND window, short showErrors) {
  return guardedScan(showErrors, [&] {
    return WithManager(window, showErrors, [](TTwain& scan) {
      TW_IDENTITY source{};
      scan.CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &source);
      scan.CallManager(DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &source);
    });
  });
}

short KOVA_API getallsources(HWND window, int userData, KOVA_TWAIN_SOURCE_CALLBACK callback,
                             short showErrors) {
  return guardedScan(showErrors, [&]() -> short {
    if (callback == nullptr) return 0;
    return WithManager(window, showErrors, [&](TTwain& scan) {
      TW_IDENTITY source{};
      std::uint16_t msg = MSG_GETFIRST;
      for (int i = 0; i < kMaxSources && scan.CallManager(DG_CONTROL, DAT_IDENTITY, msg, &source);
           ++i, msg = MSG_GETNEXT)
        ReportSource(source, userData, callback);
    });
  });
}

short KOVA_API getactivesource(HWND window, int userData, KOVA_TWAIN_SOURCE_CALLBACK callback,
                               short showErrors) {
  return guardedScan(showErrors, [&]() -> short {
    if (callback == nullptr) return 0;
    return WithManager(window, showErrors, [&](TTwain& scan) {
      TW_IDENTITY source{};
      if (scan.CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &source))
        ReportSource(source, userData, callback);
    });
  });
}

short KOVA_API twainavailable(HWND window, short) {
  return guarded<short>(0, 0, 0, [&]() -> short {
    TTwain scan(window);
    bool loaded = scan.LoadSourceManager();
    if (!loaded) scan.availability = -1;
    scan.UnloadSourceManager();
    return loaded ? 1 : 0;
  });
}

short KOVA_API GetTwainCaps(const short* ids, int count, int userData,
                            KOVA_TWAIN_CAPS_CALLBACK callback) {
  return guarded<short>(0, 0, 0,
                        [&] { return EnumTwainCaps(ids, count, userData, nullptr, callback); });
}

KOVA_TWAIN KOVA_API pv_open_twain(HWND window) {
  return guardedHandle([&]() -> KOVA_TWAIN {
    auto scan = std::make_unique<TTwain>(window);
    if (scan->job() == nullptr || !scan->OpenDefaultSource()) return nullptr;
    std::lock_guard lock(liveMutex);
    liveScans.insert(scan.get());
    return reinterpret_cast<KOVA_TWAIN>(scan.release());
  });
}

short KOVA_API pv_close_twain(KOVA_TWAIN handle) {
  return OnScan(handle, [&](TTwain& scan) {
    {
      std::lock_guard lock(liveMutex);
      liveScans.erase(&scan);
    }
    delete &scan;
    return 1;
  });
}

short KOVA_API pv_getstatus_twain(KOVA_TWAIN handle) {
  return OnScan(handle, [](TTwain& scan) { return scan.job()->state; });
}

short KOVA_API pv_setscanArea_twain(KOVA_TWAIN handle, float left, float top, float right,
                                    float bottom) {
  return OnScan(handle,
                [&](TTwain& scan) { return scan.SetImageLayout(left, top, right, bottom); });
}

short KOVA_API pv_setpages_twain(KOVA_TWAIN handle, int pages) {
  return OnScan(handle, [&](TTwain& scan) {
    if (!InSourceOpen(scan)) return false;
    scan.job()->pages = static_cast<std::uint16_t>(pages);
    scan.pages = pages;
    return scan.SetTransferCount();
  });
}

short KOVA_API pv_setpixeltype_twain(KOVA_TWAIN handle, short pixelType) {
  return OnScan(handle, [&](TTwain& scan) {
    return scan.SetPixelType(static_cast<std::uint16_t>(pixelType));
  });
}

short KOVA_API pv_setcap_bool_twain(KOVA_TWAIN handle, short capability, int value, int anyState) {
  return SetOneValue(handle, capability, TWTY_BOOL, value != 0 ? 1 : 0, anyState);
}

short KOVA_API pv_setcap_uint16_twain(KOVA_TWAIN handle, short capability, unsigned short value,
                                      int anyState) {
  return SetOneValue(handle, capability, TWTY_UINT16, value, anyState);
}

short KOVA_API pv_setcap_fix32_as_long_twain(KOVA_TWAIN handle, short capability, int value,
                                             int anyState) {
  return SetOneValue(handle, capability, TWTY_FIX32, static_cast<std::uint32_t>(value), anyState);
}

short KOVA_API pv_enablesource_twain(KOVA_TWAIN handle, short showUI) {
  return OnScan(handle, [&](TTwain& scan) {
    TwainJob& job = *scan.job();
    if (job.state != kSourceOpen) return false;
    job.userInterface = {static_cast<std::uint16_t>(showUI), 0, job.window};
    if (scan.CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &job.userInterface))
      Announce(job, kSourceEnabled);
    return job.state == kSourceEnabled;
  });
}

short KOVA_API pv_disablesource_twain(KOVA_TWAIN handle) {
  return OnScan(handle, [](TTwain& scan) { return scan.DisableSource(); });
}

short KOVA_API pv_scan_twain(KOVA_TWAIN handle, int userData, KOVA_PROGRESS progress,
                             KOVA_TWAIN_DIB_CALLBACK dibCallback) {
  return OnScan(handle, [&](TTwain& scan) {
    scan.userValue = userData;
    scan.Scan(progress, dibCallback);
    return 1;
  });
}

short KOVA_API pv_register_application_twain(KOVA_TWAIN handle, short language, short country,
                                             const char* info, const char* manufacturer,
                                             const char* productFamily, const char* productName) {
  return OnScan(handle, [&](TTwain& scan) {
    if (info == nullptr || manufacturer == nullptr || productFamily == nullptr ||
        productName == nullptr)
      return 0;
    TW_IDENTITY& app = scan.job()->application;
    app.Version.Language = static_cast<std::uint16_t>(language);
    app.Version.Country = static_cast<std::uint16_t>(country);
    CopyText(app.Version.Info, info);
    CopyText(app.Manufacturer, manufacturer);
    CopyText(app.ProductFamily, productFamily);
    CopyText(app.ProductName, productName);
    return 1;
  });
}

short KOVA_API pv_ScanLowSetTwainVersion(KOVA_TWAIN handle, short major, short minor) {
  return OnScan(handle, [&](TTwain& scan) {
    scan.job()->application.ProtocolMajor = static_cast<std::uint16_t>(major);
    scan.job()->application.ProtocolMinor = static_cast<std::uint16_t>(minor);
    return 1;
  });
}

HMODULE KOVA_API pv_getdllhandle_twain(KOVA_TWAIN handle) {
  return guardedHandle([&]() -> HMODULE {
    TTwain* scan = Open(handle);
    return scan != nullptr ? scan->job()->manager : nullptr;
  });
}

short KOVA_API pv_triplet_twain(KOVA_TWAIN handle, int group, short dat, short msg, void* data) {
  return OnScan(handle, [&](TTwain& scan) {
    return JobCallSource(*scan.job(), static_cast<std::uint32_t>(group),
                         static_cast<std::uint16_t>(dat), static_cast<std::uint16_t>(msg), data);
  });
}

short KOVA_API pv_twain_mgr(KOVA_TWAIN handle, int group, short dat, short msg, void* data) {
  return OnScan(handle, [&](TTwain& scan) {
    return JobCallManager(*scan.job(), static_cast<std::uint32_t>(group),
                          static_cast<std::uint16_t>(dat), static_cast<std::uint16_t>(msg), data);
  });
}

short KOVA_API pv_getcaps_twain(KOVA_TWAIN handle, const short* ids, int count, int userData,
                                KOVA_TWAIN_CAPS_CALLBACK callback) {
  return OnScan(handle, [&](TTwain& scan) -> short {
    if (!InSourceOpen(scan)) return 0;
    return EnumTwainCaps(ids, count, userData, scan.job(), callback);
  });
}

}  // extern "C"
