// The style dialogs (line, fill, custom name, text), the font chooser and the
// text files behind the text dialog's Load and Save buttons.
#include "annotation/dialogs.h"

#include <commdlg.h>

#include <climits>
#include <string_view>
#include <vector>

#include "annotation/ini.h"
#include "annotation/record.h"
#include "annotation/shapes.h"
#include "annotation/textfile.h"
#include "annotation/ui.h"

namespace kova::anno {

namespace {

// Runs the modal dialogs that edit one annotation object and moves text between an edit control
// and a file. Each Run function passes a pointer as the dialog's LPARAM; the dialog procedure
// keeps it through Target, fills the controls from the object on WM_INITDIALOG and writes the
// values back on OK. The text dialog's file buttons go through ChooseFile, which copies the shared
// TextFileRequest, so InitTextFileDialog has to run before they are used.
enum Control : int {
  kTextEdit = 101,
  kFontButton = 102,
  kSaveButton = 103,
  kLoadButton = 104,
  kStyleCombo = 201,
  kWidthEdit = 202,
  kModeCombo = 203,
  kPatternCombo = 204,
  kStyleLabel = 240,
  kWidthLabel = 241,
  kModeLabel = 242,
  kPatternLabel = 243,
  kNameEdit = 249,
};
constexpr int kCustomNameLimit = 9;
// Counts the terminator. TextFileRequest.nMaxFile and the path and title buffers in TextProc must
// stay at this one size, or the file dialog could write past a buffer.
constexpr std::size_t kPathLimit = 260;

OPENFILENAMEA TextFileRequest{};
// Label and pattern pairs, each string ended by a zero; the literal's own terminator after the
// last one gives the double zero that ends the list.
constexpr char kTextFilter[] =
    "Text Files (*.TXT)\0*.txt\0ASCII Files (*.ASC)\0*.asc\0All Files (*.*)\0*.*\0";

// The pen width typed into the line-style dialog, read as an unsigned
// number: blanks around decimal digits. Anything else, a minus sign
// included, is no number and gives 0, as does a width beyond any pen's.
int TypedWidth(HWND dialog) {
  char text[32] = {};
  GetDlgItemTextA(dialog, kWidthEdit, text, sizeof text);
  std::string_view s(text);
  // Blanks are trimmed at the ends only: " 12 " gives 12, while "1 2" fails the digit test below
  // and gives 0.
  std::size_t first = s.find_first_not_of(' ');
  std::size_t last = s.find_last_not_of(' ');
  if (first == std::string_view::npos) return 0;
  s = s.substr(first, last - first + 1);
  long long width = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    width = width * 10 + (c - '0');
    // Tested after each digit, so the long long can't overflow: 2147483647 passes, 2147483648
    // gives 0.
    if (width > INT_MAX) return 0;
  }
  return static_cast<int>(width);
}

// Stores the LPARAM of WM_INITDIALOG in the dialog's user slot and reads it back for later
// messages. Messages that arrive before WM_INITDIALOG find zero there, so callers must return on
// null.
template <class T>
T* Target(HWND dialog, UINT message, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrA(dialog, DWLP_USER, lParam);
  return reinterpret_cast<T*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

INT_PTR CALLBACK LineStyleProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  AObject* object = Target<AObject>(dialog, message, lParam);
  if (object == nullptr) return FALSE;
  if (message == WM_INITDIALOG) {
    SetCaptions(dialog, "LineDiag",
                {{kStyleLabel, "LineStyle"},
                 {kWidthLabel, "LineWidth"},
                 {IDOK, "OK"},
                 {IDCANCEL, "Cancel"}});
    int style, width;
    object->GetLineStyle(style, width);
    // The list position doubles as the pen style number, 0 for Solid up to 5 for NULL, so the
    // order of kLineStyles must not change.
    for (const char* s : kLineStyles)
      SendDlgItemMessageA(dialog, kStyleCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendDlgItemMessageA(dialog, kStyleCombo, CB_SETCURSEL, style >= 1 && style <= 5 ? style : 0, 0);
    SetDlgItemInt(dialog, kWidthEdit, static_cast<UINT>(width), FALSE);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    LRESULT style = SendDlgItemMessageA(dialog, kStyleCombo, CB_GETCURSEL, 0, 0);
    int width = TypedWidth(dialog);
    EndDialog(dialog, IDOK);
    object->SetLineStyle(style == CB_ERR ? 0 : static_cast<int>(style), width);
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK FillStyleProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  AObject* object = Target<AObject>(dialog, message, lParam);
  if (object == nullptr) return FALSE;
  if (message == WM_INITDIALOG) {
    SetCaptions(
        dialog, "Fill",
        {{kModeLabel, "Mode"}, {kPatternLabel, "Patterns"}, {IDOK, "OK"}, {IDCANCEL, "Cancel"}});
    int mode, pattern;
    object->GetFillStyle(mode, pattern);
    for (const char* m : {"Transparent", "Opaque"})
      SendDlgItemMessageA(dialog, kModeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m));
    SendDlgItemMessageA(dialog, kModeCombo, CB_SETCURSEL, mode == kOpaque ? 1 : 0, 0);
    // A pattern that is not in the table leaves chosen at 0 and shows as Solid; pattern 4 is found
    // at position 2, Cross.
    int chosen = 0, i = 0;
    for (const PatternChoice& p : kPatterns) {
      SendDlgItemMessageA(dialog, kPatternCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.text));
      if (p.pattern == pattern) chosen = i;
      ++i;
    }
    SendDlgItemMessageA(dialog, kPatternCombo, CB_SETCURSEL, chosen, 0);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    LRESULT mode = SendDlgItemMessageA(dialog, kModeCombo, CB_GETCURSEL, 0, 0);
    LRESULT index = SendDlgItemMessageA(dialog, kPatternCombo, CB_GETCURSEL, 0, 0);
    if (index < 0 || index >= static_cast<LRESULT>(std::size(kPatterns))) index = 0;
    EndDialog(dialog, IDOK);
    // List positions are not pattern numbers: position 1 stands for pattern 3, hence the lookup.
    object->SetFillStyle(mode == 1 ? kOpaque : kTransparent, kPatterns[index].pattern);
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK CustomNameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  ACustom* object = Target<ACustom>(dialog, message, lParam);
  if (object == nullptr) return FALSE;
  if (message == WM_INITDIALOG) {
    SetCaptions(dialog, "CustomDiag", {{IDOK, "OK"}, {IDCANCEL, "Cancel"}});
    SetDlgItemTextA(dialog, kNameEdit, object->customName);
    SendDlgItemMessageA(dialog, kNameEdit, EM_LIMITTEXT, kCustomNameLimit, 0);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    char name[kCustomNameLimit + 1] = {};
    GetDlgItemTextA(dialog, kNameEdit, name, sizeof name);
    CopyBounded(object->customName, sizeof object->customName, name);
    EndDialog(dialog, IDOK);
    object->Invalidate(0);
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

// Fills path and title, both kPathLimit bytes, and returns false on a cancel as well as on a
// dialog error. path also carries the initial name in.
bool ChooseFile(bool save, char* path, char* title) {
  // A copy keeps the caller's buffer pointers and the flags of one call out of the shared request.
  OPENFILENAMEA request = TextFileRequest;
  request.lpstrFile = path;
  request.lpstrFileTitle = title;
  request.nMaxFileTitle = static_cast<DWORD>(kPathLimit);
  if (save) {
    request.Flags = OFN_OVERWRITEPROMPT;
    return GetSaveFileNameA(&request) != 0;
  }
  // With OFN_CREATEPROMPT the user may accept a name that does not exist yet, so a true result
  // does not prove the file can be read.
  request.Flags = OFN_HIDEREADONLY | OFN_CREATEPROMPT;
  return GetOpenFileNameA(&request) != 0;
}

void ShowFileError(HWND owner, const char* format, const char* path) {
  std::string text = Format(format, path && *path ? path : "UNTITLED");
  MessageBoxA(owner, text.c_str(), "Error", MB_OK | MB_ICONEXCLAMATION);
}

// The edit shows the text in the object's font; the dialog owns that font.
struct TextDialog {
  TextBox* object;
  Font font;
};

// Runs on opening and again after the Font button. The edit borrows the handle, so d.font has to
// keep it alive while the edit uses it.
void ShowFont(HWND dialog, TextDialog& d) {
  d.font.reset(CreateFontIndirectA(&d.object->font));
  SendDlgItemMessageA(dialog, kTextEdit, WM_SETFONT, reinterpret_cast<WPARAM>(d.font.get()), TRUE);
}

INT_PTR CALLBACK TextProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  TextDialog* d = Target<TextDialog>(dialog, message, lParam);
  if (d == nullptr) return FALSE;
  if (message == WM_INITDIALOG) {
    SetCaptions(dialog, "Text",
                {{kFontButton, "Font"},
                 {kSaveButton, "SaveToFile"},
                 {kLoadButton, "LoadFromFile"},
                 {IDOK, "OK"},
                 {IDCANCEL, "Cancel"}});
    const char* text = d->object->GetText();
    SetDlgItemTextA(dialog, kTextEdit, text ? text : "");
    ShowFont(dialog, *d);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: {
      HWND edit = GetDlgItem(dialog, kTextEdit);
      std::vector<char> text(static_cast<std::size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
      GetWindowTextA(edit, text.data(), static_cast<int>(text.size()));
      // The font belongs to the TextDialog in RunTextDialog and goes away with it, so the edit
      // lets go of it before the dialog closes.
      SendDlgItemMessageA(dialog, kTextEdit, WM_SETFONT, 0, FALSE);
      EndDialog(dialog, IDOK);
      d->object->SetText(text.data());
      d->object->Invalidate(0);
      return TRUE;
    }
    case IDCANCEL:
      // Typed or loaded text is dropped, but nothing here undoes a font picked with the Font
      // button, which works on the object directly.
      SendDlgItemMessageA(dialog, kTextEdit, WM_SETFONT, 0, FALSE);
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case kFontButton:
      d->object->ChooseTextFont();
      ShowFont(dialog, *d);
      return TRUE;
    case kSaveButton: {
      char path[kPathLimit] = "*.txt", title[kPathLimit] = "Save.txt";
      if (ChooseFile(true, path, title) && !SaveTextFile(GetDlgItem(dialog, kTextEdit), path))
        ShowFileError(dialog, "Could not write file %s", path);
      return TRUE;
    }
    case kLoadButton: {
      char path[kPathLimit] = "*.txt", title[kPathLimit] = "Load.txt";
      // Loading replaces the text in the edit; the object receives it on OK.
      if (ChooseFile(false, path, title) && !LoadTextFile(GetDlgItem(dialog, kTextEdit), path))
        ShowFileError(dialog, "Could not read file %s!", path);
      return TRUE;
    }
    default: return FALSE;
  }
}

}  // namespace

void RunLineStyleDialog(AObject& object) {
  RunDialog("LINESTYLE", LineStyleProc, reinterpret_cast<LPARAM>(&object));
}
void RunFillStyleDialog(AObject& object) {
  RunDialog("FILLSTYLE", FillStyleProc, reinterpret_cast<LPARAM>(&object));
}
void RunCustomNameDialog(ACustom& object) {
  RunDialog("CUSTOM", CustomNameProc, reinterpret_cast<LPARAM>(&object));
}
void RunTextDialog(TextBox& object) {
  // Lives on this stack frame and is reached through a pointer, so RunDialog must not return
  // before the dialog has closed.
  TextDialog d{&object, Font()};
  RunDialog("DIALOGTEXT", TextProc, reinterpret_cast<LPARAM>(&d));
}

bool ChooseObjectFont(LOGFONTA& font, COLORREF& colour, HWND owner) {
  // The chooser works on a copy, so a cancel leaves the caller's font and colour as they were.
  LOGFONTA chosen = font;
  CHOOSEFONTA request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = owner;
  request.lpLogFont = &chosen;
  request.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
  request.rgbColors = colour;
  if (!ChooseFontA(&request)) return false;
  font = chosen;
  colour = request.rgbColors;
  return true;
}

void InitTextFileDialog(HWND owner) {
  TextFileRequest = {};
  TextFileRequest.lStructSize = sizeof TextFileRequest;
  TextFileRequest.hwndOwner = owner;
  TextFileRequest.lpstrFilter = kTextFilter;
  TextFileRequest.nMaxFile = static_cast<DWORD>(kPathLimit);
  TextFileRequest.lpstrDefExt = "txt";
}

bool LoadTextFile(HWND edit, const char* path) {
  std::string bytes;
  if (path == nullptr || !ReadWholeFile(path, bytes)) return false;
  // c_str() hands over the text up to the first zero byte. A failed read has already returned,
  // leaving the edit unchanged.
  return SetWindowTextA(edit, bytes.c_str()) != 0;
}

bool SaveTextFile(HWND edit, const char* path) {
  if (path == nullptr) return false;
  std::vector<char> text(static_cast<std::size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
  int n = GetWindowTextA(edit, text.data(), static_cast<int>(text.size()));
  // n is the count really copied, without the terminator, so no trailing zero reaches the file; an
  // empty edit gives an empty file.
  return WriteFileReplacing(path, std::string(text.data(), static_cast<std::size_t>(n)));
}

}  // namespace kova::anno
