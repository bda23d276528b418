#pragma once
// A transform node of the 3-D scene graph: position, orientation and scale
// relative to its parent. Stand-in until the scene objects are built: the
// transform fields, the parent link and the world transform that the render
// core reads; no posting, children list or motion. The scene-graph work
// replaces this header in place.
#include <cstdint>

#include "gk/gkmatrix.h"
#include "gk/gkquat.h"
#include "gk/gkvector.h"

class GK3DObject {
 public:
  GK3DObject() = default;
  virtual ~GK3DObject() = default;
  GK3DObject(const GK3DObject&) = default;
  GK3DObject& operator=(const GK3DObject&) = default;

  // The position and orientation in world space through the parent chain.
  // The object's own scale is not part of it; either output may be null.
  void GetWorldTransform(Float3* position, Quat* orientation) const {
    Float3 p = m_pos;
    Quat q = m_orient;
    for (const GK3DObject* a = m_parent; a; a = a->m_parent) {
      Matrix3 r;
      QuatToMatrix3(r, a->m_orient);
      if (a->m_flags & kScaled) p = {p.x * a->m_scale.x, p.y * a->m_scale.y, p.z * a->m_scale.z};
      p = Float3{r.m[0][0] * p.x + r.m[1][0] * p.y + r.m[2][0] * p.z,
                 r.m[0][1] * p.x + r.m[1][1] * p.y + r.m[2][1] * p.z,
                 r.m[0][2] * p.x + r.m[1][2] * p.y + r.m[2][2] * p.z} +
          a->m_pos;
      q.Multiply(a->m_orient);
    }
    if (position) *position = p;
    if (orientation) *orientation = q;
  }

  static constexpr uint32_t kScaled = 4;
  static constexpr uint32_t kCastsShadows = 8;

  int32_t m_visible = 1;
  Float3 m_pos;
  Float3 m_scale{1, 1, 1};
  float m_radius = 0;
  Quat m_orient;
  GK3DObject* m_parent = nullptr;  // not owned
  uint32_t m_flags = kCastsShadows;
};
