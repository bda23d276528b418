#pragma once
// The window side of swap chains: which link to the platform's windows is
// in use now.
#include "platform/d3d11/testhooks.h"

namespace kd3d11 {

inline constexpr uint32_t kWmSize = 0x0005;
inline constexpr uint32_t kWmSysKeyDown = 0x0104;
inline constexpr uintptr_t kVkReturn = 0x0D;

WindowLink& CurrentWindowLink();

}  // namespace kd3d11
