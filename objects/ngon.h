#pragma once
// A flat coloured polygon in the world (the floor plan of a zone), shown by
// a polygon effect. Its corners and colour come in its state; it has no
// mass and does not collide.
//
// Its state, in place of the networked object's: the engine time (context
// 16), the first corner (three floats, context 22), the colour as four bytes
// red, green, blue, alpha (each component × 255, context 0), the corner count
// (two bytes, low first, context 0), then the other corners (three floats
// each, context 22). The first corner is the object's position and always
// exists: a count of 0 is read as 1.
#include <cstdint>
#include <vector>

#include "gk/fx/gkpolygoneffect.h"
#include "objects/fixedobject.h"

class NGon : public FixedObject {
 public:
  explicit NGon(const ParameterMap& params);

  Object* Clone() override;
  void AddedToWorld() override;
  void RemovedFromWorld() override;
  void WriteState(EncodeBuffer* buffer) override;
  // A state cut short in its first fields changes nothing (logged); the
  // corners are read up to the count, as far as the state holds whole ones.
  void ReadState(EncodeBuffer* buffer) override;

  GKPolygonEffect m_polygonEffect;
  float m_color[4] = {};  // RGBA, 0 to 1
  // The corners in world space; the first is the position.
  std::vector<Float3> m_points;
  int32_t m_pointCount = 0;

 protected:
  // No corners, a new empty polygon, no mass.
  NGon(const NGon& prototype);
};
