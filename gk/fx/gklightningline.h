#pragma once
// A crackling bolt: a textured line whose inner points are thrown about
// every frame by midpoint displacement between two fixed end points, so
// each frame draws a new bolt. The lightning equipment moves the end points
// to the weapon and its target.
#include <cstdint>

#include "gk/fx/gktexturedline.h"

class GKLightningLine : public GKTexturedLine {
 public:
  // segments + 1 points laid straight from start to end.
  GKLightningLine(SuperMaterial* material, const Float3* start, const Float3* end, int segments, float halfWidth,
                  float amplitude);

  // A new bolt of the same material, end points, segments, width and
  // amplitude.
  GKObject* Clone() override;
  // Throws the inner points about afresh; the ends stay.
  void Update(float dt) override;

  // Stores the ends and lays every point evenly between them, straight
  // until the next update.
  void SetEndpoints(const Float3* start, const Float3* end);

  // Point m between points a and b is their midpoint moved by up to half of
  // amp per axis; then each half is treated the same way with half the
  // amplitude, until no point lies between.
  void JagLightning(uint32_t a, uint32_t b, float amp);

  float m_amplitude;
  Float3 m_start;
  Float3 m_end;
};
