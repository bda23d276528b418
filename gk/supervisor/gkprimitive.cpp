// Creation and release of immediate geometry.
#include "include/gkprimitive.h"

#include <cstdio>
#include <cstdlib>

#include "gk/gkassert.h"
#include "gk/gkmalloc.h"

namespace {

// Widens count to size_t before multiplying, so the byte total is not computed in 32-bit int; 4
// vertices of 3 floats take 48 bytes. count must not be negative here.
float* FloatArray(int32_t count, int perVertex) {
  return static_cast<float*>(gkmalloc(sizeof(float) * perVertex * static_cast<size_t>(count)));
}

// Takes the pointer by reference so the member itself becomes null. A second FreeData then frees
// null, which does nothing.
template <typename T>
void Release(T*& array) {
  std::free(array);
  array = nullptr;
}

}  // namespace

GKPrimitive* CreateGKPrimitive(int32_t type, int32_t count) {
  // A negative count would ask the allocator for an absurd size and end the run.
  if (!GK_ASSERT(count >= 0)) count = 0;
  auto* p = new GKPrimitive;
  p->type = type;
  p->count = count;
  // The low byte alone picks the arrays, so flags above it, like the screen-space one glow.cpp
  // adds to a strip, do not change the allocation.
  switch (type & 0xFF) {
    case kPrimPoints:
    case kPrimLineStrip:
    case kPrimLineList:
      p->positions = FloatArray(count, 3);
      break;
    case kPrimSprites:
      p->positions = FloatArray(count, 3);
      p->spriteSize = 1.0f;
      break;
    case kPrimTriangleArrays:
    case kPrimTriangleStrip:
      p->positions = FloatArray(count, 3);
      p->texcoords = FloatArray(count, 2);
      break;
    case kPrimIndexedTriangleList:
    case kPrimIndexedTriangleStrip:
      p->positions = FloatArray(count, 3);
      p->texcoords = FloatArray(count, 2);
      // No index count is passed in, so this block has no room for indices; storage must be
      // provided before any are written.
      p->indices = static_cast<uint16_t*>(gkmalloc(0));
      break;
    default:
      break;
  }
  return p;
}

void GKPrimitive::FreeData() {
  switch (Kind()) {
    case kPrimSprites:
    case kPrimSpriteArrays:
      Release(colours);
      Release(sizes);
      Release(positions);
      Release(rotations);
      break;
    case kPrimTriangleArrays:
    case kPrimTriangleStrip:
      Release(positions);
      Release(colours);
      Release(texcoords);
      Release(normals);
      break;
    case kPrimIndexedTriangleList:
    case kPrimIndexedTriangleStrip:
      Release(positions);
      Release(colours);
      Release(texcoords);
      Release(normals);
      Release(indices);
      indexCount = 0;
      break;
    case kPrimPoints:
    case kPrimLineStrip:
    case kPrimLineList:
      Release(positions);
      Release(colours);
      break;
    default:
      std::printf("GKPrimitive::FreeData: Unknown primitive %d\n", Kind());
      break;
  }
  count = 0;
}
