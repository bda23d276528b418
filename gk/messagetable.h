#pragma once
#include <cstdint>

constexpr uint32_t kMessageTableCount = 337;
// The program's built-in table; entries may be null.
extern const char* const g_default_message_table[kMessageTableCount];
