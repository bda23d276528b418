#pragma once
// Engine exhaust as one camera-facing textured strip that sticks out of the
// emitter along its axis, lengthens with the throttle and fades with it.
#include "gk/fx/geffect.h"

class GKTexturedLine;

class ExhaustTexLine : public GEffect {
 public:
  ExhaustTexLine(const char* texture, float length, float width, const float rgba[4], float scale);
  ExhaustTexLine(const ExhaustTexLine&) = delete;
  ExhaustTexLine& operator=(const ExhaustTexLine&) = delete;
  ~ExhaustTexLine() override;

  // Lays the strip from the position along the local z axis, a quarter of
  // Length long at no throttle, and moves the alpha toward the throttle's.
  void Update(float dt) override;
  void Render(GKGL* gl, int pass) override;

  SuperMaterial* m_material;  // owned
  GKTexturedLine* m_line;     // owned
  float m_length;
  float m_alpha;
};
