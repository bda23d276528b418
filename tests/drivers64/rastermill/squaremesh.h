#pragma once
// A mesh of one square facing the camera (the z = 0 plane, normals towards
// -z), drawn from both windings so either side shows, its buffers made by
// the mesh: the pixel checks' stock object.
#include <cstdint>
#include <cstring>

#include "gk/gkmalloc.h"
#include "gk/scene/gkmesh.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"

namespace rmtest {

// Half-size h, the radius the level of detail reads, and the material the
// caller has painted (its colours are the test's). Its texture coordinates
// are all 0, or span 0 to textureSpan across it.
inline GKMesh* FacingSquareMesh(float h, float radius, SuperMaterial* material, float textureSpan = 0) {
  auto* mesh = new GKMesh;
  mesh->m_radius = radius;
  mesh->m_radiusSquared = radius * radius;
  auto* p = new GKPrimitive;
  p->type = kPrimIndexedTriangleList;
  p->count = 4;
  p->positions = static_cast<float*>(gkmalloc(4 * 3 * sizeof(float)));
  p->normals = static_cast<float*>(gkmalloc(4 * 3 * sizeof(float)));
  p->texcoords = static_cast<float*>(gkmalloc(4 * 2 * sizeof(float)));
  const float corners[4][2] = {{-h, -h}, {-h, h}, {h, -h}, {h, h}};
  for (int i = 0; i < 4; ++i) {
    const float position[3] = {corners[i][0], corners[i][1], 0}, normal[3] = {0, 0, -1};
    std::memcpy(p->positions + 3 * i, position, sizeof position);
    std::memcpy(p->normals + 3 * i, normal, sizeof normal);
    p->texcoords[2 * i] = corners[i][0] > 0 ? textureSpan : 0;
    p->texcoords[2 * i + 1] = corners[i][1] > 0 ? textureSpan : 0;
  }
  const uint16_t indices[12] = {0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1};
  p->indexCount = 12;
  p->indices = static_cast<uint16_t*>(gkmalloc(sizeof indices));
  std::memcpy(p->indices, indices, sizeof indices);
  p->material = material;
  mesh->AddPart(p, nullptr, nullptr, nullptr, nullptr);
  mesh->CreateBuffers();
  return mesh;
}

}  // namespace rmtest
