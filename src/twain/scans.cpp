// The roads of the TWAIN exports: the one-shot scans, the source-manager
// queries, and the table of scans the handle functions keep open.
#include "twain/scans.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "core/dib.h"

namespace kova::twain {

namespace {

constexpr std::uint16_t kDefaultLanguage = 13;
constexpr std::uint16_t kDefaultCountry = 1;
constexpr std::uint8_t kShowSourceDialog = 2;
constexpr std::uint16_t kKeepPixelType = 0;
// Far more sources than any machine has: a manager that never ends its
// list cannot keep the caller for ever.
constexpr int kMaxSources = 1024;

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

// Takes the scanned image out of `scan` and brings it to the depth asked.
// A failed conversion leaves the image as it came, and it is delivered so
// (`converted` tells); only a block that is no DIB is refused, left with the
// host's window that had it. KOVA_OK or 20100.
Status MatchScanned(TTwain& scan, GlobalMem& image, short bits, short dither,
                    const TargetColors& target, short showErrors, Progress& progress,
                    bool& converted) {
  if (!LockedDib(scan.job()->image)) {
    scan.DropImage();
    return report(KOVA_E_DIB_INVALID, showErrors);
  }
  image = scan.TakeImage();
  short decoded = DibBitCount(image.get());
  converted =
      MatchDibDepth(image, decoded, bits, dither, target.span(), showErrors, progress) == kOk;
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

// Closes whatever a scan still holds open when it goes out of scope.
class CloseOnExit {
 public:
  explicit CloseOnExit(TTwain& scan) : scan_(scan) {}
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;
  ~CloseOnExit() { scan_.CloseAll(); }

 private:
  TTwain& scan_;
};

void ReportSource(const TW_IDENTITY& source, int userData, KOVA_TWAIN_SOURCE_CALLBACK callback) {
  // The names come from the manager: cut each to its field, terminated.
  TW_STR32 manufacturer, family, product;
  lstrcpynA(manufacturer, source.Manufacturer, sizeof manufacturer);
  lstrcpynA(family, source.ProductFamily, sizeof family);
  lstrcpynA(product, source.ProductName, sizeof product);
  callback(manufacturer, family, product, userData);
}

}  // namespace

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
  if (scan.job() == nullptr || scan.job()->image == nullptr) return NoImage(result, showErrors);
  // An abort after an earlier image: that image is not delivered.
  if (static_cast<Status>(result) < 0) {
    scan.DropImage();
    return report(static_cast<Status>(result), showErrors);
  }
  Progress reporter{userData, progress};
  GlobalMem image;
  bool converted = false;
  if (Status s = MatchScanned(scan, image, bits, dither, target, showErrors, reporter, converted);
      s != kOk)
    return s;
  if (progress != nullptr) progress(100, userData);
  out = std::move(image);
  return kOk;
}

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
  // The kept page is converted and reported while the source is still
  // open; the scan closes on the way out, before a stand-in window goes.
  CloseOnExit closing(scan);

  if (static_cast<Status>(result) < 0) return report(static_cast<Status>(result), a.showErrors);
  if (dibCallback != nullptr || ddbCallback != nullptr) {
    // The last return code comes back unshown; only a failure that ended
    // the scan without any image is told as one, and a page that was no
    // image at all.
    if (!delivered && result == TWRC_FAILURE) return NoImage(result, a.showErrors);
    if (!delivered) return static_cast<Status>(result);
    return scan.conversionFailure != kOk ? scan.conversionFailure : static_cast<Status>(result);
  }
  if (job->image == nullptr) return NoImage(result, a.showErrors);
  TargetColors target(palette);
  Progress none{a.userData, nullptr};
  GlobalMem image;
  bool converted = false;
  if (Status s = MatchScanned(scan, image, a.bits, a.dither, target, a.showErrors, none, converted);
      s != kOk)
    return s;
  if (a.progress != nullptr && converted) a.progress(100, a.userData);
  out = std::move(image);
  return kOk;
}

Status SelectSource(HWND window, short showErrors) {
  return WithManager(window, showErrors, [](TTwain& scan) {
    TW_IDENTITY source{};
    scan.CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &source);
    scan.CallManager(DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &source);
  });
}

Status ListSources(HWND window, int userData, KOVA_TWAIN_SOURCE_CALLBACK callback, bool all,
                   short showErrors) {
  if (callback == nullptr) return 0;
  return WithManager(window, showErrors, [&](TTwain& scan) {
    TW_IDENTITY source{};
    if (!all) {
      if (scan.CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &source))
        ReportSource(source, userData, callback);
      return;
    }
    std::uint16_t msg = MSG_GETFIRST;
    for (int i = 0; i < kMaxSources && scan.CallManager(DG_CONTROL, DAT_IDENTITY, msg, &source);
         ++i, msg = MSG_GETNEXT)
      ReportSource(source, userData, callback);
  });
}

// The scans that pv_open_twain made and pv_close_twain has not ended, owned
// here: a handle is looked up before it is used, so a stale or made-up one
// is refused without being read.
namespace {
std::mutex liveMutex;
std::map<const void*, std::unique_ptr<TTwain>> liveScans;
}  // namespace

TTwain* FindScan(KOVA_TWAIN handle) {
  std::lock_guard lock(liveMutex);
  auto it = liveScans.find(handle);
  if (it == liveScans.end()) return nullptr;
  TwainJob* job = it->second->job();
  return job != nullptr && job->magic == kJobMagic ? it->second.get() : nullptr;
}

KOVA_TWAIN OpenScanHandle(HWND window) {
  auto scan = std::make_unique<TTwain>(window);
  if (scan->job() == nullptr || !scan->OpenDefaultSource()) return nullptr;
  auto handle = reinterpret_cast<KOVA_TWAIN>(scan.get());
  std::lock_guard lock(liveMutex);
  liveScans.emplace(handle, std::move(scan));
  return handle;
}

bool CloseScanHandle(KOVA_TWAIN handle) {
  // A host's callback may try to close the scan that is calling it: the
  // scan stays open until its loop is done.
  TTwain* scan = FindScan(handle);
  if (scan == nullptr || scan->InLoop()) return false;
  std::unique_ptr<TTwain> ending;
  {
    std::lock_guard lock(liveMutex);
    auto it = liveScans.find(handle);
    if (it == liveScans.end()) return false;
    ending = std::move(it->second);
    liveScans.erase(it);
  }
  // Closing tells the host's window of each state: not under the lock.
  ending.reset();
  return true;
}

}  // namespace kova::twain
