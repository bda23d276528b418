#pragma once
// The layer's log: each line goes to standard error and into a bounded list
// that tests read.
#include <string>
#include <vector>

#include "platform/d3d11/comtypes.h"

namespace kd3d11 {

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logs why the call refused its arguments and answers E_INVALIDARG.
inline HRESULT Refuse(const char* call, const char* why) {
  Log("%s: %s", call, why);
  return E_INVALIDARG;
}

}  // namespace kd3d11
