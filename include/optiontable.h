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

// Whether an option's value names one of its labels, the first `most` of
// them at most; a value outside them (a script's table too short, or a number
// no label has) is no choice.
inline bool ChoiceHasLabel(const OptionEntry& entry, int32_t most = INT32_MAX) {
  if (!entry.labels || entry.value < 0) return false;
  int32_t k = 0;
  while (k <= entry.value && k < most && entry.labels[k]) ++k;
  return entry.value < k;
}

struct OptionTable {
  OptionEntry* entries = nullptr;
  int32_t count = 0;
};
