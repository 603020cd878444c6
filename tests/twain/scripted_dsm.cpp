// A scripted TWAIN source manager with one source, for tests only. It is
// built as TWAIN_32.DLL and put in the Windows directory of the test prefix.
// It follows the TWAIN states and refuses a triplet sent in the wrong one,
// feeds the pages of its script, and writes every triplet it receives to the
// log that the test reads.
//
// Script (the file named by KOVA_DSM_SCRIPT), one directive a line:
//   pages D1 D2 ...         one page per depth (1, 4, 8 or 24)
//   size W H                page size, 6 x 4 by default
//   xfer N ok|cancel|fail|null|truncated|undrawable   how page N (1-based)
//                           transfers (undrawable: no bitmap can be made of it)
//   mono-inverted           1-bit pages come with the table white, black
//   event xferready|closereq|none          what enabling posts (xferready)
//   foreign                 post WM_APP+5 to the parent before the event
//   quit CODE               post a quit request before the event
//   refuse MSG              refuse every triplet with this message number
//   sources N               N installed sources, the second the default
//   loadfail                the DLL refuses to load
//   cap ID onevalue TYPE V | range TYPE MIN MAX STEP DEF CUR |
//       enum TYPE CUR DEF V... | array TYPE V... | claim N (NumItems says N) |
//       frames N (an array of N zero frames)
#include <windows.h>

#include <algorithm>
#include <cmath>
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

constexpr UINT kSourceEvent = WM_APP + 0x3A1;  // the source's own posted message
constexpr UINT kForeignMessage = WM_APP + 5;

struct CapAnswer {
  std::uint16_t container = 0;
  std::uint16_t type = 0;
  std::vector<std::string> values;
  long claim = -1;  // NumItems to write in place of the true count
  long frames = 0;  // an array of this many frames, all zero
};

struct Script {
  std::vector<int> pages;
  int width = 6, height = 4;
  std::map<int, std::string> transfer;
  bool monoInverted = false;
  std::string event = "xferready";
  bool foreign = false;
  int quit = -1;
  std::vector<int> refused;
  int sources = 1;
  bool loadFail = false;
  std::map<int, CapAnswer> caps;
};

Script script;
int state = 2;  // loaded
int page = 0;   // pages transferred
std::uint16_t condition = 0;
HWND parent = nullptr;

void Log(const std::string& line) { LogTo("KOVA_DSM_LOG", line); }

void ReadScript() {
  script = Script{};
  std::string path = Env("KOVA_DSM_SCRIPT");
  std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (f == nullptr) return;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, f)) {
    std::istringstream line(buffer);
    std::string word;
    line >> word;
    if (word == "pages") {
      for (int d; line >> d;) script.pages.push_back(d);
    } else if (word == "size") {
      line >> script.width >> script.height;
    } else if (word == "xfer") {
      int n;
      std::string how;
      line >> n >> how;
      script.transfer[n] = how;
    } else if (word == "mono-inverted") {
      script.monoInverted = true;
    } else if (word == "event") {
      line >> script.event;
    } else if (word == "foreign") {
      script.foreign = true;
    } else if (word == "quit") {
      line >> script.quit;
    } else if (word == "refuse") {
      std::string m;
      line >> m;
      script.refused.push_back(static_cast<int>(std::strtol(m.c_str(), nullptr, 0)));
    } else if (word == "sources") {
      line >> script.sources;
    } else if (word == "loadfail") {
      script.loadFail = true;
    } else if (word == "cap") {
      std::string id, kind;
      line >> id >> kind;
      CapAnswer& a = script.caps[static_cast<int>(std::strtol(id.c_str(), nullptr, 0))];
      if (kind == "claim") {
        line >> a.claim;
        continue;
      }
      if (kind == "frames") {
        a.container = 3;
        a.type = 8;
        line >> a.frames;
        continue;
      }
      a.container = kind == "onevalue" ? 5 : kind == "range" ? 6 : kind == "enum" ? 4 : 3;
      line >> a.type;
      for (std::string v; line >> v;) a.values.push_back(v);
    }
  }
  std::fclose(f);
}

std::string Fix32Text(const void* base, std::size_t offset) {
  return std::to_string(Get<std::int16_t>(base, offset)) + "." +
         std::to_string(Get<std::uint16_t>(base, offset + 2));
}

HGLOBAL MakePage(int index, bool truncated, bool undrawable) {
  return MakeScriptedPage(index, script.pages[static_cast<std::size_t>(index)], script.width,
                          script.height, script.monoInverted, truncated, undrawable);
}

std::uint32_t Fix32Of(const std::string& v) {
  double d = std::strtod(v.c_str(), nullptr);
  double whole = std::floor(d);  // the fraction of a FIX32 counts upwards
  auto frac = static_cast<std::uint32_t>((d - whole) * 65536.0);
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(whole)) | frac << 16;
}

std::size_t ItemSize(std::uint16_t type) {
  static const std::size_t sizes[] = {1, 2, 4, 1, 2, 4, 2, 4, 16, 34, 66, 130, 256};
  return type < 13 ? sizes[type] : 4;
}

void PutItem(std::uint8_t* p, std::uint16_t type, const std::string& v) {
  if (type >= 9 && type <= 12) {
    // The whole field is filled: a text as long as it is has no terminator.
    std::memset(p, 0, ItemSize(type));
    std::memcpy(p, v.data(), std::min(v.size(), ItemSize(type)));
  } else if (type == 7) {
    Put(p, 0, Fix32Of(v));
  } else {
    auto n = static_cast<std::uint32_t>(std::strtol(v.c_str(), nullptr, 0));
    std::memcpy(p, &n, ItemSize(type));
  }
}

// The container a capability is answered with, sized exactly.
HGLOBAL MakeContainer(const CapAnswer& a) {
  if (a.frames > 0) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 6 + 16 * std::size_t(a.frames));
    auto* p = static_cast<std::uint8_t*>(GlobalLock(block));
    Put<std::uint16_t>(p, 0, a.type);
    Put<std::uint32_t>(p, 2, std::uint32_t(a.frames));
    GlobalUnlock(block);
    return block;
  }
  std::size_t item = ItemSize(a.type);
  std::size_t n = a.values.size();
  std::size_t header = a.container == 5 ? 2 : a.container == 6 ? 22 : a.container == 4 ? 14 : 6;
  std::size_t bytes = a.container == 6 ? 22 : header + item * (a.container == 5 ? 1 : n);
  if (a.container == 5) bytes = std::max<std::size_t>(bytes, 6);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  auto* p = static_cast<std::uint8_t*>(GlobalLock(block));
  Put<std::uint16_t>(p, 0, a.type);
  if (a.container == 5) {
    PutItem(p + 2, a.type, a.values.at(0));
  } else if (a.container == 6) {
    for (std::size_t i = 0; i < 5; ++i) {
      std::uint32_t v = a.type == 7
                            ? Fix32Of(a.values.at(i))
                            : std::uint32_t(std::strtol(a.values.at(i).c_str(), nullptr, 0));
      Put(p, 2 + 4 * i, v);
    }
  } else {
    std::size_t first = a.container == 4 ? 2 : 0;  // an enumeration's two indices come first
    std::size_t count = n - first;
    Put<std::uint32_t>(p, 2, a.claim >= 0 ? std::uint32_t(a.claim) : std::uint32_t(count));
    if (a.container == 4) {
      Put<std::uint32_t>(p, 6, std::uint32_t(std::strtol(a.values.at(0).c_str(), nullptr, 0)));
      Put<std::uint32_t>(p, 10, std::uint32_t(std::strtol(a.values.at(1).c_str(), nullptr, 0)));
    }
    for (std::size_t i = 0; i < count; ++i)
      PutItem(p + header + i * item, a.type, a.values[first + i]);
  }
  GlobalUnlock(block);
  return block;
}

bool Refused(std::uint16_t msg) {
  for (int r : script.refused)
    if (r == msg) return true;
  return false;
}

std::string WindowTitle(HWND w) {
  char title[64] = {};
  if (!IsWindow(w)) return "none";
  GetWindowTextA(w, title, sizeof title);
  return title[0] ? title : "untitled";
}

void PostSourceEvent() {
  auto post = [](UINT m, WPARAM wp) {
    if (IsWindow(parent))
      PostMessageA(parent, m, wp, 0);
    else
      PostThreadMessageA(GetCurrentThreadId(), m, wp, 0);
  };
  if (script.foreign) post(kForeignMessage, 0);
  if (script.quit >= 0) PostQuitMessage(script.quit);
  if (script.event == "xferready") post(kSourceEvent, kXferReady);
  if (script.event == "closereq") post(kSourceEvent, kCloseDsReq);
}

void FillSource(void* identity, int index) {
  std::memset(identity, 0, kIdentitySize);
  Put<std::uint32_t>(identity, 0, std::uint32_t(index + 1));
  PutText(identity, kIdManufacturer, "Maker " + std::to_string(index + 1));
  PutText(identity, kIdFamily, "Family " + std::to_string(index + 1));
  PutText(identity, kIdProduct, "Scripted Scanner " + std::to_string(index + 1));
}

int nextSource = 0;

// One triplet; returns the return code and sets `detail` for the log.
std::uint16_t Handle(const void* origin, std::uint32_t dg, std::uint16_t dat, std::uint16_t msg,
                     void* data, std::string& detail) {
  auto need = [&](bool ok) {
    if (!ok) condition = kSeqError;
    return ok;
  };
  if (Refused(msg)) return kFailure;
  if (dg == 1 && dat == kDatParent && msg == kOpenDsm) {
    if (!need(state == 2)) return kFailure;
    parent = data ? *static_cast<HWND*>(data) : nullptr;
    detail = " parent=" + WindowTitle(parent) + " app=" + Text(origin, kIdProduct) +
             " lang=" + std::to_string(Get<std::uint16_t>(origin, kIdLanguage)) +
             " country=" + std::to_string(Get<std::uint16_t>(origin, kIdCountry)) +
             " info=" + Text(origin, kIdInfo) +
             " protocol=" + std::to_string(Get<std::uint16_t>(origin, kIdProtocolMajor)) + "." +
             std::to_string(Get<std::uint16_t>(origin, kIdProtocolMinor));
    if (!IsWindow(parent)) return kFailure;
    state = 3;
    return kSuccess;
  }
  if (dg == 1 && dat == kDatParent && msg == kCloseDsm) {
    detail = " app=" + Text(origin, kIdProduct);
    // Only an open manager may be closed: a close sent to one that was
    // loaded but never opened is a sequence fault like any other.
    if (!need(state == 3)) return kFailure;
    state = 2;
    return kSuccess;
  }
  if (dg == 1 && dat == kDatIdentity) {
    if (!need(state >= 3)) return kFailure;
    switch (msg) {
      case kOpenDs:
        if (!need(state == 3)) return kFailure;
        FillSource(data, script.sources > 1 ? 1 : 0);
        state = 4;
        page = 0;
        return kSuccess;
      case kCloseDs:
        if (!need(state == 4)) return kFailure;
        state = 3;
        return kSuccess;
      case kGetDefault: FillSource(data, script.sources > 1 ? 1 : 0); return kSuccess;
      case kUserSelect: return kSuccess;
      case kGetFirst: nextSource = 0; [[fallthrough]];
      case kGetNext:
        if (nextSource >= script.sources) return kEndOfList;
        FillSource(data, nextSource++);
        return kSuccess;
      default: return kFailure;
    }
  }
  if (dg == 1 && dat == kDatStatus && msg == kGet) {
    if (!need(state >= 3)) return kFailure;
    Put<std::uint16_t>(data, 0, condition);
    Put<std::uint16_t>(data, 2, 0);
    return kSuccess;
  }
  if (dg == 1 && dat == kDatCapability) {
    std::uint16_t cap = Get<std::uint16_t>(data, 0);
    detail = " cap=" + Hex(cap);
    if (msg == kSet) {
      if (!need(state == 4)) return kFailure;
      auto container = Get<HGLOBAL>(data, 4);
      auto* one = static_cast<std::uint8_t*>(GlobalLock(container));
      detail += " contype=" + std::to_string(Get<std::uint16_t>(data, 2)) +
                " type=" + std::to_string(Get<std::uint16_t>(one, 0)) +
                " item=" + Hex(Get<std::uint32_t>(one, 2));
      GlobalUnlock(container);
      return kSuccess;
    }
    if (msg == kGet) {
      if (!need(state >= 4)) return kFailure;
      auto it = script.caps.find(cap);
      if (it == script.caps.end() || it->second.container == 0) {
        condition = kBadCap;
        return kFailure;
      }
      Put<std::uint16_t>(data, 2, it->second.container);
      Put<HGLOBAL>(data, 4, MakeContainer(it->second));
      return kSuccess;
    }
    return kFailure;
  }
  if (dg == 2 && dat == kDatImageLayout && msg == kSet) {
    if (!need(state == 4)) return kFailure;
    detail = " frame=" + Fix32Text(data, 0) + "," + Fix32Text(data, 4) + "," + Fix32Text(data, 8) +
             "," + Fix32Text(data, 12) + " numbers=" + Hex(Get<std::uint32_t>(data, 16));
    return kSuccess;
  }
  if (dg == 1 && dat == kDatUserInterface) {
    if (msg == kEnableDs) {
      if (!need(state == 4)) return kFailure;
      parent = Get<HWND>(data, 4);
      detail = " showui=" + std::to_string(Get<std::uint16_t>(data, 0)) +
               " parent=" + WindowTitle(parent);
      state = 5;
      PostSourceEvent();
      return kSuccess;
    }
    if (msg == kDisableDs) {
      if (!need(state == 5)) return kFailure;
      state = 4;
      return kSuccess;
    }
    return kFailure;
  }
  if (dg == 1 && dat == kDatEvent && msg == kProcessEvent) {
    if (!need(state >= 5)) return kFailure;
    auto* m = Get<MSG*>(data, 0);
    Put<std::uint16_t>(data, 4, 0);
    if (m == nullptr || m->message != kSourceEvent) return kNotDsEvent;
    auto event = static_cast<std::uint16_t>(m->wParam);
    Put<std::uint16_t>(data, 4, event);
    detail = event == kXferReady ? " XFERREADY" : " CLOSEDSREQ";
    if (event == kXferReady) state = 6;
    return kDsEvent;
  }
  if (dg == 2 && dat == kDatImageNativeXfer && msg == kGet) {
    if (!need(state == 6)) return kFailure;
    std::string how = script.transfer.count(page + 1) ? script.transfer[page + 1] : "ok";
    detail = " page=" + std::to_string(page + 1) + " " + how;
    Put<HGLOBAL>(data, 0, nullptr);
    if (page >= static_cast<int>(script.pages.size()) || how == "fail") {
      condition = 1;
      return kFailure;
    }
    state = 7;
    if (how == "cancel") return kCancel;
    if (how != "null")
      Put<HGLOBAL>(data, 0, MakePage(page, how == "truncated", how == "undrawable"));
    return kXferDone;
  }
  if (dg == 1 && dat == kDatPendingXfers) {
    if (msg == kEndXfer) {
      if (!need(state == 6 || state == 7)) return kFailure;
      ++page;
      int left = static_cast<int>(script.pages.size()) - page;
      Put<std::uint16_t>(data, 0, std::uint16_t(left > 0 ? left : 0));
      detail = " count=" + std::to_string(left > 0 ? left : 0);
      state = left > 0 ? 6 : 5;
      return kSuccess;
    }
    if (msg == kReset) {
      if (!need(state == 6)) return kFailure;
      Put<std::uint16_t>(data, 0, 0);
      state = 5;
      return kSuccess;
    }
  }
  return kFailure;
}

}  // namespace

extern "C" std::uint16_t WINAPI DSM_Entry(void* origin, void* destination, std::uint32_t dg,
                                          std::uint16_t dat, std::uint16_t msg, void* data) {
  if (msg == kOpenDsm) ReadScript();
  bool toSource = destination != nullptr;
  std::string detail;
  int before = state;
  std::uint16_t rc = Handle(origin, dg, dat, msg, data, detail);
  // Events that were not the source's are many and tell nothing.
  if (dat == kDatEvent && rc == kNotDsEvent) return rc;
  std::string line = TripletName(dg, dat, msg) + (toSource ? "" : " (manager)") + detail + " -> " +
                     std::to_string(rc);
  if (rc == kFailure && condition == kSeqError) {
    line += " refused in state " + std::to_string(before);
    condition = 0;
  }
  Log(line);
  return rc;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    ReadScript();
    if (script.loadFail) return FALSE;
    state = 2;
  }
  return TRUE;
}
