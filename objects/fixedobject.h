#pragma once
// Objects that usually do not move: asteroids, scenery, structures, and the
// base of stations, fences and polygons. At its first step a fixed object
// checks whether it moves at all; one that does not leaves the engine's step
// set for good and is only drawn from then on, so thousands of them cost
// nothing per step.
#include "objects/stdobject.h"

class FixedObject : public StdObject {
 public:
  explicit FixedObject(const ParameterMap& params) : StdObject(params) {}

  Object* Clone() override;
  void Simulate() override;
  void Predict() override;

  bool m_moving = false;         // it had a velocity or spin at its first step
  bool m_motionChecked = false;  // its first step has run

 protected:
  // A copy checks its motion again at its own first step.
  FixedObject(const FixedObject& prototype) : StdObject(prototype) {}

 private:
  // The first step's check; true when the object is still stepped.
  bool StillMoving();
};
