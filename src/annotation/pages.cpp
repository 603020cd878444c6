// Container pages of sets in files and in memory, and the page operations.
#include "annotation/pages.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "annotation/container.h"
#include "annotation/manager.h"
#include "annotation/textfile.h"

namespace kova::anno {

namespace {

// The text of a container file; nullopt when the file cannot be read or
// its text cannot be held in memory.
std::optional<std::string> ReadContainerFile(const char* path) {
  try {
    std::string disk;
    if (!ReadWholeFile(path, disk)) return std::nullopt;
    return FromDiskText(disk);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// Writes a container (or deletes the file for an empty one); the characters
// written, 0 for an emptied container whose file is gone, -1 when writing
// or deleting failed.
int WriteContainerFile(const char* path, const std::string& text) {
  if (text.empty()) return DeleteFileA(path) || !FileIsPresent(path) ? 0 : kRefused;
  if (!WriteFileReplacing(path, ToDiskText(text))) return kRefused;
  return static_cast<int>(text.size());
}

}  // namespace

std::optional<std::vector<Page>> ReadPages(std::string_view container) {
  std::size_t unheld = 0;
  auto pages = ReadDirectory(container, &unheld);
  if (unheld != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "Can't allocate %ld bytes!", static_cast<long>(unheld));
    MessageBoxA(nullptr, text, "ReadHead", MB_OK);
  }
  return pages;
}

std::optional<std::string> ReplaceSetPage(Set& s, long page, const std::string& old) {
  std::vector<Page> pages;
  if (!old.empty()) {
    auto read = ReadPages(old);
    if (!read) return std::nullopt;
    pages = std::move(*read);
  }
  std::optional<std::string> text;
  if (!s.entries.empty()) text = SerializeObjects(s);
  ReplacePage(pages, page, text);
  return WriteContainer(pages);
}

std::optional<std::string> ApplyPageOp(PageOp op, long a, long b, const std::string& text,
                                       bool inPlace) {
  auto pages = ReadPages(text);
  if (!pages) return std::nullopt;
  switch (op) {
    case PageOp::Remove: RemovePage(*pages, a); break;
    case PageOp::Insert:
      if (!OpenPageNumber(*pages, a)) return std::nullopt;
      break;
    case PageOp::Exchange:
      if (!FitsDirectory(a) || !FitsDirectory(b)) return std::nullopt;
      ExchangePages(*pages, a, b);
      break;
  }
  std::string out = WriteContainer(*pages);
  if (inPlace && out.size() > text.size()) return std::nullopt;
  return out;
}

std::optional<std::string> CopyPageBetween(long fromPage, const std::string& source, long toPage,
                                           const std::string& destination, bool inPlace) {
  auto from = ReadPages(source);
  if (!from || from->empty()) return std::nullopt;
  std::vector<Page> to;
  if (!destination.empty()) {
    auto read = ReadPages(destination);
    if (!read) return std::nullopt;
    to = std::move(*read);
  }
  const bool hadPages = !to.empty();
  if (!CopyPage(*from, fromPage, to, toPage)) return std::nullopt;
  std::string out = WriteContainer(to);
  const std::size_t room =
      destination.size() + to.back().text.size() + kDirectoryLine + (hadPages ? 0 : kHeaderLength);
  if (inPlace && out.size() > room) return std::nullopt;
  return out;
}

int SaveSetToFile(Set& s, long page, const char* path) {
  if (path == nullptr || !FitsDirectory(page)) return kRefused;
  try {
    std::string old;
    if (FileIsPresent(path)) {
      auto read = ReadContainerFile(path);
      if (!read) return kRefused;
      old = std::move(*read);
    }
    auto text = ReplaceSetPage(s, page, old);
    // A file that is no container is never overwritten.
    if (!text) return kRefused;
    return WriteContainerFile(path, *text);
  } catch (const std::bad_alloc&) {
    // The new container could not be made: the file stays as it was.
    return kRefused;
  }
}

int LoadSetFromFile(Set& s, long page, const char* path) {
  ClearAllObjects(s);
  if (path == nullptr) return 0;
  std::string disk;
  if (!ReadWholeFile(path, disk) || disk.size() < kShortestContainer) return 0;
  return LoadPage(s, page, FromDiskText(disk));
}

int PageOpOnFile(PageOp op, long a, long b, const char* path) {
  if (path == nullptr) return 0;
  std::string disk;
  if (!ReadWholeFile(path, disk) || disk.size() < kShortestContainer) return 0;
  auto text = ApplyPageOp(op, a, b, FromDiskText(disk), false);
  if (!text) return 0;
  if (text->empty()) {
    if (op == PageOp::Remove) DeleteFileA(path);
    return 0;
  }
  int written = WriteContainerFile(path, *text);
  return written < 0 ? 0 : written;
}

int CopyPageFiles(long fromPage, const char* source, long toPage, const char* destination) {
  if (source == nullptr || destination == nullptr || std::strcmp(source, destination) == 0)
    return 0;
  std::string from, to;
  if (!ReadWholeFile(source, from) || from.size() < kShortestContainer) return 0;
  if (!ReadWholeFile(destination, to) || to.size() < kShortestContainer) return 0;
  auto text = CopyPageBetween(fromPage, FromDiskText(from), toPage, FromDiskText(to), false);
  if (!text || text->empty()) return 0;
  int written = WriteContainerFile(destination, *text);
  return written < 0 ? 0 : written;
}

}  // namespace kova::anno
