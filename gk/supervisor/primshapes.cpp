/*
 * Computes the vertices of simple shapes and writes them into a primitive the caller supplies. A
 * builder with segment counts first works out its vertex total in 64 bits and checks it; Begin
 * then drops the old arrays and resets the record, and only after that are new arrays allocated
 * and filled. When the check fails, the record still goes through Begin and ends up with the
 * shape's type and a count of 0, so old geometry does not linger.
 */
#include "gk/supervisor/primshapes.h"

#include <cmath>
#include <cstdlib>

#include "gk/gkassert.h"
#include "gk/gkmalloc.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kSpherePi = 3.14159265359f;
constexpr float kSphereTwoPi = 6.28318530718f;
// Indices are 16-bit, so no shape may have more vertices than they address.
constexpr int64_t kMaxVertices = 0x10000;

// The size is given in elements, not bytes: a caller multiplies by the floats per vertex, and the
// element size is applied here.
template <typename T>
T* Array(int64_t elements) {
  return static_cast<T*>(gkmalloc(sizeof(T) * static_cast<size_t>(elements)));
}

// Releases what a reused record still owns and writes the layout every
// builder sets.
void Begin(GKPrimitive* p, int32_t type, int32_t count) {
  // Has to run before the fields below are overwritten: it judges the record by its old kind, and
  // the old array addresses are lost once the pointers are nulled. A record of a higher kind is
  // not freed, only overwritten.
  if (p->Kind() <= kPrimSpriteArrays) p->FreeData();
  p->type = type;
  p->count = count;
  p->positions = nullptr;
  p->colours = nullptr;
  p->texcoords = nullptr;
  p->normals = nullptr;
  p->rotations = nullptr;
  p->indexCount = 0;
  p->indices = nullptr;
}

// A segment count the shape can be built with: at least 1 and few enough
// for 16-bit indices. Anything else leaves an empty primitive.
bool SegmentsUsable(int64_t segments, int64_t vertices) { return segments >= 1 && vertices <= kMaxVertices; }

}  // namespace

void MakeCylinderPrimitive(float radius, float height, int32_t n, GKPrimitive* p) {
  if (!GK_ASSERT(p != nullptr)) return;
  // Widened before multiplying, so a huge n can't wrap round to a small total that passes the
  // check. The largest n that passes is 16383, which gives 65536 vertices.
  const int64_t vertices = 4 * int64_t{n} + 4;
  if (!GK_ASSERT(SegmentsUsable(n, vertices))) {
    Begin(p, kPrimTriangleStrip, 0);
    return;
  }
  Begin(p, kPrimTriangleStrip, static_cast<int32_t>(vertices));
  p->positions = Array<float>(vertices * 3);
  p->texcoords = Array<float>(vertices * 2);
  auto put = [p](int32_t v, float x, float y, float z, float u, float t) {
    p->positions[3 * v] = x;
    p->positions[3 * v + 1] = y;
    p->positions[3 * v + 2] = z;
    p->texcoords[2 * v] = u;
    p->texcoords[2 * v + 1] = t;
  };
  // Step n repeats the position of step 0 because u is 0 there and 1 at the start. With n = 4 the
  // first band is vertices 0 to 9 and the second 10 to 19. The second swaps top and bottom, which
  // reverses its winding, and it starts where the first ended, so the triangles joining them have
  // no visible area.
  for (int32_t k = 0; k <= n; ++k) {
    const float f = static_cast<float>(k) / static_cast<float>(n);
    const float angle = f * kTwoPi, u = 1.0f - f;
    const float x = std::cos(angle) * radius, y = std::sin(angle) * radius;
    put(2 * k, x, y, height, u, 0);
    put(2 * k + 1, x, y, 0, u, 1);
    put(2 * n + 2 + 2 * k, x, y, 0, u, 1);
    put(2 * n + 3 + 2 * k, x, y, height, u, 0);
  }
}

void MakeRingPrimitive(float a, float b, float z, int32_t n, GKPrimitive* p) {
  if (!GK_ASSERT(p != nullptr)) return;
  const int64_t vertices = 4 * int64_t{n} + 4;
  if (!GK_ASSERT(SegmentsUsable(n, vertices))) {
    Begin(p, kPrimIndexedTriangleList, 0);
    p->indices = Array<uint16_t>(0);
    return;
  }
  Begin(p, kPrimIndexedTriangleList, static_cast<int32_t>(vertices));
  p->positions = Array<float>(vertices * 3);
  p->texcoords = Array<float>(vertices * 2);
  // The angles run on past a full turn for the second n + 1 steps.
  for (int32_t k = 0; k <= 2 * n + 1; ++k) {
    const float f = static_cast<float>(k) / static_cast<float>(n);
    const float angle = f * kTwoPi, u = 1.0f - f;
    const float c = std::cos(angle), s = std::sin(angle);
    // Each step writes two vertices, hence strides of 6 position floats and 4 texture floats.
    float* outer = &p->positions[6 * k];
    outer[0] = c * b, outer[1] = s * b, outer[2] = z;
    outer[3] = c * a, outer[4] = s * a, outer[5] = 0;
    float* t = &p->texcoords[4 * k];
    t[0] = u, t[1] = 0, t[2] = u, t[3] = 1;
  }
  // Each quad in both windings, so the band shows from either side.
  static constexpr int kQuad[12] = {0, 1, 2, 1, 3, 2, 1, 0, 2, 1, 2, 3};
  p->indexCount = 12 * n;
  p->indices = Array<uint16_t>(int64_t{12} * n);
  // Quad i uses vertices 2i to 2i + 3 and shares two with its neighbour. Quad 1 becomes 2 3 4, 3 5
  // 4 for one side and 3 2 4, 3 4 5 for the other.
  for (int32_t i = 0; i < n; ++i)
    for (int e = 0; e < 12; ++e) p->indices[12 * i + e] = static_cast<uint16_t>(2 * i + kQuad[e]);
}

void MakeQuadPrimitive(float width, float height, GKPrimitive* p) {
  if (!GK_ASSERT(p != nullptr)) return;
  Begin(p, kPrimTriangleStrip, 8);
  const float hx = width * 0.5f, hy = height * 0.5f;
  // Vertices 4 and 5 repeat 2 and 3, so the strip turns back through triangles without area and
  // covers the quad again in the opposite winding. A corner keeps its texture coordinates on both
  // faces.
  const float positions[24] = {-hx, -hy, 0, hx, -hy, 0, -hx, hy,  0, hx, hy,  0,
                               -hx, hy,  0, hx, hy,  0, -hx, -hy, 0, hx, -hy, 0};
  static constexpr float kTexCoords[16] = {0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0};
  p->positions = Array<float>(24);
  p->texcoords = Array<float>(16);
  for (int i = 0; i < 24; ++i) p->positions[i] = positions[i];
  for (int i = 0; i < 16; ++i) p->texcoords[i] = kTexCoords[i];
}

void MakeSpherePrimitive(float radius, int32_t c, int32_t n, int32_t withNormals, int32_t withTexCoords,
                         GKPrimitive* p) {
  if (!GK_ASSERT(p != nullptr)) return;
  const int64_t vertices = (int64_t{c} + 1) * (int64_t{n} + 1);
  if (!GK_ASSERT(c >= 1 && n >= 1 && vertices <= kMaxVertices)) {
    Begin(p, kPrimIndexedTriangleStrip, 0);
    p->indices = Array<uint16_t>(0);
    return;
  }
  Begin(p, kPrimIndexedTriangleStrip, static_cast<int32_t>(vertices));
  p->positions = Array<float>(vertices * 3);
  if (withNormals) p->normals = Array<float>(vertices * 3);
  if (withTexCoords) p->texcoords = Array<float>(vertices * 2);
  // Goes meridian by meridian around the y axis, each from the +y pole to the -y pole in n + 1
  // consecutive vertices. Meridian c lies on meridian 0 again but carries u 0 instead of 1.
  for (int32_t i = 0; i <= c; ++i) {
    const float theta = static_cast<float>(i) * kSphereTwoPi / static_cast<float>(c);
    for (int32_t j = 0; j <= n; ++j) {
      const float phi = static_cast<float>(j) * kSpherePi / static_cast<float>(n);
      const float nx = std::sin(phi) * std::sin(theta), ny = std::cos(phi), nz = std::sin(phi) * std::cos(theta);
      const int32_t v = i * (n + 1) + j;
      p->positions[3 * v] = nx * radius;
      p->positions[3 * v + 1] = ny * radius;
      p->positions[3 * v + 2] = nz * radius;
      if (withNormals) {
        // The direction before scaling by the radius, so it already has unit length.
        p->normals[3 * v] = nx;
        p->normals[3 * v + 1] = ny;
        p->normals[3 * v + 2] = nz;
      }
      if (withTexCoords) {
        p->texcoords[2 * v] = 1.0f - static_cast<float>(i) / static_cast<float>(c);
        p->texcoords[2 * v + 1] = static_cast<float>(j) / static_cast<float>(n);
      }
    }
  }
  // Down one pair of meridians and up the next, the runs joined by repeated
  // indices.
  const int64_t indexCount = int64_t{c} * (n + 1) * 2;
  p->indexCount = static_cast<int32_t>(indexCount);
  p->indices = Array<uint16_t>(indexCount);
  uint16_t* out = p->indices;
  int32_t g = 0, s = 1;
  // Even slices run down with the partner vertex on the next meridian, odd ones run up with it on
  // the previous one. For c = 2 and n = 2 this writes 0 0 3 1 4 2, then 8 8 5 7 4 6.
  for (int32_t i = 0; i < c; ++i) {
    *out++ = static_cast<uint16_t>(g);
    for (int32_t k = 0; k < n; ++k) {
      *out++ = static_cast<uint16_t>(g);
      *out++ = static_cast<uint16_t>(g + (n + 1) * s);
      g += s;
    }
    *out++ = static_cast<uint16_t>(g);
    if (i % 2 == 0) {
      // Jumps from the bottom of meridian i to the bottom of meridian i + 2. Both are the same
      // pole, so the join covers no area.
      g += 2 * n + 2;
      s = -1;
    } else {
      s = 1;
    }
  }
}
