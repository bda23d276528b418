/*
 * Builds a one-triangle collision model over its own two points and resizes it in place. The model
 * points into this object's members, so it lives only as long as they do.
 */
#include "objects/linemodel.h"

namespace {
constexpr float kHalfExtent = 0.01f;
}  // namespace

LineModel::LineModel() {
  node.axis[0] = {1, 0, 0};
  node.axis[1] = {0, 1, 0};
  node.axis[2] = {0, 0, 1};
  node.half[0] = node.half[1] = node.half[2] = kHalfExtent;
  node.size = kHalfExtent * kHalfExtent * kHalfExtent;
  node.face = &face;
  face.v[0] = &verts[0];
  face.v[1] = &verts[0];
  face.v[2] = &verts[1];
  model.numnodes = 1;
  model.numfaces = 1;
  model.numverts = 2;
  model.nodes = &node;
  model.faces = &face;
  model.verts = verts;
  model.radius = kLineShapeRadius;
  model.radiusSquared = kLineShapeRadius * kLineShapeRadius;
}

// Moves only the first point and relies on the second still being at the origin, so Extend must
// not come before it. A length of 40 puts the centre at z = -20.
void LineModel::Stretch(float length) {
  verts[0] = {0, 0, -length};
  node.centre.z = -length / 2;
  node.half[2] = length;
  node.size = node.half[0] * node.half[1] * node.half[2];
  model.radius = length;
  model.radiusSquared = length * length;
}

void LineModel::Extend(float length) {
  verts[0] = {0, 0, 0};
  verts[1] = {0, 0, length};
  node.centre.z = length / 2;
  node.half[2] = length;
  node.size = node.half[0] * node.half[1] * node.half[2];
  model.radius = length;
  model.radiusSquared = length * length;
}
