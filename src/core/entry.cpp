// The DLL's entry point, its message box routine and the version export.
#include <windows.h>

#include "core/module.h"
#include "core/status.h"

namespace kova {

HINSTANCE ModuleInstance = nullptr;
namespace {
DWORD ThreadSlot = TLS_OUT_OF_INDEXES;
}  // namespace

void ShowErrorString(short code, short showErrors) {
  if (showErrors != 1) return;
  // Found by file name, not through ModuleInstance: a renamed copy of the
  // library reports that it cannot find itself.
  HMODULE module = GetModuleHandleA("KOVA2001.DLL");
  if (module == nullptr) {
    MessageBoxA(nullptr, "Could not get module handle", "Error", MB_OK);
    return;
  }
  char text[80];
  int length = LoadStringA(module, static_cast<UINT>(static_cast<int>(code)), text, sizeof text);
  if ((length & 0xFFFF) != 0) {
    MessageBoxA(nullptr, text, "Error", MB_OK);
  } else {
    MessageBoxA(nullptr, "Could not find String", "Error", MB_OK);
  }
}

}  // namespace kova

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  using namespace kova;
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      ModuleInstance = instance;
      ThreadSlot = TlsAlloc();
      if (ThreadSlot == TLS_OUT_OF_INDEXES) return FALSE;
      return TlsSetValue(ThreadSlot, nullptr) ? TRUE : FALSE;
    case DLL_THREAD_ATTACH: return TlsSetValue(ThreadSlot, nullptr) ? TRUE : FALSE;
    case DLL_PROCESS_DETACH: TlsFree(ThreadSlot); return TRUE;
    default: return TRUE;
  }
}

extern "C" double KOVA_API kova_getversion() { return 6.0; }
