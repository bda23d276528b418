#pragma once
// The nine-slice mesh shared by the segmented image, the progress bar and
// the skinned panel: a 4 x 4 grid of vertices whose border rows and columns
// keep their pixel size while the centre stretches, clipped on the vertices
// so that an image costs one draw call and no scissor state.
#include <cstdint>

#include "include/gkprimitive.h"

class GKGL;
struct SuperMaterial;

// How the image lies in the window: 0 as is, 1 mirrored, 3 upside down and
// mirrored, 2 and 4 the axes swapped (a quarter turn). Other values count
// as 0 for the grid.
using SliceStyle = int32_t;

struct NineSliceMesh {
  static constexpr int kVertices = 16;
  static constexpr int kIndices = 54;

  NineSliceMesh();
  NineSliceMesh(const NineSliceMesh&) = delete;
  NineSliceMesh& operator=(const NineSliceMesh&) = delete;

  // Vertex (row r, column c) is number 4r + c.
  float positions[3 * kVertices] = {};
  float texcoords[2 * kVertices] = {};
  uint16_t indices[kIndices] = {};
  // Indexed triangles over the grid, or in the plain case a strip over the
  // first four vertices; nothing to draw until the first build.
  GKPrimitive primitive;
  bool built = false;
  bool plain = false;

  // Draws the mesh with the material (textures loaded first); nothing
  // before the first build. The driver keeps the material.
  void Draw(GKGL* gl, SuperMaterial* material);
};

// Builds the mesh for the rectangle (x, y, w, h) cut to clip (left, top,
// right, bottom). scaleX and scaleY are pixels per whole texture unit of the
// horizontal and vertical borders; both 0 makes one stretched quad.
// texRect is the whole image's texture rectangle, slices the centre cell's
// (u0, v0, u1, v1 each). 1 when the mesh was rebuilt; 0 when the rectangle
// lies entirely outside the clip, and the mesh keeps its former contents.
int BuildNineSlice(float x, float y, float w, float h, const float* clip, float scaleX, float scaleY,
                   const float* texRect, const float* slices, SliceStyle style, NineSliceMesh& mesh);
