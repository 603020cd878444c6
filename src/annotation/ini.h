// The annotation ini file pvan_txt.ini: style defaults, the New menu's
// switches and every menu and dialog caption. Only ever read.
#pragma once

#include <windows.h>

#include <string>

namespace kova::anno {

constexpr const char* kIniName = "pvan_txt.ini";
constexpr int kCaptionLength = 50;  // 49 characters and the terminator

int ValidBkMode(int value);
int ValidPattern(int value);
int ValidPenStyle(int value);

// The full path: the Windows directory followed by "\pvan_txt.ini".
std::string IniPath();
// Reads every caption from the file at `path` into the process-wide table.
int LoadAnnotationTexts(const std::string& path);
// A caption of section "Menus" or "Dialogs" by its key.
const char* MenuCaption(const char* key);
const char* DialogCaption(const char* key);

// Reads one integer or string from section `section` of the file found by
// its bare name in the Windows directory.
int IniInt(const char* section, const char* key, int fallback);
std::string IniString(const char* section, const char* key, const char* fallback,
                      std::size_t capacity);

}  // namespace kova::anno
