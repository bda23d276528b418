#pragma once
// Shared, reference-counted materials, textures and decoded images. The
// material and texture records are shared with the graphics driver
// (include/supermaterial.h); the supervisor keeps them in its caches by
// name, letter case aside (supermat.cpp, superimage.cpp).
#include <cstdint>
#include <string>

#include "include/supermaterial.h"

struct GImage;

// Load flag bit of Supervisor::GetTexture: load without ticking the
// loading screen.
constexpr int32_t kTextureNoTick = 0x400;

// Orders names byte by byte with ASCII letters folded to lower case.
struct CaseInsensitiveLess {
  using is_transparent = void;
  static int Compare(const char* a, const char* b);
  bool operator()(const char* a, const char* b) const { return Compare(a, b) < 0; }
  bool operator()(const std::string& a, const std::string& b) const { return Compare(a.c_str(), b.c_str()) < 0; }
  bool operator()(const std::string& a, const char* b) const { return Compare(a.c_str(), b) < 0; }
  bool operator()(const char* a, const std::string& b) const { return Compare(a, b.c_str()) < 0; }
};

// An entry of the image cache.
struct ImageCacheEntry {
  int32_t references = 0;
  GImage* image = nullptr;
};
