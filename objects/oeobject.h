#pragma once
// The object class that class definitions create: it loads its parameters
// from its class's definition, and every live object of a class is kept in
// one registry by class id, so that a class defined again reaches every
// object already made from it.
//
// The registry holds no references and belongs to the game thread. An
// object is entered once (its factory enters each prototype, the copy
// constructors of the entered classes each copy) under the class id it has
// then, and it leaves under that same key when it is destroyed, whatever its
// class id has become meanwhile.
#include <cstddef>
#include <cstdint>

#include "objects/parametermap.h"
#include "objects/wgafobject.h"

class OEObject : public WGAFObject {
 public:
  OEObject() = default;
  ~OEObject() override;

  Object* Clone() override;

  // ---- slot 15 ----
  // Reads the object's parameters from its class's table again.
  virtual void LoadParameters(const ParameterMap& params);

  // Enters the object under classId & 0x7FFF; an object already entered
  // stays where it is.
  void EnterRegistry(uint32_t classId);
  bool IsRegistered() const { return m_registered; }

  // Every registered object of the class (the prototype included) loads the
  // parameters; each is held by a reference while the class reloads.
  static void ReloadClass(const ParameterMap& params, uint32_t classId);
  // How many live objects are registered under the class.
  static size_t RegisteredCount(uint32_t classId);

 protected:
  // Not entered: the classes that enter their copies say so.
  OEObject(const OEObject& prototype) : WGAFObject(prototype) {}

 private:
  bool m_registered = false;
  uint32_t m_registryKey = 0;
};

// The 15 bits of a class id that name the class.
constexpr uint32_t kClassIdBits = 0x7FFF;
