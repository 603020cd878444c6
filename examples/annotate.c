/*
 * annotate.c - the smallest host of the annotation layer: a window that shows
 * an image and forwards paint, mouse and menu messages to the layer.
 *
 *   annotate IMAGE.BMP [NOTES.ANN]
 *
 * Right-click on empty space for the New menu, drag to create, click to
 * select, right-click a selected object for its menu. Keys: + and - zoom,
 * S saves page 0 to NOTES.ANN (default annotate.ann), L loads it, B burns
 * the annotations into the image, Delete clears the set.
 */
#include <windows.h>

#include <stdio.h>

#include "kova.h"

#define KEY 1 /* our one annotation set */

static HBITMAP image;
static int imageWidth, imageHeight;
static double zoom = 1.0;
static const char* notes = "annotate.ann";

static void paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (image != NULL) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, image);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, 0, 0, (int)(imageWidth * zoom), (int)(imageHeight * zoom), memory, 0, 0,
               imageWidth, imageHeight, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  /* The annotations go over the image, in the same paint. */
  DrawAnnotation(KEY, zoom, 0, 0, 0, 0, 0, dc);
  EndPaint(window, &ps);
}

static void key(HWND window, WPARAM code) {
  switch (code) {
    case VK_ADD:
    case VK_OEM_PLUS: zoom *= 1.25; break;
    case VK_SUBTRACT:
    case VK_OEM_MINUS: zoom /= 1.25; break;
    case 'S': SaveAnnotation(KEY, 0, notes); return;
    case 'L': LoadAnnotation(KEY, 0, notes); break;
    case 'B': HardDrawAnnotation(KEY, image); break;
    case VK_DELETE: ClearAnnotation(KEY); break;
    default: return;
  }
  InvalidateRect(window, NULL, TRUE);
}

static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: paint(window); return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN: MouseMon(KEY, message, wParam, lParam); return 0;
    /* The layer's popup menus send their choice here. */
    case WM_COMMAND: MenuMsg(KEY, LOWORD(wParam)); return 0;
    case WM_KEYDOWN: key(window, wParam); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

int main(int argc, char** argv) {
  WNDCLASSA c = {0};
  HWND window;
  MSG m;
  BITMAP info;
  HPALETTE palette = NULL;
  if (argc < 2) {
    fprintf(stderr, "usage: annotate IMAGE.BMP [NOTES.ANN]\n");
    return 2;
  }
  if (argc > 2) notes = argv[2];
  readbmpfile(argv[1], 24, 0, &image, &palette, 0, NULL, 1);
  if (image == NULL) return 1;
  GetObjectA(image, sizeof info, &info);
  imageWidth = info.bmWidth;
  imageHeight = info.bmHeight;

  c.lpfnWndProc = procedure;
  c.hInstance = GetModuleHandleA(NULL);
  c.hCursor = LoadCursor(NULL, IDC_ARROW);
  c.hbrBackground = (HBRUSH)GetStockObject(GRAY_BRUSH);
  c.lpszClassName = "KovaAnnotate";
  RegisterClassA(&c);
  window = CreateWindowA("KovaAnnotate", "Kova annotate", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                         CW_USEDEFAULT, CW_USEDEFAULT, imageWidth + 40, imageHeight + 60, NULL,
                         NULL, c.hInstance, NULL);
  InitAnnotation(KEY, window, 0, NULL, NULL, NULL, NULL, NULL, "stamps.ann");
  LoadAnnotation(KEY, 0, notes);
  while (GetMessageA(&m, NULL, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  DestroyAnnotation(KEY);
  DeleteObject(image);
  if (palette != NULL) DeleteObject(palette);
  return 0;
}
