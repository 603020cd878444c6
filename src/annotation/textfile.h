// Whole-file reads and the safe replacement of a file: the new content is
// written to a temporary file of its own in the same folder and put in the
// target's place only once fully written, the target keeping its attributes.
#pragma once

#include <string>

namespace kova::anno {

bool ReadWholeFile(const std::string& path, std::string& bytes);
// False (the old file kept) when the new content could not be fully written.
bool WriteFileReplacing(const std::string& path, const std::string& bytes);
bool FileIsPresent(const std::string& path);

}  // namespace kova::anno
