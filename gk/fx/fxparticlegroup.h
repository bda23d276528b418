#pragma once
// A particle group: every live particle of one particle definition, fed by
// every emitter that names it. The factory makes one per definition (the
// prototype), posts it on the scene list and keeps it for the run; groups
// are shared, never copied.
//
// Stand-in until the particle group kinds are built (sprites and the other
// group kinds): the slots the factory and the emitters use; the kinds complete
// this header in place and register with the factory by type id.
#include "gk/gkvector.h"
#include "gk/scene/gkobject.h"

class FXParticleGroup : public GKObject {
 public:
  // Groups are shared: the copy of a group is the group.
  GKObject* Clone() override { return this; }
  // Once, right after the factory built the group.
  virtual void Prepare() {}
  // One new particle from an emitter.
  virtual void AddParticle(const Float3* position, const Float3* velocity, const Float3* inheritedVelocity,
                           float scale, float age) = 0;
  // Forgets every live particle; the group stays.
  virtual void ClearParticles() = 0;
};
