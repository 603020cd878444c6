// Rubber-stamp definitions: the stamp file, its process-wide table, the
// three stamp dialogs, the lookup by name and the date and time placeholders.
#pragma once

#include <windows.h>

#include <string>

namespace kova::anno {

constexpr int kTextStamp = 1;
constexpr int kImageStamp = 0;
constexpr int kDeletedStamp = 2;
constexpr std::size_t kStampNameLength = 50;
constexpr std::size_t kStampTextLength = 100;
constexpr std::size_t kMaxStamps = 100;

struct StampDef {
  int kind = kTextStamp;
  char name[kStampNameLength] = "";
  char text[kStampTextLength] = "";
  LOGFONTA font{};
  COLORREF color = 0;
};

// Fills `def` from the stamp file by its name; an unknown name gives the
// built-in "DEFAULT" text stamp.
void LookupStamp(StampDef& def, const std::string& stampFile);
// Copies `source` with "%D" and "%T" replaced by today's date and the time.
std::string ExpandStampText(const std::string& source);
// Runs the "STAMP" chooser; `target` receives the chosen definition.
void RunStampDialog(StampDef& target, const std::string& stampFile);

// The stamp file's text form (for tests through the file).
std::string StampLine(const StampDef& def);

}  // namespace kova::anno
