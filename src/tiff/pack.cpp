// Packing: every counted page is read and written anew into a copy beside
// the file, which takes the original's place only once it is complete. A
// page that cannot be copied fails the pack and the original stays.
#include <string>
#include <string_view>

#include "core/dib.h"
#include "core/replace_file.h"
#include "tiff/cores.h"
#include "tiff/ifd.h"
#include "tiff/tiff_io.h"

namespace kova::tiff {

namespace {

// Copies the counted pages of `from` (its file or block) to `to`, calling
// the pack callback after each of the three steps of a page.
Status copyPages(TTIF& from, const char* fromName, TTIF& to, const char* toName, int pages,
                 KOVA_PROGRESS progress, int userData) {
  int steps = pages * 3, step = 0;
  auto stepDone = [&] {
    ++step;
    return progress == nullptr || progress(step * 100 / steps, userData) != 0;
  };
  from.packMode = to.packMode = true;
  for (int i = 0; i < pages; ++i) {
    PageInfo info;
    if (TiffGetInfo(from, fromName, i, info) != kOk || !stepDone()) return kFail;
    // 16-bit grey pages are read as 8-bit grey, the depth they are stored at.
    int bits = info.bitsPerPixel == 16 ? 8 : info.bitsPerPixel;
    GlobalMem dib;
    from.progress = nullptr;
    if (TiffReadDib(from, fromName, bits, false, i, dib) != kOk || !stepDone()) return kFail;
    to.progress = nullptr;
    if (TiffWriteDib(to, toName, static_cast<std::uint16_t>(info.compression), bits, true,
                     dib.get()) != kOk ||
        !stepDone())
      return kFail;
  }
  return kOk;
}

}  // namespace

Status TiffPackFile(TTIF& object, const char* name, int userData, KOVA_PROGRESS progress) {
  int pages = 0, deleted = 0;
  if (!object.valid || TiffCountPages(object, name, pages, deleted) != kOk) return kFail;
  if (deleted == 0) return kOk;
  // The copy is made beside the file, on the drive that must hold it.
  FileReplacement replacement(name);
  if (!replacement) return kFail;
  const char* temp = replacement.temporary().c_str();
  ULARGE_INTEGER free{};
  WIN32_FILE_ATTRIBUTE_DATA data{};
  std::string folder(temp, std::string_view(temp).find_last_of("\\/") + 1);
  if (!GetDiskFreeSpaceExA(folder.c_str(), &free, nullptr, nullptr) ||
      !GetFileAttributesExA(name, GetFileExInfoStandard, &data))
    return kFail;
  std::uint64_t size = std::uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  if (free.QuadPart < size) return kFail;

  TTIF copy;
  copy.userData = userData;
  Status s = copyPages(object, name, copy, temp, pages, progress, userData);
  object.packMode = false;
  return s == kOk && replacement.commit() ? kOk : kFail;
}

Status TiffPackMemory(void** buffer, int* size, int userData, KOVA_PROGRESS progress) {
  if (buffer == nullptr || size == nullptr || *buffer == nullptr || *size < 0) return kFail;
  TTIF original;
  if (!original.TiffAttachStream(*buffer, static_cast<std::size_t>(*size))) return kFail;
  int pages = 0, deleted = 0;
  if (TiffCountPages(original, nullptr, pages, deleted) != kOk) return kFail;
  if (pages == 0 || deleted == 0) return kOk;
  TTIF packed;
  if (!packed.TiffAttachStream(nullptr, 0)) return kFail;
  if (copyPages(original, nullptr, packed, nullptr, pages, progress, userData) != kOk) return kFail;
  // The caller's block goes only now that the packed one is complete.
  GlobalMem(original.memory().handle).reset();
  *size = static_cast<int>(packed.memory().dataSize);
  *buffer = packed.handOver();
  return kOk;
}

}  // namespace kova::tiff
