#pragma once
// A light of the 3-D scene. A graphics driver keeps the address of a light in
// one of its eight hardware light slots and reads its direction (the position
// of a directional light) and colour; the record stays its creator's.
//
// Stand-in until the scene lights are built: the light's values with their
// defaults, without registration with the render core. The scene-light work
// replaces this header in place.
#include <cstdint>

#include "gk/scene/gk3dobject.h"

class GKLight : public GK3DObject {
 public:
  // 0 directional (a hardware light of the driver), 1 point, 2 spot.
  explicit GKLight(int32_t type = 0) : m_lighttype(type) {
    m_visible = 0;
    m_radius = 100;
  }

  int32_t m_lighttype;
  float m_lightcolor[3] = {};
  float m_range = 100;
  float m_falloff[3] = {1, 0, 0};
  float m_coneangle = 0;  // radians; a spot light's cone
  // Derived from the cone angle where a copy is made for a driver: 1/sin and
  // the squared cosine of the angle (0 and 1 without a cone).
  float m_spot[2] = {};
};
