#pragma once
// The layer's log: each line goes to standard error and into a bounded list
// that tests read.
#include <string>
#include <vector>

namespace kd3d11 {

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kd3d11
