#pragma once
// The limits both mesh file readers (the GL2 files and the packs) hold a
// file to.
#include <cstdint>

// 16-bit indices address at most this many vertices.
inline constexpr uint32_t kGafMaxVertices = 65536;
// Files larger than this are refused rather than read into memory.
inline constexpr int64_t kGafMaxFileBytes = int64_t{1} << 30;
