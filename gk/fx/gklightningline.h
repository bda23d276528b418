#pragma once
// A crackling bolt: a textured line whose inner points are thrown about
// every frame between two fixed end points. The lightning equipment moves
// the end points to the weapon and its target.
//
// Stand-in until the effect objects are built: the end points, laying the
// points evenly between them and copying; the points are not thrown about.
// The effects work replaces this header in place.
#include "gk/fx/gktexturedline.h"

class GKLightningLine : public GKTexturedLine {
 public:
  GKLightningLine(SuperMaterial* material, const Float3* start, const Float3* end, int segments, float halfWidth,
                  float amplitude)
      : GKTexturedLine(material, start, end, segments, halfWidth), m_amplitude(amplitude) {
    if (start) m_start = *start;
    if (end) m_end = *end;
  }

  // A new bolt of the same material, end points, segments, width and
  // amplitude.
  GKObject* Clone() override {
    return new GKLightningLine(m_material, &m_start, &m_end, static_cast<int>(PointCount()) - 1, m_halfWidth,
                               m_amplitude);
  }

  // Stores the ends and lays every point evenly between them.
  void SetEndpoints(const Float3* start, const Float3* end) {
    if (!start || !end) return;
    m_start = *start;
    m_end = *end;
    SetStraight(&m_start, &m_end, static_cast<int>(PointCount()));
  }

  float m_amplitude;
  Float3 m_start;
  Float3 m_end;
};
