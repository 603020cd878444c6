// Test-side definitions of the window, menu, dialog and drawing calls that
// the annotation objects reach, for the native builds. There is no window:
// each call does nothing and reports failure or an empty answer.
#include <windows.h>
#include <commdlg.h>

extern "C" {

// Windows, dialogs and menus: none is ever shown.
BOOL WINAPI InvalidateRect(HWND, const RECT*, BOOL) { return FALSE; }
// The point is left as it was, so a caller that ignores the result goes on with client
// coordinates.
BOOL WINAPI ClientToScreen(HWND, LPPOINT) { return FALSE; }
HWND WINAPI SetFocus(HWND) { return nullptr; }
LRESULT WINAPI SendMessageA(HWND, UINT, WPARAM, LPARAM) { return 0; }
LONG_PTR WINAPI GetWindowLongPtrA(HWND, INT) { return 0; }
// Nothing is stored: GetWindowLongPtrA answers 0 for any index, even after a value was set here.
LONG_PTR WINAPI SetWindowLongPtrA(HWND, INT, LONG_PTR) { return 0; }
// Writes just a terminator, and only when size is at least 1; text must then be a valid buffer, as
// it is not checked for null.
INT WINAPI GetWindowTextA(HWND, LPSTR text, INT size) {
  if (size > 0) text[0] = '\0';
  return 0;
}
INT WINAPI GetWindowTextLengthA(HWND) { return 0; }
BOOL WINAPI SetWindowTextA(HWND, LPCSTR) { return FALSE; }
// Win32 reports a dialog that could not be created as -1. The dialog procedure is never called.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) { return -1; }
BOOL WINAPI EndDialog(HWND, INT_PTR) { return FALSE; }
HWND WINAPI GetDlgItem(HWND, INT) { return nullptr; }
// Since 0 is also a number a user could type, done is what tells failure apart; it may be null.
UINT WINAPI GetDlgItemInt(HWND, INT, BOOL* done, BOOL) {
  if (done != nullptr) *done = FALSE;
  return 0;
}
UINT WINAPI GetDlgItemTextA(HWND, INT, LPSTR text, INT size) {
  if (size > 0) text[0] = '\0';
  return 0;
}
BOOL WINAPI SetDlgItemInt(HWND, INT, UINT, BOOL) { return FALSE; }
BOOL WINAPI SetDlgItemTextA(HWND, INT, LPCSTR) { return FALSE; }
LRESULT WINAPI SendDlgItemMessageA(HWND, INT, UINT, WPARAM, LPARAM) { return 0; }
HMENU WINAPI CreatePopupMenu() { return nullptr; }
BOOL WINAPI AppendMenuA(HMENU, UINT, UINT_PTR, LPCSTR) { return FALSE; }
BOOL WINAPI TrackPopupMenu(HMENU, UINT, INT, INT, INT, HWND, const RECT*) { return FALSE; }
BOOL WINAPI DestroyMenu(HMENU) { return FALSE; }
// A cancelled dialog also returns FALSE, so callers of these four choosers see a user who backed
// out, with their structure unchanged.
BOOL WINAPI ChooseColorA(LPCHOOSECOLORA) { return FALSE; }
BOOL WINAPI ChooseFontA(LPCHOOSEFONTA) { return FALSE; }
BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA) { return FALSE; }
BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA) { return FALSE; }
HBITMAP WINAPI LoadBitmapA(HINSTANCE, LPCSTR) { return nullptr; }

// Drawing objects are never made, and drawing draws nothing.
HPEN WINAPI CreatePen(INT, INT, COLORREF) { return nullptr; }
HBRUSH WINAPI CreateSolidBrush(COLORREF) { return nullptr; }
HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH*) { return nullptr; }
HBRUSH WINAPI CreatePatternBrush(HBITMAP) { return nullptr; }
HFONT WINAPI CreateFontIndirectA(const LOGFONTA*) { return nullptr; }
HRGN WINAPI CreatePolygonRgn(const POINT*, INT, INT) { return nullptr; }
// Every point counts as outside, so a hit test that relies on a region misses.
BOOL WINAPI PtInRegion(HRGN, INT, INT) { return FALSE; }
INT WINAPI SelectClipRgn(HDC, HRGN) { return ERROR; }
HGDIOBJ WINAPI GetCurrentObject(HDC, UINT) { return nullptr; }
// Black is 0, a valid colour, so failure needs CLR_INVALID instead.
COLORREF WINAPI GetBkColor(HDC) { return CLR_INVALID; }
INT WINAPI SetROP2(HDC, INT) { return 0; }
// The size is not written; a caller that ignores FALSE reads whatever its SIZE held before.
BOOL WINAPI GetTextExtentPoint32A(HDC, LPCSTR, INT, LPSIZE) { return FALSE; }
// The rectangle stays unchanged too, even when DT_CALCRECT asks for it to be measured.
INT WINAPI DrawTextA(HDC, LPCSTR, INT, LPRECT, UINT) { return 0; }
BOOL WINAPI MoveToEx(HDC, INT, INT, LPPOINT) { return FALSE; }
BOOL WINAPI LineTo(HDC, INT, INT) { return FALSE; }
BOOL WINAPI Rectangle(HDC, INT, INT, INT, INT) { return FALSE; }
BOOL WINAPI RoundRect(HDC, INT, INT, INT, INT, INT, INT) { return FALSE; }
BOOL WINAPI Ellipse(HDC, INT, INT, INT, INT) { return FALSE; }
BOOL WINAPI Polygon(HDC, const POINT*, INT) { return FALSE; }
BOOL WINAPI BitBlt(HDC, INT, INT, INT, INT, HDC, INT, INT, DWORD) { return FALSE; }
BOOL WINAPI StretchBlt(HDC, INT, INT, INT, INT, HDC, INT, INT, INT, INT, DWORD) { return FALSE; }

}  // extern "C"
