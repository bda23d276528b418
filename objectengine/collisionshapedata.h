#pragma once
// The description of what an object collides with, as the shape tests take
// it: the kind of shape, its bounding sphere and its collision model.
#include <cstdint>

struct OBBModel;

enum CollisionShapeKind : int32_t {
  kShapeNone = 0,
  kShapeTree = 1,
  kShapeLine = 2,  // the model's triangles are segments (first and third vertex equal)
  kShapeSphere = 3,
};

struct CollisionShape {
  float radius = 0;
  float radiusSquared = 0;
  OBBModel* model = nullptr;
  int32_t kind = kShapeNone;
};
