#pragma once
// Meshes whose driver vertices carry a packed colour: the star quads of a
// star field (position, colour, texture coordinates) and the vertex-coloured
// shells of a planet atmosphere (position and colour). Their parts draw
// with whatever material the caller set.
#include <cstdint>

#include "gk/scene/gkmesh.h"

class StarMesh : public GKMesh {
 public:
  StarMesh() = default;
  // The translucent parts for a pass other than 0, else the opaque ones.
  void Render(GKGL* gl, int32_t pass) override;
  // 24-byte vertices: position, colour bytes, texture coordinates.
  void CreateBuffers() override;

 protected:
  ~StarMesh() override = default;
  void BuildBuffers(bool withTexCoords);
};

class AtmosphereMesh : public StarMesh {
 public:
  AtmosphereMesh() = default;
  // 16-byte vertices: position and colour bytes.
  void CreateBuffers() override;

 protected:
  ~AtmosphereMesh() override = default;
};

// Writes the colour's bytes in the order the driver reads them: R, G, B, A
// when swapped is false, else B, G, R, A.
void PackStarColour(const float rgba[4], bool swapped, uint8_t out[4]);
