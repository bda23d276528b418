#pragma once
// A message that meets fewer free bits than this in a data packet waits for
// the next packet rather than start or continue a fragment set.
#include <cstdint>

inline constexpr int32_t kMinFragmentBits = 128;
