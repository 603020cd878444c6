// Packing: every counted page is read and written anew into a copy, which
// takes the original's place only once it is complete. A page that cannot
// be copied fails the pack and the original stays.
#include <string>

#include "core/dib.h"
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

// Replaces `target` by `packed`; across drives through a copy beside the target.
bool replaceWith(const std::string& packed, const char* target) {
  if (MoveFileExA(packed.c_str(), target, MOVEFILE_REPLACE_EXISTING)) return true;
  std::string folder(target);
  std::size_t cut = folder.find_last_of("\\/");
  folder = cut == std::string::npos ? "." : folder.substr(0, cut);
  char beside[MAX_PATH];
  if (GetTempFileNameA(folder.c_str(), "tif", 0, beside) == 0) return false;
  bool ok = CopyFileA(packed.c_str(), beside, FALSE) &&
            MoveFileExA(beside, target, MOVEFILE_REPLACE_EXISTING);
  if (!ok) DeleteFileA(beside);
  return ok;
}

}  // namespace

Status TiffPackFile(TTIF& object, const char* name, int userData, KOVA_PROGRESS progress) {
  int pages = 0, deleted = 0;
  if (!object.valid || TiffCountPages(object, name, pages, deleted) != kOk) return kFail;
  if (deleted == 0) return kOk;
  char folder[MAX_PATH], temp[MAX_PATH];
  if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "tif", 0, temp) == 0)
    return kFail;
  DeleteFileA(temp);
  // The copy must fit on the temporary folder's drive.
  char root[] = "C:\\";
  root[0] = temp[0];
  DWORD sectors = 0, bytes = 0, free = 0, clusters = 0;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetDiskFreeSpaceA(root, &sectors, &bytes, &free, &clusters) ||
      !GetFileAttributesExA(name, GetFileExInfoStandard, &data))
    return kFail;
  std::uint64_t size = std::uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  if (std::uint64_t(sectors) * bytes * free < size) return kFail;

  TTIF copy;
  copy.userData = userData;
  Status s = copyPages(object, name, copy, temp, pages, progress, userData);
  object.packMode = false;
  if (s != kOk || !replaceWith(temp, name)) {
    DeleteFileA(temp);
    return kFail;
  }
  DeleteFileA(temp);
  return kOk;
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
