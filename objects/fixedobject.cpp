#include "objects/fixedobject.h"

Object* FixedObject::Clone() { return new FixedObject(*this); }

bool FixedObject::StillMoving() {
  if (!m_motionChecked) {
    m_moving = LengthSquared(velocity) != 0 || LengthSquared(angularVelocity) != 0;
    m_motionChecked = true;
    if (!m_moving && g_object_engine) {
      // The engine reads its next object before this step, so leaving the
      // set now is safe.
      for (ObjectSet* steps : {&g_object_engine->m_UpdateSet_local, &g_object_engine->m_UpdateSet_remote}) {
        auto found = steps->find(KeyOrder(id));
        if (found != steps->end() && *found == this) steps->erase(found);
      }
    }
  }
  return m_moving;
}

void FixedObject::Simulate() {
  if (StillMoving()) StdObject::Simulate();
}

void FixedObject::Predict() {
  if (StillMoving()) StdObject::Predict();
}
