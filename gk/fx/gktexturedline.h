#pragma once
// A polyline drawn as a textured strip that faces the camera: beams, fences,
// trails and lightning bolts. Its owner moves the points and changes the
// half-width between frames; the strip is built from them when it is drawn,
// never thinner on screen than about 1.75 pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gk/gkgeometry.h"
#include "gk/gkvector.h"
#include "gk/scene/gkobject.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"

// False only when both ends lie outside one of the six planes.
bool SegmentInFrustum(const FrustumPlanes& planes, const Float3& a, const Float3& b);

class GKTexturedLine : public GKObject {
 public:
  // Two points, from start to end.
  GKTexturedLine(SuperMaterial* material, const Float3* start, const Float3* end, float halfWidth);
  // segments + 1 points laid straight from start to end.
  GKTexturedLine(SuperMaterial* material, const Float3* start, const Float3* end, int segments, float halfWidth);
  // capacity points (at least 2), their positions left to the caller.
  GKTexturedLine(SuperMaterial* material, unsigned capacity, float halfWidth);
  GKTexturedLine(const GKTexturedLine&) = delete;
  GKTexturedLine& operator=(const GKTexturedLine&) = delete;
  ~GKTexturedLine() override = default;

  // Plain lines are not copied for instancing.
  GKObject* Clone() override { return nullptr; }
  void Move(float /*dt*/) override {}
  void Update(float /*dt*/) override {}
  void Render(GKGL* gl, int pass) override;
  void Draw(GKGL* /*gl*/) override {}

  // Sizes the strip for the capacity and points the primitive at it: a
  // triangle strip of two vertices per point in use, no colours.
  void InitStrip(SuperMaterial* material);
  // Point i of n = a + (b − a) × t, t from 0 growing by 1 / (n − 1) per
  // point; n is held to the points the line has.
  void SetStraight(const Float3* a, const Float3* b, int n);

  size_t PointCount() const { return m_count; }
  size_t Capacity() const { return m_points.size(); }

  // Declared first: the constructors' initialisers fill it.
  std::vector<float> m_stripVertices;   // 2 × capacity positions: (left, right) per point
  std::vector<float> m_stripTexCoords;  // 2 × capacity (u, v)
  GKPrimitive m_strip;
  float m_halfWidth;
  std::vector<Float3> m_points;  // capacity positions
  uint32_t m_count = 0;          // points in use

 protected:
  // u across the strip, v = i / (n − 1) along it.
  void SetTexCoords();
  // Whether the line is drawn in this pass: translucent materials in pass
  // 1, others in pass 0.
  static bool DrawsInPass(const SuperMaterial* material, int pass);
  // The strip's offset vector for segment (p, q) seen from eye, of length
  // width; zero for a segment pointing at the eye.
  static Float3 SideOf(const Float3& p, const Float3& q, const Float3& eye, float width);
  // Adds p ∓ side to vertex pair i.
  void AddPair(size_t i, const Float3& p, const Float3& side);
  void SetPair(size_t i, const Float3& p, const Float3& side);
  // Halves the inner pairs, which hold the sum of two segments' offsets.
  void HalveInnerPairs();

 public:
  SuperMaterial* m_material;  // not owned
};
