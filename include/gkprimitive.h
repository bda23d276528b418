#pragma once
// Immediate geometry: a primitive's type, its vertex arrays and indices, as
// the shape builders fill it and GKGL::DrawPrimitive and GKGL::DrawVB draw it.
// Every array comes from gkmalloc and belongs to the record; the owner
// releases them with FreeData and then frees the record itself (delete).
#include <cstdint>

struct SuperMaterial;

// Primitive types, the low byte of GKPrimitive::type.
enum GKPrimitiveType : int32_t {
  kPrimPoints = 0,
  kPrimSprites = 1,  // a camera-facing quad per vertex
  kPrimLineStrip = 2,
  kPrimLineList = 3,
  kPrimTriangleArrays = 4,  // a triangle fan over the arrays of a strip
  kPrimTriangleStrip = 5,
  kPrimIndexedTriangleList = 6,
  kPrimIndexedTriangleStrip = 7,
  kPrimSpriteArrays = 8,  // the arrays of sprites; drawn as nothing
};

// Bits of GKPrimitive::type above the low byte.
constexpr int32_t kPrimTwoTexCoordSets = 0x2000;  // set 0 for all vertices, then set 1
constexpr int32_t kPrimScreenSpace = 0x4000;
constexpr int32_t kPrimScreenSpace2 = 0x8000;

struct GKPrimitive {
  // Used by GKGL::SetMaterial when no material is set at draw time.
  SuperMaterial* material = nullptr;
  int32_t type = 0;
  int32_t count = 0;             // vertices
  float* positions = nullptr;    // three per vertex
  float* colours = nullptr;      // four per vertex, or null
  union {                        // (the sprite types read the second member)
    float* texcoords = nullptr;  // two per vertex (two blocks with kPrimTwoTexCoordSets)
    float spriteSize;            // sprites: one size for all, 1.0 at creation
  };
  union {
    float* normals = nullptr;  // three per vertex, or null
    float* sizes;              // sprites: one size per vertex, or null
  };
  union {
    float* rotations = nullptr;  // sprites: one rotation per vertex, or null
    int32_t indexCount;          // the indexed types
  };
  uint16_t* indices = nullptr;

  int32_t Kind() const { return type & 0xFF; }
  bool IsSprites() const { return Kind() == kPrimSprites || Kind() == kPrimSpriteArrays; }
  bool IsIndexed() const { return Kind() == kPrimIndexedTriangleList || Kind() == kPrimIndexedTriangleStrip; }
  bool HasTexCoords() const { return Kind() >= kPrimTriangleArrays && Kind() <= kPrimIndexedTriangleStrip; }

  // Frees the arrays the type owns and nulls their fields; the vertex count
  // becomes 0. An unknown type is reported on standard output and keeps its
  // arrays. Calling it twice does no harm.
  void FreeData();
};

// A new record of the type and vertex count with the arrays its type needs
// allocated (uninitialised); the other fields zero. Owned by the caller.
GKPrimitive* CreateGKPrimitive(int32_t type, int32_t count);
