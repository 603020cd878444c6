// Whole-file reads and the safe replacement of a file: the new content is
// written beside it and moved over it only once fully written.
#pragma once

#include <string>

namespace kova::anno {

bool ReadWholeFile(const std::string& path, std::string& bytes);
// False (the old file kept) when the new content could not be fully written.
bool ReplaceFile(const std::string& path, const std::string& bytes);
bool FileIsPresent(const std::string& path);

}  // namespace kova::anno
