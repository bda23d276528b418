#pragma once
// A counted reference held for one scope. A method holds the objects it
// works on for the whole call: a script run inside it (an argument's
// metamethod, an event an object command fires) may drop every other
// reference, and the object then goes when the method is done with it, not
// under it.
#include "objects/object.h"

class ObjectHold {
 public:
  explicit ObjectHold(Object* object) : m_object(object) {
    if (m_object) m_object->AddRef();
  }
  ~ObjectHold() {
    if (m_object) m_object->Release();
  }
  ObjectHold(const ObjectHold&) = delete;
  ObjectHold& operator=(const ObjectHold&) = delete;

  Object* get() const { return m_object; }

 private:
  Object* m_object;
};
