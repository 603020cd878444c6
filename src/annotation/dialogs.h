// The style dialogs of the annotation objects, the font chooser and the
// text-file helpers behind the text dialog.
#pragma once

#include <windows.h>

#include <string>

namespace kova::anno {

class AObject;
class ACustom;
class TextBox;

void RunLineStyleDialog(AObject& object);
void RunFillStyleDialog(AObject& object);
void RunCustomNameDialog(ACustom& object);
void RunTextDialog(TextBox& object);

// The font chooser on a font description and its colour; true on OK.
bool ChooseObjectFont(LOGFONTA& font, COLORREF& colour, HWND owner = nullptr);

void InitTextFileDialog(HWND owner);
bool LoadTextFile(HWND edit, const char* path);
bool SaveTextFile(HWND edit, const char* path);

// The combo box contents of the style dialogs.
constexpr const char* kLineStyles[] = {"Solid", "Dash", "Dot", "Dash-Dot", "Dash-Dot-Dot", "NULL"};
struct PatternChoice {
  const char* text;
  int pattern;
};
constexpr PatternChoice kPatterns[] = {
    {"Solid", 100},          {"Backward Diagonal", 3}, {"Cross", 4},   {"Diagonal Cross", 5},
    {"Forward Diagonal", 2}, {"Horizontal", 0},        {"Vertical", 1}};

}  // namespace kova::anno
