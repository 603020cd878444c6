// The scan object: its job, the state steps it adds to the job's machine,
// the scan set-up, the modal loop and the native transfer of each image.
#include "twain/ttwain.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/dib.h"
#include "twain/caps.h"

namespace kova::twain {

namespace {

constexpr const char* kIniFile = "pvTwain.ini";  // no path: the Windows directory
constexpr const char* kIniSection = "Pictavon Twain";
constexpr const char* kIniKey = "App Name";
constexpr const char* kDefaultProduct = "App";
constexpr int kProductChars = 24;
constexpr std::uint16_t kLanguage = 13;
constexpr std::uint16_t kCountry = 1;
constexpr std::uint16_t kProtocolMajor = 1;
constexpr std::uint16_t kProtocolMinor = 8;
constexpr const char* kManufacturer = "Vantrelle Development";
constexpr const char* kProductFamily = "Veltrane";
constexpr std::uint32_t kKeepFrameBits = 0xC7B46200;
constexpr std::uint32_t kAnyNumber = 0xFFFFFFFF;
constexpr double kMetresPerInch = 39.37;
constexpr int kFallbackDpi = 100;
constexpr std::uint16_t kShowUI = 2;

// Flags of the one-shot scans.
constexpr std::uint8_t kFlagFeeder = 1;
constexpr std::uint8_t kFlagShowUI = 2;
constexpr std::uint8_t kFlagDuplex = 4;

// A FIX32 item whose whole part is `whole`, as the 32 bits of a container.
std::uint32_t Fix32Item(std::int16_t whole) { return static_cast<std::uint16_t>(whole); }

TW_FIX32 ToFix32(float value) {
  int whole = static_cast<int>(value);  // both parts truncate toward zero
  int fraction = static_cast<int>((value - static_cast<float>(whole)) * 65536.0f);
  return {static_cast<std::int16_t>(whole), static_cast<std::uint16_t>(fraction)};
}

}  // namespace

TTwain::TTwain(HWND w) : window(w), module(GetModuleHandleA("KOVA2001.DLL")) { InitJob(); }

TTwain::~TTwain() {
  if (job_ == nullptr) return;
  CloseAll();
  KeepImage(nullptr);
}

void TTwain::InitJob() {
  if (job_ != nullptr) KeepImage(nullptr);
  job_ = nullptr;
  jobBlock_.reset();
  char product[kProductChars + 1] = {};
  GetPrivateProfileStringA(kIniSection, kIniKey, kDefaultProduct, product, sizeof product,
                           kIniFile);
  availability = 0;
  GlobalMem block = GlobalMem::alloc(sizeof(TwainJob));
  auto* job = block ? static_cast<TwainJob*>(GlobalLock(block.get())) : nullptr;
  if (job == nullptr) return;
  jobBlock_ = std::move(block);
  job_ = job;

  job->magic = kJobMagic;
  TW_IDENTITY& app = job->application;
  app.Version.MajorNum = static_cast<std::uint16_t>(versionMajor);
  app.Version.MinorNum = static_cast<std::uint16_t>(versionMinor);
  app.Version.Language = kLanguage;
  app.Version.Country = kCountry;
  std::snprintf(app.Version.Info, sizeof app.Version.Info, "V %d.%d", versionMajor, versionMinor);
  app.ProtocolMajor = kProtocolMajor;
  app.ProtocolMinor = kProtocolMinor;
  app.SupportedGroups = DG_CONTROL_AND_IMAGE;
  CopyText(app.Manufacturer, kManufacturer);
  CopyText(app.ProductFamily, kProductFamily);
  CopyText(app.ProductName, product);
  job->state = kPreSession;
  job->pages = 1;
  job->window = window;
  requestedBits = -1;
}

bool TTwain::CallSource(std::uint32_t group, std::uint16_t dat, std::uint16_t msg, void* data) {
  if (job_ == nullptr) return false;
  if (job_->state < kSourceOpen) {
    job_->returnCode = TWRC_FAILURE;
    return false;
  }
  return JobCallSource(*job_, group, dat, msg, data);
}

bool TTwain::CallManager(std::uint32_t group, std::uint16_t dat, std::uint16_t msg, void* data) {
  return job_ != nullptr && JobCallManager(*job_, group, dat, msg, data);
}

int TTwain::GetConditionCode() {
  if (job_ == nullptr || job_->state < kManagerOpen) return TWCC_SEQERROR;
  TW_STATUS status{};
  bool ok = job_->state == kManagerOpen ? CallManager(DG_CONTROL, DAT_STATUS, MSG_GET, &status)
                                        : CallSource(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
  return ok ? status.ConditionCode : TWCC_BUMMER;
}

int TTwain::GetResult() const {
  if (job_ == nullptr) return TWRC_FAILURE;
  return job_->abort != 0 ? 0xFFFF : job_->returnCode;
}

HWND TTwain::CreateProxyWindow() const {
  return CreateWindowExA(0, "STATIC", "Acquire Proxy", WS_POPUPWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, module,
                         nullptr);
}

int TTwain::CloseAll() {
  if (job_ == nullptr) return 1;
  // A source left in the middle of a transfer is brought back to state 5
  // first, or it could refuse to be disabled; a step that is refused all
  // the same still ends, so the manager is always closed and unloaded.
  EndTransfers();
  JobCloseDown(*job_);
  return 1;
}

bool TTwain::LoadSourceManager() {
  if (job_ == nullptr || !JobLoadSourceManager(*job_)) return false;
  availability = 1;
  return true;
}

bool TTwain::OpenSourceManager() { return LoadSourceManager() && JobOpenSourceManager(*job_); }

bool TTwain::OpenSource() { return job_ != nullptr && JobOpenSource(*job_); }

bool TTwain::OpenDefaultSource() {
  return LoadSourceManager() && OpenSourceManager() && OpenSource();
}

bool TTwain::EnableSource() {
  return job_ != nullptr && EnableSource(static_cast<std::uint16_t>(job_->showUI));
}

bool TTwain::EnableSource(std::uint16_t showUI) {
  if (job_ == nullptr || job_->state != kSourceOpen) return false;
  job_->userInterface.ShowUI = showUI;
  job_->userInterface.ModalUI = 0;
  job_->userInterface.hParent = job_->window;
  CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &job_->userInterface);
  // A source that cannot scan without its dialog says so and shows it: it
  // is enabled all the same, and its dialog ends the scan.
  if (job_->returnCode == TWRC_CHECKSTATUS) job_->userInterface.ShowUI = 1;
  if (job_->returnCode == TWRC_SUCCESS || job_->returnCode == TWRC_CHECKSTATUS)
    Announce(*job_, kSourceEnabled);
  return job_->state == kSourceEnabled;
}

bool TTwain::DisableSource() { return job_ != nullptr && JobDisableSource(*job_); }
bool TTwain::CloseSource() { return job_ != nullptr && JobCloseSource(*job_); }
bool TTwain::CloseSourceManager() {
  return job_ != nullptr && JobCloseSourceManager(*job_, /*closeSourceFirst=*/true);
}
bool TTwain::UnloadSourceManager() { return job_ != nullptr && JobUnloadSourceManager(*job_); }

TTwain::CapResult TTwain::SetCapability(std::uint16_t capability, std::uint16_t itemType,
                                        std::uint32_t item) {
  GlobalMem container = GlobalMem::alloc(sizeof(TW_ONEVALUE));
  if (!container) return CapResult::kNoMemory;
  {
    GlobalLockGuard lock(container.get());
    if (!lock) return CapResult::kNoMemory;
    auto* one = static_cast<TW_ONEVALUE*>(lock.get());
    one->ItemType = itemType;
    one->Item = item;
  }
  TW_CAPABILITY cap{capability, TWON_ONEVALUE, container.get()};
  if (CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap)) return CapResult::kSet;
  return job_->returnCode == TWRC_CHECKSTATUS ? CapResult::kChanged : CapResult::kRefused;
}

void TTwain::SetFrame(float left, float top, float right, float bottom) {
  if (job_ == nullptr) return;
  TW_FRAME& frame = job_->layout.Frame;
  frame = {ToFix32(left), ToFix32(top), ToFix32(right), ToFix32(bottom)};
}

bool TTwain::SetImageLayout(float left, float top, float right, float bottom) {
  if (job_ == nullptr || job_->state != kSourceOpen) return false;
  if (std::bit_cast<std::uint32_t>(left) != kKeepFrameBits) SetFrame(left, top, right, bottom);
  TW_IMAGELAYOUT& layout = job_->layout;
  layout.DocumentNumber = layout.PageNumber = layout.FrameNumber = kAnyNumber;
  const TW_FRAME& f = layout.Frame;
  // A frame whose edges all lie below one unit is taken as no frame.
  if (f.Left.Whole != 0 || f.Top.Whole != 0 || f.Right.Whole != 0 || f.Bottom.Whole != 0)
    CallSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
  return true;
}

bool TTwain::SetTransferCount() {
  if (job_ == nullptr) return false;
  std::uint16_t wanted = job_->pages;
  std::int16_t count = wanted == kAllPages ? 1 : static_cast<std::int16_t>(wanted);
  CapResult r = SetCapability(CAP_XFERCOUNT, TWTY_INT16, static_cast<std::uint16_t>(count));
  if (r == CapResult::kNoMemory) return false;
  // A source that cuts the count scans what it allows.
  return r != CapResult::kRefused || wanted == 0 || wanted == 1 || wanted == kAllPages;
}

bool TTwain::SetPixelType(std::uint16_t type) {
  if (job_ == nullptr || job_->state != kSourceOpen) return false;
  struct Choice {
    std::uint16_t pixelType;
    std::uint16_t bitDepth;  // 0: not sent
  };
  Choice c;
  switch (type) {
    case 0: return true;  // the source's own setting stays
    case 1: c = {TWPT_BW, 0}; break;
    case 2: c = {TWPT_GRAY, 8}; break;
    case 3: c = {TWPT_GRAY, 4}; break;
    case 4: c = {TWPT_RGB, 0}; break;
    default: c = {TWPT_PALETTE, 0}; break;
  }
  SetCapability(ICAP_PIXELTYPE, TWTY_UINT16, c.pixelType);
  if (c.bitDepth != 0) SetCapability(ICAP_BITDEPTH, TWTY_UINT16, c.bitDepth);
  return true;
}

bool TTwain::SetupScan() {
  if (job_ == nullptr || job_->state != kSourceOpen) return false;
  SetImageLayout(kKeepFrame, 0, 0, 0);
  SetCapability(ICAP_BRIGHTNESS, TWTY_FIX32, Fix32Item(job_->brightness));
  SetCapability(ICAP_CONTRAST, TWTY_FIX32, Fix32Item(job_->contrast));
  if (job_->feeder != 0) {
    SetCapability(CAP_FEEDERENABLED, TWTY_BOOL, 1);
    SetCapability(CAP_AUTOFEED, TWTY_BOOL, 1);
  }
  if (job_->duplex != 0) SetCapability(CAP_DUPLEXENABLED, TWTY_BOOL, 1);
  if (job_->resolution != 0) {
    auto dpi = static_cast<std::int16_t>(job_->resolution);
    SetCapability(ICAP_YRESOLUTION, TWTY_FIX32, Fix32Item(dpi));
    SetCapability(ICAP_XRESOLUTION, TWTY_FIX32, Fix32Item(dpi));
  }
  SetCapability(ICAP_XFERMECH, TWTY_UINT16, TWSX_NATIVE);
  return true;
}

bool TTwain::Acquire(int pageCount, std::uint16_t pixelType, std::uint8_t flags) {
  if (job_ == nullptr) return false;
  job_->showUI = (flags & kFlagShowUI) != 0 ? kShowUI : 0;
  job_->feeder = flags & kFlagFeeder;
  job_->duplex = flags & kFlagDuplex;
  job_->pages = static_cast<std::uint16_t>(pageCount);
  pages = pageCount;
  if (!LoadSourceManager() || !OpenSourceManager() || !OpenSource() || !SetTransferCount() ||
      !SetPixelType(pixelType) || !SetupScan() || !EnableSource())
    return false;
  DisabledWindow disabled(job_->window);
  MessageLoop();
  return true;
}

void TTwain::Scan(KOVA_PROGRESS progressCallback, KOVA_TWAIN_DIB_CALLBACK callback) {
  dibCallback = callback;
  progress = progressCallback;
  ddbCallback = nullptr;
  if (callback == nullptr || job_ == nullptr) return;
  KeepImage(nullptr);
  if (job_->pages == 0) job_->pages = static_cast<std::uint16_t>(pages);
  DisabledWindow disabled(job_->window);
  MessageLoop();
}

GlobalMem TTwain::TakeImage() {
  if (job_ == nullptr) return {};
  return GlobalMem(std::exchange(job_->image, nullptr));
}

void TTwain::KeepImage(HGLOBAL image) {
  // An image that the host's window was given is the host's once the scan
  // moves past it: it is forgotten, never freed. Only a stand-in window's
  // images reached nobody, so those are freed.
  if (job_->image != nullptr && job_->image != image && proxyWindow) {
    GlobalMem discarded(job_->image);
  }
  job_->image = image;
}

void TTwain::MessageLoop() {
  if (job_ == nullptr) return;
  imageArrived_ = false;
  ++loopDepth_;
  MSG message{};
  while (job_->state > kSourceOpen && !imageArrived_ && job_->abort == 0) {
    BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) {
      // The host's own loop must still see its quit request.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (got == -1) break;
    if (!ProcessEvent(message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  --loopDepth_;
}

bool TTwain::ProcessEvent(MSG& message) {
  if (job_ == nullptr || job_->state < kSourceEnabled) return false;
  TW_EVENT event{&message, 0};
  CallSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
  bool sourceMessage = job_->returnCode == TWRC_DSEVENT;
  switch (event.TWMessage) {
    case MSG_XFERREADY:
      job_->state = kTransferReady;
      TransferNative();
      break;
    case MSG_CLOSEDSREQ: DisableSource(); break;
    default: break;
  }
  return sourceMessage;
}

bool TTwain::GetResolution(int& x, int& y) {
  auto query = [&](std::uint16_t capability, int& out) {
    TW_CAPABILITY cap{capability, TWON_RANGE, nullptr};
    if (!CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap)) return false;
    // The answer comes in the container the source chose; it is ours to free.
    GlobalMem container(cap.hContainer);
    std::optional<int> whole = CurrentWholeValue(container.get(), cap.ConType);
    if (whole) out = *whole;
    return whole.has_value();
  };
  return query(ICAP_XRESOLUTION, x) && query(ICAP_YRESOLUTION, y);
}

void TTwain::TransferNative() {
  TW_PENDINGXFERS& pending = job_->pending;
  pending.Count = job_->pages;
  bool any = false;
  while (job_->pages != 0) {
    job_->abort = 0;
    if (!NativeTransferOne()) {
      job_->pages = 0;
      break;
    }
    any = true;
    CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    job_->state = pending.Count != 0 ? kTransferReady : kSourceEnabled;
    --job_->pages;
    ++job_->counter;
    if (pending.Count == 0) break;
  }
  // With its dialog shown the source stays enabled for another scan.
  if (pending.Count == 0 && job_->showUI == 0) job_->pages = 0;
  if (job_->pages == 0) EndTransfers();
  // Nothing was asked for and no dialog can end the scan: without this the
  // loop would wait for ever.
  if (!any && job_->abort == 0 && job_->userInterface.ShowUI == 0) DisableSource();
}

bool TTwain::NativeTransferOne() {
  int x = kFallbackDpi, y = kFallbackDpi;
  if (!GetResolution(x, y)) x = y = kFallbackDpi;
  HGLOBAL handle = nullptr;
  CallSource(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
  switch (job_->returnCode) {
    case TWRC_CANCEL:
      job_->state = kTransferring;
      KeepImage(nullptr);
      job_->abort = 1;
      return false;
    case TWRC_XFERDONE:
      job_->state = kTransferring;
      KeepImage(nullptr);
      if (handle == nullptr) {
        job_->abort = 1;
        return false;
      }
      KeepImage(handle);
      imageArrived_ = true;
      NormalizeMonoDib(handle);
      SendMessageA(job_->window, WM_TWAIN_IMAGE, reinterpret_cast<WPARAM>(handle),
                   reinterpret_cast<LPARAM>(job_));
      // Without a callback the image stays as it came; the caller converts it.
      if (dibCallback != nullptr || ddbCallback != nullptr) Deliver(x, y);
      return true;
    default:
      job_->conditionCode = static_cast<std::uint16_t>(GetConditionCode());
      // After a failed transfer the source still holds its pending
      // transfers: they are dropped before it is disabled.
      CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &job_->pending);
      job_->state = kSourceEnabled;
      DisableSource();
      job_->abort = 1;
      return false;
  }
}

void TTwain::Deliver(int xResolution, int yResolution) {
  int bits = 0;
  if (LockedDib view(job_->image); view) {
    bits = view->bits();
  } else {
    // A block that is no DIB is not delivered: the scan says so, and the
    // block stays with the host's window that had it.
    if (conversionFailure == kOk) conversionFailure = report(KOVA_E_DIB_INVALID, showErrors);
    KeepImage(nullptr);
    return;
  }
  GlobalMem dib(std::exchange(job_->image, nullptr));
  PALETTEENTRY entries[256] = {};
  short count = GetPaletteColors(inputPalette, entries);
  Status converted = kOk;
  if (requestedBits == -1) requestedBits = static_cast<short>(bits);
  if (bits != requestedBits) {
    // A failed conversion leaves the image as it came, and it is delivered so.
    Progress none{userValue, nullptr};
    converted = MatchDibDepth(dib, static_cast<short>(bits), requestedBits, dither,
                              {entries, static_cast<std::size_t>(count)}, showErrors, none);
  }
  if (LockedDib view(dib.get()); view) {
    view->header().biXPelsPerMeter = static_cast<LONG>(xResolution * kMetresPerInch);
    view->header().biYPelsPerMeter = static_cast<LONG>(yResolution * kMetresPerInch);
  }
  if (progress != nullptr && converted == kOk) progress(100, userValue);

  if (dibCallback != nullptr) {
    if (dib && GlobalSize(dib.get()) > 0) dibCallback(dib.release(), userValue);
    return;
  }
  // The pair goes to the callback also when no bitmap could be made: the
  // host then finds a null bitmap, and the palette made is still its own.
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  {
    GlobalLockGuard lock(dib.get());
    CreateDdbFromDib(lock.get(), &bitmap, &palette);
  }
  ddbCallback(&bitmap, &palette, userValue);
}

bool TTwain::EndTransfers() {
  if (job_->state == kTransferring) {
    CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &job_->pending);
    job_->state = job_->pending.Count != 0 ? kTransferReady : kSourceEnabled;
  }
  if (job_->state == kTransferReady) {
    CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &job_->pending);
    job_->state = kSourceEnabled;
  }
  return job_->state < kTransferReady;
}

void NormalizeMonoDib(HGLOBAL dib) {
  LockedDib d(dib);
  if (!d || d->bits() != 1 || d->compressed() || d->colorCount() < 2) return;
  auto colors = d->colors();
  const RGBQUAD& one = colors[1];
  if (one.rgbRed != 0 || one.rgbGreen != 0 || one.rgbBlue != 0) return;
  // Entry 1 is black: flip the pixels so that every 1-bit image the caller
  // receives reads 0 as black and 1 as white.
  std::uint8_t* p = d->pixels();
  std::size_t bytes = d->stride() * static_cast<std::size_t>(d->height());
  for (std::size_t i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(~p[i]);
  colors[0] = {0, 0, 0, 0};
  colors[1] = {255, 255, 255, 0};
}

ProxyWindow::ProxyWindow(TTwain& scan) {
  if (IsWindow(scan.window)) return;
  scan.proxyWindow = true;
  proxy_ = scan.CreateProxyWindow();
  scan.window = proxy_;
  if (scan.job() != nullptr) scan.job()->window = proxy_;
}

ProxyWindow::~ProxyWindow() {
  if (proxy_ != nullptr) DestroyWindow(proxy_);
}

}  // namespace kova::twain
