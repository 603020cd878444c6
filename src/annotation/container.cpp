// Reading and writing annotation containers and splitting page texts.
#include "annotation/container.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <new>

namespace kova::anno {

namespace {

// The range from tab to carriage return takes in line feed, vertical tab and form feed, and does
// not depend on the locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads up to `count` decimal numbers from the start of `line`, as the C
// library's "%ld" would (leading white space, line ends included; optional
// sign). Returns how many were read.
int ScanNumbers(std::string_view line, long* out, int count) {
  std::size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    // std::from_chars accepts a minus sign but neither a plus sign nor leading blanks, so both are
    // skipped by hand. A number too large for long fails like a missing one and ends the scan.
    if (pos < line.size() && line[pos] == '+') ++pos;
    const char* begin = line.data() + pos;
    const char* end = line.data() + line.size();
    auto [next, ec] = std::from_chars(begin, end, out[i]);
    if (ec != std::errc()) return i;
    pos = static_cast<std::size_t>(next - line.data());
  }
  return count;
}

// Where a number occurs twice the last page wins, unlike in ReplacePage and RemovePage, which take
// the first.
std::vector<Page>::iterator FindLast(std::vector<Page>& pages, long number) {
  auto found = pages.end();
  for (auto it = pages.begin(); it != pages.end(); ++it)
    if (it->number == number) found = it;
  return found;
}

}  // namespace

std::optional<std::vector<Page>> ReadDirectory(std::string_view container, std::size_t* unheld) {
  std::size_t headerEnd = container.find('\n');
  if (headerEnd == std::string_view::npos) return std::nullopt;
  long header[2];
  if (ScanNumbers(container.substr(0, headerEnd), header, 2) != 2) return std::nullopt;
  if (header[1] < 0) return std::nullopt;
  const std::size_t directorySize = static_cast<std::size_t>(header[1]);

  std::vector<Page> pages;
  std::size_t pos = headerEnd + 1;
  std::size_t consumed = 0;
  while (pos < container.size() && pages.size() < kMaxPages) {
    std::size_t lineEnd = container.find('\n', pos);
    // The line end counts towards the length, as it does in the directory size of the header; a
    // last line without one runs to the end of the text.
    std::size_t lineLength =
        (lineEnd == std::string_view::npos ? container.size() : lineEnd + 1) - pos;
    consumed += lineLength;
    // Marks where the directory stops and the page texts begin: with a size of 50, two lines of 25
    // are read and a third would make 75.
    if (consumed > directorySize) break;
    long field[3];
    if (ScanNumbers(container.substr(pos, lineLength), field, 3) != 3) break;
    const long number = field[0], offset = field[1], length = field[2];
    // The offset is checked first so that the subtraction cannot wrap. In a text of 100 bytes,
    // offset 90 with length 10 passes and length 11 is refused.
    if (!FitsDirectory(number) || offset < 0 || length < 0 ||
        static_cast<std::size_t>(offset) > container.size() ||
        static_cast<std::size_t>(length) > container.size() - static_cast<std::size_t>(offset))
      return std::nullopt;
    try {
      pages.push_back({number, std::string(container.substr(static_cast<std::size_t>(offset),
                                                            static_cast<std::size_t>(length)))});
    } catch (const std::bad_alloc&) {
      // The page's copy with its terminator and four more bytes of room.
      if (unheld != nullptr) *unheld = static_cast<std::size_t>(length) + 5;
      return std::nullopt;
    }
    pos += lineLength;
  }
  return pages;
}

std::string WriteContainer(const std::vector<Page>& pages) {
  if (pages.empty()) return {};
  // Texts start right after the fixed-width header and directory. Two pages of 5 and 7 bytes start
  // at 22 + 2 * 25 = 72 and 77, and the total is 84.
  std::size_t offset = kHeaderLength + kDirectoryLine * pages.size();
  std::size_t total = offset;
  for (const Page& p : pages) total += p.text.size();
  std::string out;
  out.reserve(total);
  char line[64];
  std::snprintf(line, sizeof line, "%10ld %10ld\n", static_cast<long>(total),
                static_cast<long>(kDirectoryLine * pages.size()));
  out += line;
  for (const Page& p : pages) {
    // The format widths are minimums: a page number above 99 would lengthen the line and shift the
    // texts away from their offsets, so callers keep to FitsDirectory.
    std::snprintf(line, sizeof line, "%2ld %10ld %10ld\n", p.number, static_cast<long>(offset),
                  static_cast<long>(p.text.size()));
    out += line;
    offset += p.text.size();
  }
  // Must run in the same order as the directory loop, which handed out the offsets.
  for (const Page& p : pages) out += p.text;
  return out;
}

// Acts on the first page with this number. Removing one leaves the other numbers as they are, so a
// gap can remain.
void ReplacePage(std::vector<Page>& pages, long page, const std::optional<std::string>& text) {
  auto slot =
      std::find_if(pages.begin(), pages.end(), [&](const Page& p) { return p.number == page; });
  if (text) {
    if (slot == pages.end())
      pages.push_back({page, *text});
    else
      slot->text = *text;
  } else if (slot != pages.end()) {
    *slot = std::move(pages.back());
    pages.pop_back();
  }
}

bool RemovePage(std::vector<Page>& pages, long page) {
  auto slot =
      std::find_if(pages.begin(), pages.end(), [&](const Page& p) { return p.number == page; });
  if (slot == pages.end()) return false;
  // The test avoids moving the last page onto itself. List order is not kept: removing 2 from 1,
  // 2, 3, 4 leaves 1, 4, 3, which are then renumbered 1, 3, 2.
  if (slot != pages.end() - 1) *slot = std::move(pages.back());
  pages.pop_back();
  for (Page& p : pages)
    if (p.number > page) --p.number;
  return true;
}

bool OpenPageNumber(std::vector<Page>& pages, long page) {
  // Tests the whole list before changing a number, so a refusal leaves it untouched. A page 99 at
  // or above the opened number refuses, since 100 does not fit.
  for (const Page& p : pages)
    if (p.number >= page && !FitsDirectory(p.number + 1)) return false;
  for (Page& p : pages)
    if (p.number >= page) ++p.number;
  return true;
}

void ExchangePages(std::vector<Page>& pages, long a, long b) {
  // Both pages are looked up before either number changes; otherwise the page just renumbered to b
  // could be found again as b and changed back.
  auto pa = FindLast(pages, a);
  auto pb = FindLast(pages, b);
  if (pa != pages.end()) pa->number = b;
  if (pb != pages.end()) pb->number = a;
}

bool CopyPage(const std::vector<Page>& source, long fromPage, std::vector<Page>& destination,
              long toPage) {
  if (!FitsDirectory(toPage)) return false;
  const Page* copied = nullptr;
  for (const Page& p : source)
    if (p.number == fromPage) copied = &p;
  if (copied == nullptr || destination.size() >= kMaxPages) return false;
  // The text is copied before the destination changes, so source and destination may be the same
  // list: push_back can move the pages that `copied` points into.
  Page page{toPage, copied->text};
  if (!OpenPageNumber(destination, toPage)) return false;
  destination.push_back(std::move(page));
  return true;
}

std::vector<Record> SplitRecords(std::string_view page) {
  std::vector<Record> records;
  std::size_t pos = 0;
  while (pos < page.size()) {
    std::size_t open = page.find('[', pos);
    if (open == std::string_view::npos) break;
    long length = 0;
    // Just the text before the bracket is scanned for the length, so digits in the body cannot be
    // taken for it.
    if (ScanNumbers(page.substr(pos, open - pos), &length, 1) != 1 || length < 1) break;
    std::size_t close = page.find(']', open + 1);
    if (close == std::string_view::npos) break;
    std::size_t lineEnd = page.find('\n', close + 1);
    if (lineEnd == std::string_view::npos) break;
    std::string_view tag = page.substr(open + 1, close - open - 1);
    std::string_view body = page.substr(close + 1, lineEnd - close - 1);
    // The stated length merely caps the body; the next record is found by the line end. In "8 [A]
    // 1 2" the 8 counts "[A] 1 2" and its line end, and the body " 1 2" stays well below the cap.
    if (body.size() > static_cast<std::size_t>(length) + 1)
      body = body.substr(0, static_cast<std::size_t>(length) + 1);
    if (!tag.empty() && tag.size() <= kMaxTagLength)
      records.push_back({std::string(tag), std::string(body)});
    pos = lineEnd + 1;
  }
  return records;
}

// Empty lines, from objects that save nothing, are left out. A line must not contain a line feed
// itself, because SplitRecords would end the record there.
std::string JoinRecords(const std::vector<std::string>& lines) {
  std::string out;
  char length[24];
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    std::snprintf(length, sizeof length, "%ld ", static_cast<long>(line.size() + 1));
    out += length;
    out += line;
    out += '\n';
  }
  return out;
}

std::string FromDiskText(std::string_view disk) {
  std::string out;
  out.reserve(disk.size());
  for (std::size_t i = 0; i < disk.size(); ++i) {
    char c = disk[i];
    if (c == '\x1A') break;
    // Drops a carriage return just when a line feed follows; a lone one is kept as text.
    if (c == '\r' && i + 1 < disk.size() && disk[i + 1] == '\n') continue;
    out += c;
  }
  return out;
}

std::string ToDiskText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // A CR LF already in memory becomes CR CR LF on disk, and FromDiskText turns that back into CR
    // LF.
    if (c == '\n') out += '\r';
    // A text in memory may hold 0x1A; on disk it would end the file.
    out += c == '\x1A' ? ' ' : c;
  }
  return out;
}

}  // namespace kova::anno
