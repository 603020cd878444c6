// Saving and loading sets as container pages and the page operations, each
// one body over a container text, used by the file and memory exports.
#pragma once

#include <optional>
#include <string>

#include "annotation/container.h"
#include "annotation/set.h"

namespace kova::anno {

constexpr int kRefused = -1;

// The pages of a container text, as `ReadDirectory` reads them; a page that
// cannot be held in memory is reported in a message box ("ReadHead").
std::optional<std::vector<Page>> ReadPages(std::string_view container);

// The container with the set as `page`; nullopt when `old` is no container.
std::optional<std::string> ReplaceSetPage(Set& s, long page, const std::string& old);

enum class PageOp { Remove, Insert, Exchange };
// The rewritten container; nullopt when `text` is no container or the result
// would not fit the directory. `inPlace` (the memory forms, which rewrite the
// caller's buffer) also refuses a result longer than the room the caller was
// promised: the old text for the page operations; for the copy, the old
// destination plus the copied page and its directory line (and a header,
// when the destination held none). A canonical container always fits; only
// a hand-made one whose directory is laid out otherwise can grow more.
std::optional<std::string> ApplyPageOp(PageOp op, long a, long b, const std::string& text,
                                       bool inPlace);
std::optional<std::string> CopyPageBetween(long fromPage, const std::string& source, long toPage,
                                           const std::string& destination, bool inPlace);

// File forms: -1 or 0 refusals as the exports document them.
int SaveSetToFile(Set& s, long page, const char* path);
int LoadSetFromFile(Set& s, long page, const char* path);
int PageOpOnFile(PageOp op, long a, long b, const char* path);
int CopyPageFiles(long fromPage, const char* source, long toPage, const char* destination);

}  // namespace kova::anno
