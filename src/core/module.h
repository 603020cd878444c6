// The library's own instance handle, recorded at process attach.
#pragma once

#include <windows.h>

namespace kova {

// Written once by the entry point; the annotation layer loads its dialogs and
// bitmaps through it.
extern HINSTANCE ModuleInstance;

}  // namespace kova
