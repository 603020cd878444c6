// The stamp file and its table, the lookup with its "DEFAULT" fall-back, the
// placeholder expansion and the dialogs that manage and pick definitions.
#include "annotation/stamps.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "annotation/container.h"
#include "annotation/dialogs.h"
#include "annotation/ini.h"
#include "annotation/record.h"
#include "annotation/textfile.h"
#include "annotation/ui.h"

namespace kova::anno {

namespace {

// Keeps the stamp definitions in a text file, offers them in a chooser with two editor dialogs,
// and copies the chosen one into the caller's StampDef. RunStampDialog sets the target and file in
// State, StampProc fills Table from the file, and the editors change Table through StoreTarget.
// Choose then copies the selection out and writes Table back, the only place where the file is
// saved. List rows refer to definitions by their index in Table, so an entry keeps its place while
// the chooser runs and deletion only marks it. LookupStamp serves loaded stamps from a separate
// table and needs no dialog.
constexpr std::size_t kFaceLength = LF_FACESIZE;

// Control ids of all three dialogs; each procedure uses its own part of them, and they must agree
// with the dialog templates.
enum StampControl : int {
  kList = 211,
  kCreateText = 212,
  kCreateImage = 213,
  kNameEdit = 221,
  kTextEdit = 222,
  kTimeButton = 223,
  kDateButton = 224,
  kBrowse = 225,
  kPathEdit = 226,
  kEditButton = 227,
  kDeleteButton = 228,
  kFontButton = 229,
  kPreview = 230,
  kNameLabel = 244,
  kTextLabel = 245,
  kPathLabel = 246,
  kStampsLabel = 247,
};
constexpr int kStampGroup = 222;  // the group box of "STAMP" shares its id with an edit

using StampTable = std::vector<std::unique_ptr<StampDef>>;

// The process-wide table of the stamp chooser, filled from the file while
// its dialog runs. Lookups read a table of their own, so that a stamp loaded
// or created in another window meanwhile cannot empty the chooser's.
StampTable Table;

// State shared by the three dialog procedures, which get no pointer of their own. The open flags
// keep a second editor from starting, while editing and editIndex make StoreTarget return an
// existing entry instead of appending one.
struct DialogState {
  bool textOpen = false, imageOpen = false, added = false, editing = false;
  int editIndex = -1;
  HWND stampDialog = nullptr, textDialog = nullptr, imageDialog = nullptr;
  // Not owned: it points to the caller's definition and is set only while RunStampDialog runs.
  StampDef* target = nullptr;
  std::string file;
  // Font and colour being edited in the text dialog; they reach the definition only on OK.
  LOGFONTA workFont{};
  COLORREF workColor = 0;
} State;

LOGFONTA DefaultFont() {
  LOGFONTA f{};
  f.lfHeight = 16;
  std::strcpy(f.lfFaceName, "Arial");
  return f;
}

// Reads the number list in the order StampLine writes it: colour in hex, five long values, eight
// byte values. Numbers that are absent become 0. For example, "FF 16 0 0 0 700 1" gives red,
// height 16, weight 700 and italic, with the rest 0.
void ScanFont(const std::string& numbers, StampDef& d) {
  unsigned long colour = 0;
  long n[5] = {};
  int b[8] = {};
  std::sscanf(numbers.c_str(), "%lX %ld %ld %ld %ld %ld %d %d %d %d %d %d %d %d", &colour, &n[0],
              &n[1], &n[2], &n[3], &n[4], &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
  d.color = colour;
  d.font.lfHeight = n[0], d.font.lfWidth = n[1], d.font.lfEscapement = n[2];
  d.font.lfOrientation = n[3], d.font.lfWeight = n[4];
  // The order of these pointers is part of the file format and has to match the last eight values
  // in StampLine.
  BYTE* bytes[] = {&d.font.lfItalic,  &d.font.lfUnderline,     &d.font.lfStrikeOut,
                   &d.font.lfCharSet, &d.font.lfOutPrecision,  &d.font.lfClipPrecision,
                   &d.font.lfQuality, &d.font.lfPitchAndFamily};
  for (int i = 0; i < 8; ++i) *bytes[i] = static_cast<BYTE>(b[i]);
}

// Parses a count followed by one record per stamp. An unreadable file or one without a leading
// count gives an empty table; a record without a leading number ends the reading, and what was
// read before it is kept.
StampTable ReadStampFile(const std::string& path) {
  StampTable table;
  std::string disk;
  if (!ReadWholeFile(path, disk)) return table;
  std::string text = FromDiskText(disk);
  int count = 0, used = 0;
  // %n stores how many characters the count took, so parsing goes on right behind it. The line
  // break that follows is skipped by the next %ld.
  if (std::sscanf(text.c_str(), "%d%n", &count, &used) != 1) return table;
  std::size_t pos = static_cast<std::size_t>(used);
  // The count is only an upper limit: a larger one than the records present ends at the end of the
  // text, and a zero or negative one reads nothing.
  for (int i = 0; i < count && table.size() < kMaxStamps; ++i) {
    long kind = 0;
    int n = 0;
    if (pos >= text.size() || std::sscanf(text.c_str() + pos, "%ld %n", &kind, &n) != 1) break;
    pos += static_cast<std::size_t>(n);
    // A record ends at a line break or at a 0xFF byte, whichever comes first; the last one may end
    // with the text.
    std::size_t end = text.find_first_of(std::string("\n\xFF", 2), pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end < text.size() ? end + 1 : end;
    auto d = std::make_unique<StampDef>();
    d->kind = static_cast<int>(kind);
    std::vector<std::string> parts;
    std::size_t start = 0;
    // A text stamp splits at up to three kBel characters into name, text, face name and numbers.
    // An image stamp splits only at the first, so its path takes the whole rest of the line,
    // further kBel characters included.
    for (int field = 0; field < 3; ++field) {
      std::size_t bel = line.find(kBel, start);
      if (bel == std::string::npos || (d->kind == kImageStamp && field == 1)) break;
      parts.push_back(line.substr(start, bel - start));
      start = bel + 1;
    }
    // The rest of the line is added even when no separator was found, so parts[0] exists for an
    // empty line too.
    parts.push_back(line.substr(std::min(start, line.size())));
    CopyBounded(d->name, sizeof d->name, parts[0]);
    if (d->kind != kImageStamp) {
      if (parts.size() > 1) CopyBounded(d->text, sizeof d->text, parts[1]);
      // Face name and numbers are taken only when all four parts are there; a shorter record
      // leaves the font and colour as StampDef starts them.
      if (parts.size() > 3) {
        ScanFont(parts[3], *d);
        CopyBounded(d->font.lfFaceName, kFaceLength, parts[2]);
      }
    } else if (parts.size() > 1) {
      CopyBounded(d->text, sizeof d->text, parts[1]);
    }
    table.push_back(std::move(d));
  }
  return table;
}

// Writes the definitions that are not deleted and empties the table. The file
// is replaced only once the new text is fully written.
void WriteStampFile(const std::string& path) {
  // Only a table without any entry removes the file. If entries remain but all are marked deleted,
  // the file is written with the count 0.
  if (Table.empty()) {
    DeleteFileA(path.c_str());
    return;
  }
  // Only text and image stamps are written, deleted ones and any other kind
  // a hand-edited file held are not; the count line counts what follows.
  std::string lines;
  int written = 0;
  for (const auto& d : Table)
    if (d->kind == kTextStamp || d->kind == kImageStamp) {
      lines += StampLine(*d) + "\n";
      ++written;
    }
  std::string text = std::to_string(written) + "\n" + lines;
  // This frees the definitions, so pointers obtained from Entry are invalid after this call.
  Table.clear();
  WriteFileReplacing(path, ToDiskText(text));
}

// Gives null for an index outside the table, including the -1 of SelectedIndex. The table owns the
// definition, but each is allocated separately, so the pointer stays good when the table grows.
StampDef* Entry(int index) {
  return index >= 0 && static_cast<std::size_t>(index) < Table.size()
             ? Table[static_cast<std::size_t>(index)].get()
             : nullptr;
}

// Turns the selected row into an index in Table through the row's item data. Row and index drift
// apart: once the row of entry 0 is removed, row 0 stands for entry 1. Without a selection the
// result is -1.
int SelectedIndex(HWND dialog) {
  LRESULT item = SendDlgItemMessageA(dialog, kList, LB_GETCURSEL, 0, 0);
  if (item == LB_ERR) return -1;
  return static_cast<int>(SendDlgItemMessageA(dialog, kList, LB_GETITEMDATA, item, 0));
}

void AddToList(HWND dialog, int index) {
  StampDef* d = Entry(index);
  if (d == nullptr) return;
  // The list box decides where the row goes, so the index must be attached to the row it returns
  // and not to the last one.
  LRESULT item =
      SendDlgItemMessageA(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d->name));
  SendDlgItemMessageA(dialog, kList, LB_SETITEMDATA, item, index);
}

// The capacity includes the terminating zero, so at most capacity - 1 characters come back and
// longer input is cut.
std::string ItemText(HWND dialog, int id, std::size_t capacity) {
  std::vector<char> buffer(capacity, '\0');
  GetDlgItemTextA(dialog, id, buffer.data(), static_cast<int>(capacity));
  return buffer.data();
}

// Goes through unsigned char because toupper is undefined for negative values, which characters
// above 127 can have as plain char.
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// A new definition appended to the table, or the edited one.
StampDef* StoreTarget(int kind) {
  // An edited definition keeps its kind; the argument counts only for a new one.
  if (State.editing) return Entry(State.editIndex);
  // With a full table the callers get null, store nothing and still close their dialog.
  if (Table.size() >= kMaxStamps) return nullptr;
  Table.push_back(std::make_unique<StampDef>());
  Table.back()->kind = kind;
  // Tells StampProc, once the editor has closed, that the last entry of Table is new and needs a
  // row.
  State.added = true;
  return Table.back().get();
}

// Creates or edits a text stamp. The fields start from the edited entry or from defaults, and
// Table is changed only on OK, so cancelling needs no undo.
INT_PTR CALLBACK TextStampProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      SetCaptions(dialog, "CreateTextRubberStamp",
                  {{IDOK, "OK"},
                   {IDCANCEL, "Cancel"},
                   {kNameLabel, "StampName"},
                   {kTextLabel, "StampText"},
                   {kTimeButton, "Time"},
                   {kDateButton, "Date"},
                   {kFontButton, "Font"}});
      State.textOpen = true;
      State.textDialog = dialog;
      // One less than the array length leaves room for the terminating zero when the text is
      // copied into the definition.
      SendDlgItemMessageA(dialog, kNameEdit, EM_LIMITTEXT, kStampNameLength - 1, 0);
      SendDlgItemMessageA(dialog, kTextEdit, EM_LIMITTEXT, kStampTextLength - 1, 0);
      StampDef* d = State.editing ? Entry(State.editIndex) : nullptr;
      if (d != nullptr) {
        SetDlgItemTextA(dialog, kNameEdit, d->name);
        SetDlgItemTextA(dialog, kTextEdit, d->text);
        State.workFont = d->font;
        State.workColor = d->color;
      } else {
        State.workColor = 0;
        LOGFONTA f{};
        // A negative height asks for a character height, whereas the positive 16 of DefaultFont is
        // a cell height.
        f.lfHeight = -13;
        f.lfWeight = FW_NORMAL;
        f.lfOutPrecision = 3;
        f.lfClipPrecision = 2;
        f.lfQuality = 1;
        f.lfPitchAndFamily = 18;
        std::strcpy(f.lfFaceName, "Times New Roman");
        State.workFont = f;
      }
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          std::string name = ItemText(dialog, kNameEdit, kStampNameLength);
          std::string text = ItemText(dialog, kTextEdit, kStampTextLength);
          // With an empty name or text nothing is stored, yet the dialog closes just as on Cancel.
          if (!name.empty() && !text.empty()) {
            if (StampDef* d = StoreTarget(kTextStamp)) {
              // Names are stored in upper case, and LookupStamp compares them exactly, so a search
              // must use the same spelling.
              CopyBounded(d->name, sizeof d->name, Upper(name));
              CopyBounded(d->text, sizeof d->text, text);
              d->color = State.workColor;
              d->font = State.workFont;
            }
          }
          [[fallthrough]];
        }
        case IDCANCEL:
          State.textOpen = false;
          State.textDialog = nullptr;
          EndDialog(dialog, LOWORD(wParam));
          return TRUE;
        case kTimeButton:
        case kDateButton: {
          std::string text = ItemText(dialog, kTextEdit, kStampTextLength);
          // The placeholder is appended only while it fits the field.
          if (text.size() + 2 < kStampTextLength) {
            // The placeholder goes to the end of the text, wherever the caret is. It stays
            // unexpanded in the definition, so each later choice of the stamp gets the date or
            // time of that moment.
            text += LOWORD(wParam) == kTimeButton ? "%T" : "%D";
            SetDlgItemTextA(dialog, kTextEdit, text.c_str());
          }
          return TRUE;
        }
        // Works on the copies in State, so a font picked here is dropped when the dialog is
        // cancelled.
        case kFontButton: ChooseObjectFont(State.workFont, State.workColor, dialog); return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

// Creates or edits an image stamp in the same way as TextStampProc. The path is kept in the
// definition's text member; font and colour are left alone.
INT_PTR CALLBACK ImageStampProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      SetCaptions(dialog, "CreateImageStamp",
                  {{IDOK, "OK"},
                   {IDCANCEL, "Cancel"},
                   {kNameLabel, "StampName"},
                   {kPathLabel, "ImageStampFile"},
                   {kBrowse, "Browse"}});
      State.imageOpen = true;
      State.imageDialog = dialog;
      SendDlgItemMessageA(dialog, kNameEdit, EM_LIMITTEXT, kStampNameLength - 1, 0);
      SendDlgItemMessageA(dialog, kPathEdit, EM_LIMITTEXT, kStampTextLength - 1, 0);
      if (StampDef* d = State.editing ? Entry(State.editIndex) : nullptr) {
        SetDlgItemTextA(dialog, kNameEdit, d->name);
        SetDlgItemTextA(dialog, kPathEdit, d->text);
      }
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          std::string name = ItemText(dialog, kNameEdit, kStampNameLength);
          std::string path = ItemText(dialog, kPathEdit, kStampTextLength);
          if (!name.empty() && !path.empty()) {
            if (StampDef* d = StoreTarget(kImageStamp)) {
              CopyBounded(d->name, sizeof d->name, Upper(name));
              CopyBounded(d->text, sizeof d->text, path);
            }
          }
          [[fallthrough]];
        }
        case IDCANCEL:
          State.imageOpen = false;
          State.imageDialog = nullptr;
          EndDialog(dialog, LOWORD(wParam));
          return TRUE;
        case kBrowse: {
          std::string path;
          // When no file is chosen, the path already in the field stays.
          if (ChoosePictureFile(dialog, "tiff", path))
            SetDlgItemTextA(dialog, kPathEdit, path.c_str());
          return TRUE;
        }
        default: return FALSE;
      }
    default: return FALSE;
  }
}

// Runs one of the editors and returns when it has closed; the result is left in Table and State.
// The open flag is set before the dialog exists, so a second request is refused from the start.
void RunChild(HWND stampDialog, bool text) {
  if (text) {
    State.textOpen = true;
    RunDialog("TEXTSTAMP", TextStampProc, 0);
  } else {
    State.imageOpen = true;
    RunDialog("IMAGESTAMP", ImageStampProc, 0);
  }
  (void)stampDialog;
}

// Copies the selected definition to the caller, saves the table and closes the chooser. Without a
// selection nothing happens and the chooser stays open.
void Choose(HWND dialog) {
  StampDef* d = Entry(SelectedIndex(dialog));
  if (d == nullptr || State.target == nullptr) return;
  State.target->kind = d->kind;
  CopyBounded(State.target->name, sizeof State.target->name, d->name);
  // Only the caller's copy is expanded; the table, and with it the file, keeps the placeholders.
  CopyBounded(State.target->text, sizeof State.target->text, ExpandStampText(d->text));
  State.target->font = d->font;
  State.target->color = d->color;
  // Must follow the copying above, because writing empties Table and d points into it.
  WriteStampFile(State.file);
  // StampProc checks this after an editor returns, so that it adds no row to a chooser that has
  // ended.
  State.stampDialog = nullptr;
  EndDialog(dialog, IDOK);
}

// Runs the chooser: it fills the list from the file, shows the selected text, and starts the
// editors. Creations, edits and deletions stay in Table until Choose saves them.
INT_PTR CALLBACK StampProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetCaptions(dialog, "RubberStampProperties",
                  {{IDOK, "OK"},
                   {kStampsLabel, "Stamps"},
                   {kCreateText, "CreateText"},
                   {kCreateImage, "CreateImage"},
                   {kEditButton, "Edit"},
                   {kDeleteButton, "Delete"},
                   {kStampGroup, "StampText"}});
      State.textOpen = State.imageOpen = State.editing = false;
      State.stampDialog = dialog;
      // Replaces whatever an earlier chooser left in Table, so changes that were not saved do not
      // come back.
      Table = ReadStampFile(State.file);
      for (std::size_t i = 0; i < Table.size(); ++i) AddToList(dialog, static_cast<int>(i));
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (id == kList) {
        if (code == LBN_SELCHANGE) {
          StampDef* d = Entry(SelectedIndex(dialog));
          SetDlgItemTextA(dialog, kPreview, d ? d->text : "");
        } else if (code == LBN_DBLCLK) {
          Choose(dialog);
        }
        return TRUE;
      }
      switch (id) {
        case IDOK:
          // An editor still open is cancelled first. SendMessage returns only after it has handled
          // the command, so it cannot store into Table after Choose has emptied it.
          if (State.textDialog != nullptr) SendMessageA(State.textDialog, WM_COMMAND, IDCANCEL, 0);
          if (State.imageDialog != nullptr)
            SendMessageA(State.imageDialog, WM_COMMAND, IDCANCEL, 0);
          Choose(dialog);
          return TRUE;
        case kCreateText:
        case kCreateImage:
          // The editors share the working font and the edit flags in State, so only one may be
          // open.
          if (State.textOpen || State.imageOpen) return TRUE;
          State.added = false;
          RunChild(dialog, id == kCreateText);
          // StoreTarget appends, so the new definition is the last entry. After a cancelled
          // editor, added is still false and no row appears.
          if (State.added && State.stampDialog == dialog)
            AddToList(dialog, static_cast<int>(Table.size()) - 1);
          State.added = false;
          return TRUE;
        case kDeleteButton: {
          LRESULT item = SendDlgItemMessageA(dialog, kList, LB_GETCURSEL, 0, 0);
          StampDef* d = Entry(SelectedIndex(dialog));
          if (item == LB_ERR || d == nullptr) return TRUE;
          std::string question =
              Format("Stamp '%s' is about to be deleted.  Are you sure?", d->name);
          if (MessageBoxA(dialog, question.c_str(), "Rubber Stamp", MB_YESNO | MB_ICONQUESTION) ==
              IDYES) {
            SendDlgItemMessageA(dialog, kList, LB_DELETESTRING, item, 0);
            // The entry is marked and not erased, since erasing would shift the indexes that the
            // other rows carry. WriteStampFile leaves it out.
            d->kind = kDeletedStamp;
          }
          return TRUE;
        }
        case kEditButton: {
          if (State.textOpen || State.imageOpen) return TRUE;
          LRESULT item = SendDlgItemMessageA(dialog, kList, LB_GETCURSEL, 0, 0);
          int index = SelectedIndex(dialog);
          StampDef* d = Entry(index);
          if (item == LB_ERR || d == nullptr) return TRUE;
          State.editIndex = index;
          // The row is taken out because the name may change. It is added again below with the
          // same index, also when the edit is cancelled.
          SendDlgItemMessageA(dialog, kList, LB_DELETESTRING, item, 0);
          State.editing = true;
          State.added = false;
          RunChild(dialog, d->kind != kImageStamp);
          // Must be reset before the next creation, or StoreTarget would overwrite this entry
          // instead of appending.
          State.editing = false;
          if (State.stampDialog == dialog) {
            AddToList(dialog, index);
            SetFocus(dialog);
          }
          return TRUE;
        }
        default: return FALSE;
      }
    }
    default: return FALSE;
  }
}

}  // namespace

// Builds the record that ReadStampFile parses. The leading 0 or 1 is read back directly as the
// kind, so it has to equal the value of kImageStamp or kTextStamp. An image record is just name
// and path; a text record adds the face name and the numbers for ScanFont. Red, for instance, is
// written as FF, since COLORREF holds red in its lowest byte.
std::string StampLine(const StampDef& d) {
  if (d.kind == kImageStamp)
    return "0 " + StampFileText(d.name) + kBel + StampFileText(d.text, true);
  const LOGFONTA& f = d.font;
  return "1 " + StampFileText(d.name) + kBel + StampFileText(d.text) + kBel +
         StampFileText(f.lfFaceName) + kBel +
         Format("%X %d %d %d %d %d %u %u %u %u %u %u %u %u", static_cast<unsigned>(d.color),
                static_cast<int>(f.lfHeight), static_cast<int>(f.lfWidth),
                static_cast<int>(f.lfEscapement), static_cast<int>(f.lfOrientation),
                static_cast<int>(f.lfWeight), f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet,
                f.lfOutPrecision, f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily);
}

// Completes a definition whose name is already set. A match replaces kind and text, and for text
// stamps also font and colour. Without a match the stamp becomes black text in the default font,
// and an empty name or text turns into "DEFAULT".
void LookupStamp(StampDef& def, const std::string& stampFile) {
  bool found = false;
  for (const auto& d : ReadStampFile(stampFile))
    if (std::strcmp(d->name, def.name) == 0) {
      // The search goes on after a match, so the last of several definitions with the same name
      // wins.
      found = true;
      def.kind = d->kind;
      std::memcpy(def.text, d->text, sizeof def.text);
      if (d->kind != kImageStamp) {
        def.font = d->font;
        def.color = d->color;
      }
    }
  if (found) return;
  def.font = DefaultFont();
  if (def.text[0] == '\0') std::strcpy(def.text, "DEFAULT");
  if (def.name[0] == '\0') std::strcpy(def.name, "DEFAULT");
  def.color = 0;
  def.kind = kTextStamp;
}

// Replaces %D by month/day/year and %T by hours and minutes of the local time. At five past nine,
// "IN %T" becomes "IN 09:05". A '%' at the very end is copied as it is.
std::string ExpandStampText(const std::string& source) {
  SYSTEMTIME now;
  // The clock is read once, so a date and a time in the same text belong to the same moment.
  GetLocalTime(&now);
  std::string out;
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '%' && i + 1 < source.size() && source[i + 1] == 'D') {
      out += Format("%02d/%02d/%d", now.wMonth, now.wDay, now.wYear);
      ++i;
    } else if (source[i] == '%' && i + 1 < source.size() && source[i + 1] == 'T') {
      out += Format("%02d:%02d", now.wHour, now.wMinute);
      ++i;
    } else if (source[i] == '%' && i + 1 < source.size()) {
      // Any other character after a '%' is copied with it, unexpanded.
      out += source.substr(i, 2);
      // Skipping the second character keeps it from starting a placeholder: "%%D" comes out
      // unchanged as "%%D".
      ++i;
    } else {
      out += source[i];
    }
  }
  // Expansion can lengthen the text, as the two characters of %T become five, so the result is cut
  // to fit a StampDef text with its terminating zero.
  return out.substr(0, kStampTextLength - 1);
}

void RunStampDialog(StampDef& target, const std::string& stampFile) {
  // One stamp chooser at a time: the table and dialog state are shared.
  if (State.stampDialog != nullptr) return;
  // Only the address is kept, so the target must outlive the dialog. It is changed by Choose alone
  // and stays as it was if the chooser ends without a choice.
  State.target = &target;
  State.file = stampFile;
  RunDialog("STAMP", StampProc, 0);
  // Clears the pointer to the caller's definition, which may be gone after the return; Choose does
  // nothing while it is null.
  State.target = nullptr;
  State.stampDialog = nullptr;
}

}  // namespace kova::anno
