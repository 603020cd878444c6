// Result codes and the one way a failure reaches the user: ShowErrorString.
#pragma once

#include "kova.h"

namespace kova {

using Status = short;

constexpr Status kOk = KOVA_OK;
constexpr Status kFail = KOVA_FAIL;

// Shows the string-table text of `code` in a message box captioned "Error"
// when `showErrors` is exactly 1. Looks the module up by its file name.
void ShowErrorString(short code, short showErrors);

// Shows `code` (as ShowErrorString does) and returns it: the one line with
// which a function reports a failure at the point where it finds it.
inline Status report(Status code, short showErrors) {
  ShowErrorString(code, showErrors);
  return code;
}

// Thrown where a failure is found, after it was shown, and caught at the
// export boundary, which returns `code`. Used where a failure must unwind
// through code that is not ours (the JPEG and PNG libraries' error exits).
struct Failure {
  Status code;
};

}  // namespace kova
