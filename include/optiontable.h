#pragma once
// The driver's video options as the options screen shows them
// (GKGL::GetOptions). The table lives in the driver, which rebuilds it on
// every call; the caller edits the values in place and hands the same table
// to GKGL::SetOptions.
#include <cstdint>

struct OptionEntry {
  const char* title = nullptr;
  const char** labels = nullptr;  // null-terminated
  int32_t value = 0;              // index into labels
};

struct OptionTable {
  OptionEntry* entries = nullptr;
  int32_t count = 0;
};
