#pragma once
// A shared, reference-counted material record. Stand-in until the render core
// is built: the fields that the collision display and the mesh parts use.
#include <cstdint>

struct SuperMaterial {
  float diffuse[4] = {1.0f, 0.6f, 0.0f, 1.0f};
  uint32_t flags = 0;  // bit 0: translucent
  char* name = nullptr;
  int32_t references = 1;
};
