// Packing: every counted page is read and written anew into a copy beside
// the file, which takes the original's place only once it is complete. A
// page that cannot be copied fails the pack and the original stays.
#include <string>
#include <string_view>
#include <vector>

#include "core/dib.h"
#include "core/replace_file.h"
#include "tiff/cores.h"
#include "tiff/ifd.h"
#include "tiff/reader.h"
#include "tiff/tiff_io.h"

namespace kova::tiff {

namespace {

// The counted pages' IFDs and the number of deleted ones, by one walk.
struct PackPlan {
  std::vector<std::uint32_t> pages;
  int deleted = 0;
};
std::optional<PackPlan> planPack(TTIF& object, const char* name) {
  if (!TargetExists(object, name)) return std::nullopt;
  auto f = TiffFile::TiffFileOpen(object, name, TiffFile::kRead);
  if (!f) return std::nullopt;
  auto header = ReadHeader(*f);
  if (!header) return std::nullopt;
  PackPlan plan;
  IfdWalk walk(*f, *header);
  IfdPlace place;
  while (walk.next(place))
    if (place.deleted)
      ++plan.deleted;
    else
      plan.pages.push_back(place.offset);
  if (walk.broken()) return std::nullopt;
  return plan;
}

// Copies the pages of `plan` from `from` (its file or block) to `to`,
// calling the pack callback after each of the three steps of a page. The
// source stays open throughout, each page is found where the walk saw it,
// and each append starts where the one before ended the chain.
Status copyPages(TTIF& from, const char* fromName, TTIF& to, const char* toName,
                 const PackPlan& plan, KOVA_PROGRESS progress, int userData) {
  std::size_t steps = plan.pages.size() * 3, step = 0;
  auto stepDone = [&] {
    ++step;
    return progress == nullptr || progress(static_cast<int>(step * 100 / steps), userData) != 0;
  };
  from.packMode = to.packMode = true;
  from.progress = to.progress = nullptr;
  auto image = ImgHandle::ImgOpen(from, fromName);
  if (!image) return kFail;
  std::uint32_t endLink = 0;
  for (std::uint32_t offset : plan.pages) {
    if (!image->ImgSelectIfd(offset) || !stepDone()) return kFail;
    const TiffIfdInfo& info = image->info();
    const std::uint32_t bitsPerPixel = info.bitsPerSample * info.samplesPerPixel;
    // Grey of 12 and 16 bits is read as 8-bit grey, the depth it is stored at.
    const int bits = bitsPerPixel == 12 || bitsPerPixel == 16 ? 8 : static_cast<int>(bitsPerPixel);
    GlobalMem dib = image->ImgGetDIB(false, bits);
    if (!dib || !stepDone()) return kFail;
    AppendUndo appended;
    if (TiffWriteDib(to, toName, static_cast<std::uint16_t>(info.compression & 0xFFFF), bits, true,
                     dib.get(), &appended, endLink) != kOk ||
        !stepDone())
      return kFail;
    endLink = appended.nextField;
  }
  return kOk;
}

}  // namespace

Status TiffPackFile(TTIF& object, const char* name, int userData, KOVA_PROGRESS progress) {
  if (!object.valid) return kFail;
  auto plan = planPack(object, name);
  if (!plan) return kFail;
  if (plan->pages.empty() || plan->deleted == 0) return kOk;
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
  Status s = copyPages(object, name, copy, temp, *plan, progress, userData);
  object.packMode = false;
  return s == kOk && replacement.commit() ? kOk : kFail;
}

Status TiffPackMemory(void** buffer, int* size, int userData, KOVA_PROGRESS progress) {
  if (buffer == nullptr || size == nullptr || *buffer == nullptr || *size < 0) return kFail;
  TTIF original;
  if (!original.TiffAttachStream(*buffer, static_cast<std::size_t>(*size))) return kFail;
  auto plan = planPack(original, nullptr);
  if (!plan) return kFail;
  if (plan->pages.empty() || plan->deleted == 0) return kOk;
  TTIF packed;
  if (!packed.TiffAttachStream(nullptr, 0)) return kFail;
  if (copyPages(original, nullptr, packed, nullptr, *plan, progress, userData) != kOk) return kFail;
  // The caller's block goes only now that the packed one is complete.
  GlobalMem(original.memory().handle).reset();
  *size = static_cast<int>(packed.memory().dataSize);
  *buffer = packed.handOver();
  return kOk;
}

}  // namespace kova::tiff
