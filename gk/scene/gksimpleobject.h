#pragma once
// Draws lists of ready-made primitives: the opaque list in the opaque pass,
// the translucent list in the other. The primitives stay their owner's.
#include <vector>

#include "gk/scene/gkobject.h"

struct GKPrimitive;

class GKSimpleObject : public GKObject {
 public:
  GKSimpleObject() = default;

  // A new, empty object: the lists are not copied.
  GKObject* Clone() override;
  void Update(float dt) override;
  void Render(GKGL* gl, int pass) override;

  std::vector<GKPrimitive*> m_opaqueprims;
  std::vector<GKPrimitive*> m_translucentprims;
};
