#pragma once
// A polyline drawn as a textured strip that faces the camera: beams, fences
// and lightning bolts. Its owner moves the points and changes the half-width
// between frames; the strip is built from them when it is drawn.
//
// Stand-in until the effect objects are built: the material, the points,
// the half-width, straight laying and posting; no strip is built and nothing
// is drawn. The effects work replaces this header in place.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "gk/gkvector.h"
#include "gk/scene/gkobject.h"
#include "include/supermaterial.h"

class GKTexturedLine : public GKObject {
 public:
  // Two points, from start to end.
  GKTexturedLine(SuperMaterial* material, const Float3* start, const Float3* end, float halfWidth)
      : m_material(material), m_halfWidth(halfWidth), m_points(2) {
    if (start) m_points[0] = *start;
    if (end) m_points[1] = *end;
  }
  // segments + 1 points laid straight from start to end.
  GKTexturedLine(SuperMaterial* material, const Float3* start, const Float3* end, int segments, float halfWidth)
      : m_material(material), m_halfWidth(halfWidth), m_points(static_cast<size_t>(segments < 1 ? 2 : segments + 1)) {
    const Float3 a = start ? *start : Float3{};
    const Float3 b = end ? *end : Float3{};
    SetStraight(&a, &b, static_cast<int>(m_points.size()));
  }
  GKTexturedLine(const GKTexturedLine&) = delete;
  GKTexturedLine& operator=(const GKTexturedLine&) = delete;

  // Plain lines are not copied for instancing.
  GKObject* Clone() override { return nullptr; }
  void Update(float /*dt*/) override {}

  // Point i of n = a + (b − a) × t, t from 0 growing by 1 / (n − 1) per
  // point; n is held to the points the line has.
  void SetStraight(const Float3* a, const Float3* b, int n) {
    if (!a || !b || n < 1) return;
    const size_t count = std::min(static_cast<size_t>(n), m_points.size());
    const float step = count > 1 ? 1.0f / static_cast<float>(count - 1) : 0.0f;
    float t = 0;
    for (size_t i = 0; i < count; ++i, t += step) m_points[i] = *a + (*b - *a) * t;
  }

  size_t PointCount() const { return m_points.size(); }

  SuperMaterial* m_material;  // not owned
  float m_halfWidth;
  std::vector<Float3> m_points;
};
