// A TWAIN 1.x data source for tests only: an ordinary flatbed scanner that
// a real source manager loads and drives. It keeps the source's states,
// refuses a triplet sent in the wrong one, shows a dialog with Scan and
// Cancel when asked (or when it must), hands over its pages as native DIBs,
// and writes every triplet it receives, with its answer, to the log that the
// test reads.
//
// Behaviour (the file named by KOVA_DS_SCRIPT, read when the source opens),
// one directive a line:
//   pages D1 D2 ...      the sheets on the glass or in the feeder, one depth
//                        each (1, 8 or 24 bits)
//   size W H             page size in pixels, 6 x 4 by default
//   dpi X Y              the current resolution, 150 x 150 by default
//   mono-inverted        1-bit pages come with the table white, black
//   plain                the pixels are left 0 (quick for large pages)
//   enable checkstatus   MSG_ENABLEDS is answered TWRC_CHECKSTATUS and the
//                        dialog shown, whatever was asked: the source cannot
//                        scan without it, or not in the mode asked
//   caps checkstatus     every capability set is answered TWRC_CHECKSTATUS
//   xfercount N          the transfer count is answered TWRC_CHECKSTATUS and
//                        N is used in its place (more or fewer than asked)
//   xfer N cancel|fail   how page N (1-based) transfers
//   refuse MSG           refuse every triplet with this message number
//   strict               refuse to be opened while still open
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "twain/scripted_image.h"
#include "twain/test_scanner.h"

using namespace kova::test;

namespace {

enum : std::uint16_t {
  kCapXferCount = 0x0001,
  kIcapPixelType = 0x0101,
  kIcapXResolution = 0x1118,
  kIcapYResolution = 0x1119,
};
constexpr int kScanButton = IDOK, kCancelButton = IDCANCEL;

struct Behaviour {
  std::vector<int> pages;
  int width = 6, height = 4;
  int dpiX = 150, dpiY = 150;
  bool monoInverted = false;
  bool plain = false;
  bool enableCheckStatus = false;
  bool capsCheckStatus = false;
  int xferCount = 0;  // 0: as asked
  std::map<int, std::string> transfer;
  std::vector<int> refused;
  bool strict = false;
};

Behaviour behaviour;
HINSTANCE self = nullptr;
int state = 3;    // 3 closed (the manager's), 4 open, 5 enabled, 6 ready, 7 transferring
int done = 0;     // pages transferred
int wanted = -1;  // the transfer count in force, -1 all
std::uint16_t condition = 0;
HWND parent = nullptr;
HWND dialog = nullptr;
UINT notify = 0;  // the message the source posts itself to the application

void Log(const std::string& line) { LogTo("KOVA_DS_LOG", line); }

void ReadBehaviour() {
  behaviour = Behaviour{};
  std::string path = Env("KOVA_DS_SCRIPT");
  std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (f == nullptr) return;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, f)) {
    std::istringstream line(buffer);
    std::string word, what;
    line >> word;
    if (word == "pages") {
      for (int d; line >> d;) behaviour.pages.push_back(d);
    } else if (word == "size") {
      line >> behaviour.width >> behaviour.height;
    } else if (word == "dpi") {
      line >> behaviour.dpiX >> behaviour.dpiY;
    } else if (word == "mono-inverted") {
      behaviour.monoInverted = true;
    } else if (word == "plain") {
      behaviour.plain = true;
    } else if (word == "enable") {
      line >> what;
      behaviour.enableCheckStatus = what == "checkstatus";
    } else if (word == "caps") {
      line >> what;
      behaviour.capsCheckStatus = what == "checkstatus";
    } else if (word == "xfercount") {
      line >> behaviour.xferCount;
    } else if (word == "xfer") {
      int n = 0;
      line >> n >> what;
      behaviour.transfer[n] = what;
    } else if (word == "strict") {
      behaviour.strict = true;
    } else if (word == "refuse") {
      line >> what;
      behaviour.refused.push_back(static_cast<int>(std::strtol(what.c_str(), nullptr, 0)));
    }
  }
  std::fclose(f);
}

bool Refused(std::uint16_t msg) {
  for (int r : behaviour.refused)
    if (r == msg) return true;
  return false;
}

// Tells the application of an event the way a TWAIN 1.x source does: a
// message of its own, which comes back through MSG_PROCESSEVENT.
void PostEvent(std::uint16_t event) {
  if (IsWindow(parent))
    PostMessageA(parent, notify, event, 0);
  else
    PostThreadMessageA(GetCurrentThreadId(), notify, event, 0);
}

void HideDialog() {
  if (dialog != nullptr) ShowWindow(dialog, SW_HIDE);
}

INT_PTR CALLBACK DialogProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    if (LOWORD(wParam) == kScanButton) {
      // Like many flatbeds it puts its dialog away while it scans.
      Log("dialog scan");
      HideDialog();
      PostEvent(kXferReady);
    } else if (LOWORD(wParam) == kCancelButton) {
      Log("dialog cancel");
      PostEvent(kCloseDsReq);
    }
    return TRUE;
  }
  return FALSE;
}

// The source's dialog, from a template in memory: "Kova Flatbed" with the
// buttons Scan and Cancel.
// It is made once and then shown and hidden: without a window manager Wine
// waits two seconds for every window that goes away.
void ShowDialog() {
  if (dialog != nullptr) {
    SetWindowLongPtrA(dialog, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(parent));
    ShowWindow(dialog, SW_SHOWNOACTIVATE);
    Log("dialog shown");
    return;
  }
  alignas(4) std::uint8_t buffer[512] = {};
  std::uint8_t* p = buffer;
  auto words = [&](const wchar_t* text) {
    std::size_t n = (std::wcslen(text) + 1) * sizeof(wchar_t);
    std::memcpy(p, text, n);
    p += n;
  };
  auto align = [&] {
    while ((p - buffer) % 4 != 0) ++p;
  };
  auto* t = reinterpret_cast<DLGTEMPLATE*>(p);
  t->style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  t->cdit = 2;
  t->cx = 160;
  t->cy = 60;
  p += sizeof(DLGTEMPLATE);
  p += 4;  // no menu, the standard class
  words(L"Kova Flatbed");
  struct Button {
    int id;
    const wchar_t* text;
    short x;
  };
  for (Button b : {Button{kScanButton, L"Scan", 20}, Button{kCancelButton, L"Cancel", 90}}) {
    align();
    auto* item = reinterpret_cast<DLGITEMTEMPLATE*>(p);
    item->style = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;
    item->x = b.x;
    item->y = 20;
    item->cx = 50;
    item->cy = 14;
    item->id = static_cast<WORD>(b.id);
    p += sizeof(DLGITEMTEMPLATE);
    Put<std::uint16_t>(p, 0, 0xFFFF);
    Put<std::uint16_t>(p, 2, 0x0080);  // a button
    p += 4;
    words(b.text);
    p += 2;  // no creation data
  }
  dialog = CreateDialogIndirectParamA(self, reinterpret_cast<DLGTEMPLATE*>(buffer),
                                      IsWindow(parent) ? parent : nullptr, DialogProc, 0);
  // Shown without taking the activation, which Wine would hand back slowly.
  if (dialog != nullptr) ShowWindow(dialog, SW_SHOWNOACTIVATE);
  Log(dialog != nullptr ? "dialog shown" : "dialog failed");
}

void FillIdentity(void* identity) {
  std::uint32_t id = Get<std::uint32_t>(identity, 0);  // the manager's number stays
  std::memset(identity, 0, kIdentitySize);
  Put<std::uint32_t>(identity, 0, id);
  Put<std::uint16_t>(identity, 4, 1);   // version 1.0
  Put<std::uint16_t>(identity, 8, 13);  // English, in the USA
  Put<std::uint16_t>(identity, 10, 1);
  Put<std::uint16_t>(identity, kIdProtocolMajor, 1);
  Put<std::uint16_t>(identity, kIdProtocolMinor, 9);
  Put<std::uint32_t>(identity, kIdGroups, 3);
  PutText(identity, kIdManufacturer, "Kova Test Works");
  PutText(identity, kIdFamily, "Flatbed");
  PutText(identity, kIdProduct, "Kova Flatbed");
}

int Sheets() { return static_cast<int>(behaviour.pages.size()); }

// Transfers still to come: what the count allows and the sheets hold.
int Pending() {
  int left = Sheets() - done;
  if (wanted >= 0 && wanted - done < left) left = wanted - done;
  return left > 0 ? left : 0;
}

HGLOBAL Range(std::uint16_t type, std::uint32_t current) {
  return MakeContainerBlock(22, type, {50, 1200, 1, current, current});
}

HGLOBAL OneValue(std::uint16_t type, std::uint32_t item) {
  return MakeContainerBlock(6, type, {item});
}

std::uint16_t Capability(std::uint16_t msg, void* data, std::string& detail) {
  auto cap = Get<std::uint16_t>(data, 0);
  detail = " cap=" + Hex(cap);
  if (msg == kSet) {
    if (state != 4) return condition = kSeqError, kFailure;
    auto container = Get<HGLOBAL>(data, 4);
    auto* one = static_cast<const std::uint8_t*>(GlobalLock(container));
    if (one == nullptr) return condition = kBummer, kFailure;
    auto item = Get<std::uint32_t>(one, 2);
    GlobalUnlock(container);
    detail += " item=" + Hex(item);
    if (cap == kCapXferCount) {
      wanted = static_cast<std::int16_t>(item & 0xFFFF);
      if (behaviour.xferCount != 0) {
        wanted = behaviour.xferCount;
        return kCheckStatus;
      }
    }
    return behaviour.capsCheckStatus ? kCheckStatus : kSuccess;
  }
  if (msg != kGet) return condition = kBadProtocol, kFailure;
  if (state < 4) return condition = kSeqError, kFailure;
  HGLOBAL answer = nullptr;
  std::uint16_t container = 6;
  auto fix = [](int whole) { return static_cast<std::uint32_t>(whole & 0xFFFF); };
  if (cap == kIcapXResolution) answer = Range(7, fix(behaviour.dpiX));
  if (cap == kIcapYResolution) answer = Range(7, fix(behaviour.dpiY));
  if (cap == kCapXferCount) {
    answer = OneValue(1, static_cast<std::uint16_t>(wanted));
    container = 5;
  }
  if (cap == kIcapPixelType) {
    int first = Sheets() > 0 ? behaviour.pages[0] : 24;
    answer = OneValue(4, first == 1 ? 0 : first == 8 ? 1 : 2);
    container = 5;
  }
  if (answer == nullptr) return condition = kBadCap, kFailure;
  Put<std::uint16_t>(data, 2, container);
  Put<HGLOBAL>(data, 4, answer);
  return kSuccess;
}

std::uint16_t Handle(std::uint32_t dg, std::uint16_t dat, std::uint16_t msg, void* data,
                     std::string& detail) {
  if (Refused(msg)) return condition = kBummer, kFailure;
  if (dg == 1 && dat == kDatIdentity) {
    if (msg == kGet) {
      FillIdentity(data);
      return kSuccess;
    }
    if (msg == kOpenDs) {
      // Wine's manager keeps a source loaded once it was opened; a scan
      // that ended without closing it leaves it open, and the next one
      // starts it afresh, as a lenient source does. A strict one refuses
      // to be opened twice.
      ReadBehaviour();
      if (state != 3 && behaviour.strict) return condition = kSeqError, kFailure;
      if (state != 3) Log("opened again after a scan that did not close it");
      HideDialog();
      FillIdentity(data);
      state = 4;
      done = 0;
      wanted = -1;
      return kSuccess;
    }
    if (msg == kCloseDs) {
      if (state != 4) return condition = kSeqError, kFailure;
      HideDialog();
      state = 3;
      return kSuccess;
    }
  }
  if (dg == 1 && dat == kDatStatus && msg == kGet) {
    Put<std::uint16_t>(data, 0, condition);
    Put<std::uint16_t>(data, 2, 0);
    condition = 0;
    return kSuccess;
  }
  if (dg == 1 && dat == kDatCapability) return Capability(msg, data, detail);
  if (dg == 2 && dat == kDatImageLayout && msg == kSet) {
    if (state != 4) return condition = kSeqError, kFailure;
    detail = " right=" + std::to_string(Get<std::int16_t>(data, 8)) +
             " bottom=" + std::to_string(Get<std::int16_t>(data, 12));
    return behaviour.capsCheckStatus ? kCheckStatus : kSuccess;
  }
  if (dg == 1 && dat == kDatUserInterface && msg == kEnableDs) {
    if (state != 4) return condition = kSeqError, kFailure;
    auto showUI = Get<std::uint16_t>(data, 0);
    parent = Get<HWND>(data, 4);
    detail = " showui=" + std::to_string(showUI);
    state = 5;
    if (showUI != 0 || behaviour.enableCheckStatus) {
      ShowDialog();
      return behaviour.enableCheckStatus ? kCheckStatus : kSuccess;
    }
    PostEvent(kXferReady);  // without a dialog the scan starts at once
    return kSuccess;
  }
  if (dg == 1 && dat == kDatUserInterface && msg == kDisableDs) {
    if (state != 5) return condition = kSeqError, kFailure;
    HideDialog();
    state = 4;
    return kSuccess;
  }
  if (dg == 1 && dat == kDatEvent && msg == kProcessEvent) {
    if (state < 5) return condition = kSeqError, kFailure;
    auto* m = Get<MSG*>(data, 0);
    Put<std::uint16_t>(data, 4, kMsgNull);
    if (m != nullptr && m->message == notify && notify != 0) {
      auto event = static_cast<std::uint16_t>(m->wParam);
      Put<std::uint16_t>(data, 4, event);
      detail = event == kXferReady ? " XFERREADY" : " CLOSEDSREQ";
      if (event == kXferReady) state = 6;
      return kDsEvent;
    }
    if (m != nullptr && dialog != nullptr && IsWindowVisible(dialog) && IsDialogMessageA(dialog, m))
      return kDsEvent;
    return kNotDsEvent;
  }
  if (dg == 2 && dat == kDatImageNativeXfer && msg == kGet) {
    if (state != 6) return condition = kSeqError, kFailure;
    int page = done + 1;
    std::string how = behaviour.transfer.count(page) ? behaviour.transfer[page] : "ok";
    detail = " page=" + std::to_string(page) + " " + how;
    Put<HGLOBAL>(data, 0, nullptr);
    if (done >= Sheets() || how == "fail") return condition = kBummer, kFailure;
    state = 7;
    if (how == "cancel") return kCancel;
    Put<HGLOBAL>(
        data, 0,
        MakeScriptedPage(done, behaviour.pages[static_cast<std::size_t>(done)], behaviour.width,
                         behaviour.height, behaviour.monoInverted, false, false, behaviour.plain));
    return kXferDone;
  }
  if (dg == 1 && dat == kDatPendingXfers && msg == kEndXfer) {
    if (state != 6 && state != 7) return condition = kSeqError, kFailure;
    ++done;
    int left = Pending();
    Put<std::uint16_t>(data, 0, static_cast<std::uint16_t>(left));
    detail = " count=" + std::to_string(left);
    state = left > 0 ? 6 : 5;
    return kSuccess;
  }
  if (dg == 1 && dat == kDatPendingXfers && msg == kReset) {
    if (state != 6) return condition = kSeqError, kFailure;
    Put<std::uint16_t>(data, 0, 0);
    state = 5;
    return kSuccess;
  }
  return condition = kBadProtocol, kFailure;
}

}  // namespace

extern "C" std::uint16_t WINAPI DS_Entry(void*, std::uint32_t dg, std::uint16_t dat,
                                         std::uint16_t msg, void* data) {
  std::string detail;
  int before = state;
  std::uint16_t rc = data == nullptr && !(dat == kDatStatus)
                         ? (condition = kBadProtocol, std::uint16_t(kFailure))
                         : Handle(dg, dat, msg, data, detail);
  // Events that were not the source's are many and tell nothing.
  if (dat == kDatEvent && (rc == kNotDsEvent || detail.empty())) return rc;
  // The manager asks every source for its identity when it lists them.
  if (dat == kDatIdentity && msg == kGet) return rc;
  std::string line = TripletName(dg, dat, msg) + detail + " -> " + std::to_string(rc);
  if (rc == kFailure && condition == kSeqError)
    line += " refused in state " + std::to_string(before);
  Log(line);
  return rc;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    self = instance;
    notify = RegisterWindowMessageA("KovaFlatbedEvent");
    state = 3;
  }
  if (reason == DLL_PROCESS_DETACH) Log("unloaded");
  return TRUE;
}
