#pragma once
// The generic vertex-program effect: the base's parameters, and mesh-part
// buffers in its layout (position, normal and one or two texture-coordinate
// pairs).
#include "gk/supervisor/gkbasevpeffect.h"

// Vertex format codes and strides of the two layouts.
constexpr int32_t kVertexFormatOneTexCoord = 0x112;
constexpr int32_t kVertexFormatTwoTexCoords = 0x212;
constexpr int32_t kStrideOneTexCoord = 32;
constexpr int32_t kStrideTwoTexCoords = 40;

class GKVPEffect : public GKBaseVPEffect {
 public:
  explicit GKVPEffect(int32_t vertexLayout);
  // Creates the part's vertex and index buffers and fills what locks; 1.
  int32_t BuildVertexBuffer(GKGL* gl, MeshPart* part) override;
};

// The creators of the factory table: one texture-coordinate pair, or two.
GKEffect* CreateGenericVPEffect();
GKEffect* CreateGenericV2PEffect();
