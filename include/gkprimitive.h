#pragma once
// Immediate geometry handed to the graphics driver. Stand-in until the
// graphics interface is built: the record and its creation and release only.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "gk/gkmalloc.h"

struct SuperMaterial;

struct GKPrimitive {
  SuperMaterial* material = nullptr;
  int32_t type = 0;  // low byte: 6 indexed triangle list, ...
  int32_t count = 0;
  float* positions = nullptr;  // three per vertex
  float* colours = nullptr;
  float* texcoords = nullptr;  // two per vertex
  float* normals = nullptr;    // three per vertex
  int32_t indexCount = 0;
  uint16_t* indices = nullptr;

  // Frees the arrays the type owns; the record itself stays with its owner.
  void FreeData() {
    int t = type & 0xFF;
    if (t > 8) {
      std::printf("GKPrimitive::FreeData: Unknown primitive %d\n", type);
    } else {
      std::free(positions), positions = nullptr;
      std::free(colours), colours = nullptr;
      if (t >= 4 && t <= 7) {
        std::free(texcoords), texcoords = nullptr;
        std::free(normals), normals = nullptr;
      }
      if (t == 6 || t == 7) {
        std::free(indices), indices = nullptr;
        indexCount = 0;
      }
    }
    count = 0;
  }
};

// Stand-in: the triangle-list types only (positions, texture coordinates and
// an empty index array).
inline GKPrimitive* CreateGKPrimitive(int32_t type, int32_t count) {
  auto* p = new GKPrimitive;
  p->type = type;
  p->count = count;
  int t = type & 0xFF;
  if (t <= 7) p->positions = static_cast<float*>(gkmalloc(sizeof(float) * 3 * (count > 0 ? count : 1)));
  if (t >= 4 && t <= 7) p->texcoords = static_cast<float*>(gkmalloc(sizeof(float) * 2 * (count > 0 ? count : 1)));
  if (t == 6 || t == 7) p->indices = static_cast<uint16_t*>(gkmalloc(1));
  return p;
}
