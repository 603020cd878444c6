// The annotation container: numbered pages of object records in one text, in
// a file or in caller memory. Pure text work; nothing here knows of windows
// or drawing, so every rule can be tested byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kova::anno {

constexpr std::size_t kHeaderLength = 22;   // "%10ld %10ld\n"
constexpr std::size_t kDirectoryLine = 25;  // "%2ld %10ld %10ld\n"
constexpr std::size_t kMaxPages = 1000;
constexpr long kMaxPageNumber = 99;  // two columns in a directory line
// A container shorter than this holds no page at all.
constexpr std::size_t kShortestContainer = 22;

struct Page {
  long number;
  std::string text;
};

// The pages of a container text. Reading stops quietly at a directory line
// that does not parse (a short directory reads as far as it goes); nullopt
// when the text is no container: no header, or a directory entry whose page
// number, offset or length does not fit the text, and when a page's text
// cannot be held in memory (then *unheld, when given, is the size asked for).
std::optional<std::vector<Page>> ReadDirectory(std::string_view container,
                                               std::size_t* unheld = nullptr);

// The container text of `pages`: header, directory, texts. Empty for none.
std::string WriteContainer(const std::vector<Page>& pages);

inline bool FitsDirectory(long page) { return page >= 0 && page <= kMaxPageNumber; }

// The page operations on a page list. Each returns false, leaving the list
// alone, when the result would not fit the directory.
// Replaces (or appends) `page` by `text`; an absent text removes the page,
// its slot taken by the last page.
void ReplacePage(std::vector<Page>& pages, long page, const std::optional<std::string>& text);
// Drops the first page numbered `page` (the last page takes its slot) and
// renumbers every higher page one lower; false when there is no such page.
bool RemovePage(std::vector<Page>& pages, long page);
// Every page numbered `page` or above gets its number plus one.
bool OpenPageNumber(std::vector<Page>& pages, long page);
// Swaps the numbers of the last pages numbered a and b (one alone takes the
// other's number).
void ExchangePages(std::vector<Page>& pages, long a, long b);
// Appends the last page of `source` numbered `fromPage` to `destination` as
// `toPage`, after moving the destination's pages from `toPage` up by one.
// False when the source has no such page or a number would not fit.
bool CopyPage(const std::vector<Page>& source, long fromPage, std::vector<Page>& destination,
              long toPage);

// One object record of a page text: its bracketed class tag and the text
// that follows the tag (starting with the blank after "]").
struct Record {
  std::string tag;
  std::string body;
};
constexpr std::size_t kMaxTagLength = 31;

// The records of a page text in order. Parsing ends at a record without a
// line end or with a length below 1; a record whose tag is empty or too long
// is skipped.
std::vector<Record> SplitRecords(std::string_view page);

// The page text of a list of save lines: each as "<length> <line>\n", the
// length counting the line and its line end.
std::string JoinRecords(const std::vector<std::string>& lines);

// Files in the platform's text form: on disk each line end is CR LF and a
// byte 0x1A ends the text.
std::string FromDiskText(std::string_view disk);
std::string ToDiskText(std::string_view text);

}  // namespace kova::anno
