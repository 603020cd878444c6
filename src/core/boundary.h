// The one place where exceptions turn into result codes. Every export runs
// its body through `guarded`, so nothing is ever thrown across the boundary;
// and each starts with the wide vector registers' upper halves unused, so
// that the caller's code leaves our vector loops their speed.
#pragma once

#include <new>

#include "status.h"
#include "vector_state.h"

namespace kova {

// Runs `body`; a Failure becomes its code, running out of memory becomes
// `onMemory`, anything else `onOther`. Failures were shown where they were
// found; the two fall-backs are shown here.
template <class Result, class Body>
Result guarded(Result onMemory, Result onOther, short showErrors, Body&& body) noexcept {
  ClearUpperVectorHalves();
  try {
    return body();
  } catch (const Failure& f) {
    return static_cast<Result>(f.code);
  } catch (const std::bad_alloc&) {
    ShowErrorString(static_cast<short>(onMemory), showErrors);
    return onMemory;
  } catch (...) {
    ShowErrorString(static_cast<short>(onOther), showErrors);
    return onOther;
  }
}

// For functions that return a handle or pointer: any exception gives null.
template <class Body>
auto guardedHandle(Body&& body) noexcept -> decltype(body()) {
  ClearUpperVectorHalves();
  try {
    return body();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace kova
