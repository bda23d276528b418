#pragma once
// The vertex-program effect of bump-mapped materials: the generic vertex
// parameters, and mesh-part buffers that carry each vertex's tangent and
// binormal, derived from the texture coordinates of the triangles about it.
#include "gk/supervisor/gkbasevpeffect.h"

// Vertex format codes and strides of the tangent-space layouts.
constexpr int32_t kVertexFormatTangentSpace = 0x140312;
constexpr int32_t kVertexFormatTangentSpaceTwoSets = 0x500412;
constexpr int32_t kStrideTangentSpace = 56;
constexpr int32_t kStrideTangentSpaceTwoSets = 64;

class GKdot3Effect : public GKBaseVPEffect {
 public:
  explicit GKdot3Effect(int32_t vertexLayout);
  // Creates the part's vertex and index buffers and fills what locks; 1.
  int32_t BuildVertexBuffer(GKGL* gl, MeshPart* part) override;
};

// The creators of the factory table: one texture-coordinate pair, or two.
GKEffect* CreateDot3Effect();
GKEffect* CreateDot3V2PEffect();
