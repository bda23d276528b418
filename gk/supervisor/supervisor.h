#pragma once
// The render supervisor. Stand-in until the render core is built: only the
// material requests, without the material map (every request gives a new
// record).
#include "gk/supervisor/supermat.h"

class Supervisor {
 public:
  // A material with a reference added; null gives a new unnamed one.
  SuperMaterial* GetMaterial(const char* /*name*/) { return new SuperMaterial; }
  void ReleaseMaterial(SuperMaterial* material) {
    if (material && --material->references < 1) delete material;
  }
};

// The one instance, published by its constructor; null before and after.
inline Supervisor* g_supervisor = nullptr;
