// What the two test scanners (the scripted source manager and the flatbed
// data source) share: the TWAIN codes they answer, from the TWAIN standard,
// reading and writing structures by their byte offsets (not through the
// library's declarations, so that a layout mistake on one side cannot hide
// on the other), their log, and the names of triplets in it.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>

namespace kova::test {

enum : std::uint16_t {
  kDatCapability = 1,
  kDatEvent = 2,
  kDatIdentity = 3,
  kDatParent = 4,
  kDatPendingXfers = 5,
  kDatStatus = 8,
  kDatUserInterface = 9,
  kDatImageLayout = 0x102,
  kDatImageNativeXfer = 0x104,
};
enum : std::uint16_t {
  kMsgNull = 0,
  kGet = 1,
  kGetDefault = 3,
  kGetFirst = 4,
  kGetNext = 5,
  kSet = 6,
  kReset = 7,
  kXferReady = 0x101,
  kCloseDsReq = 0x102,
  kOpenDsm = 0x301,
  kCloseDsm = 0x302,
  kOpenDs = 0x401,
  kCloseDs = 0x402,
  kUserSelect = 0x403,
  kDisableDs = 0x501,
  kEnableDs = 0x502,
  kProcessEvent = 0x601,
  kEndXfer = 0x701,
};
enum : std::uint16_t {
  kSuccess = 0,
  kFailure = 1,
  kCheckStatus = 2,
  kCancel = 3,
  kDsEvent = 4,
  kNotDsEvent = 5,
  kXferDone = 6,
  kEndOfList = 7,
};
enum : std::uint16_t { kBummer = 1, kBadCap = 6, kBadProtocol = 9, kSeqError = 11 };

// Byte offsets of the identity's fields.
constexpr std::size_t kIdentitySize = 156, kIdLanguage = 8, kIdCountry = 10, kIdInfo = 12,
                      kIdProtocolMajor = 46, kIdProtocolMinor = 48, kIdGroups = 50,
                      kIdManufacturer = 54, kIdFamily = 88, kIdProduct = 122, kStr32 = 34;

template <class T>
void Put(void* base, std::size_t offset, T value) {
  std::memcpy(static_cast<char*>(base) + offset, &value, sizeof value);
}
template <class T>
T Get(const void* base, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof value);
  return value;
}
inline std::string Text(const void* base, std::size_t offset) {
  const char* p = static_cast<const char*>(base) + offset;
  return std::string(p, strnlen(p, kStr32));
}
inline void PutText(void* base, std::size_t offset, const std::string& text) {
  char* p = static_cast<char*>(base) + offset;
  std::memset(p, 0, kStr32);
  std::memcpy(p, text.data(), std::min(text.size(), kStr32 - 1));
}

inline std::string Env(const char* name) {
  char value[MAX_PATH] = {};
  DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? std::string(value) : std::string();
}

// Appends `line` to the file named by the environment variable `log`.
inline void LogTo(const char* log, const std::string& line) {
  std::string path = Env(log);
  if (path.empty()) return;
  if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

inline std::string Hex(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%04x", v);
  return b;
}

// "DAT/MSG", with "IMAGE " before the image group's triplets.
inline std::string TripletName(std::uint32_t dg, std::uint16_t dat, std::uint16_t msg) {
  static const std::map<int, const char*> dats = {{kDatCapability, "CAPABILITY"},
                                                  {kDatEvent, "EVENT"},
                                                  {kDatIdentity, "IDENTITY"},
                                                  {kDatParent, "PARENT"},
                                                  {kDatPendingXfers, "PENDINGXFERS"},
                                                  {kDatStatus, "STATUS"},
                                                  {kDatUserInterface, "USERINTERFACE"},
                                                  {kDatImageLayout, "IMAGELAYOUT"},
                                                  {kDatImageNativeXfer, "IMAGENATIVEXFER"}};
  static const std::map<int, const char*> msgs = {{kGet, "GET"},
                                                  {kGetDefault, "GETDEFAULT"},
                                                  {kGetFirst, "GETFIRST"},
                                                  {kGetNext, "GETNEXT"},
                                                  {kSet, "SET"},
                                                  {kReset, "RESET"},
                                                  {kOpenDsm, "OPENDSM"},
                                                  {kCloseDsm, "CLOSEDSM"},
                                                  {kOpenDs, "OPENDS"},
                                                  {kCloseDs, "CLOSEDS"},
                                                  {kUserSelect, "USERSELECT"},
                                                  {kDisableDs, "DISABLEDS"},
                                                  {kEnableDs, "ENABLEDS"},
                                                  {kProcessEvent, "PROCESSEVENT"},
                                                  {kEndXfer, "ENDXFER"}};
  auto d = dats.find(dat);
  auto m = msgs.find(msg);
  return std::string(dg == 2 ? "IMAGE " : "") + (d != dats.end() ? d->second : Hex(dat).c_str()) +
         "/" + (m != msgs.end() ? m->second : Hex(msg).c_str());
}

// A capability container of `bytes` bytes, its item type first and then
// 32-bit values from offset 2: one for a one-value, five for a range.
inline HGLOBAL MakeContainerBlock(std::size_t bytes, std::uint16_t type,
                                  std::initializer_list<std::uint32_t> values) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  auto* p = static_cast<std::uint8_t*>(GlobalLock(block));
  if (p == nullptr) return block;
  Put<std::uint16_t>(p, 0, type);
  std::size_t at = 2;
  for (std::uint32_t v : values) {
    if (at + 4 > bytes) break;
    Put<std::uint32_t>(p, at, v);
    at += 4;
  }
  GlobalUnlock(block);
  return block;
}

}  // namespace kova::test
